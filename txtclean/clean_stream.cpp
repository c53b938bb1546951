// The line loops. clean_stream marks each input buffer whole, 64 bytes at
// a time across line ends, finds its lines from the LF marks and cleans
// each where it lies by the masks (a UTF-8 line with a byte 0x80-0xFF by
// the masks of its characters); a line that runs past the buffer is read
// by text_getline, gathered across the blocks, and cleaned on its own (a
// UTF-8 one by its stand-in).
// clean_stream_by_lines reads every line by text_getline and marks each on
// its own, clean_stream_utf8 gathers every UTF-8 line: the plain loops,
// which the tests hold equal.
#include "buffer_marks.h"
#include "charset.h"

#include <cstring>

namespace {

BufferMarks marks;
unsigned char spare[LINE_SPAN + STAND_IN_READ];

// A line of UTF-8 input: by its stand-in where it holds a byte 0x80-0xFF.
void clean_utf8_line(const unsigned char *line, std::size_t n, TextSink *out)
{
    if (needs_stand_in(line, n))
        clean_stand_in(line, n, out);
    else
        clean_read_line(line, n, out);
}

// Where a UTF-8 piece of line[0, n) ends: before a character that a cut
// at 254 bytes would split.
std::size_t utf8_piece(const unsigned char *line, std::size_t n)
{
    return n == static_cast<std::size_t>(LINE_READ_MAX) && line[n - 1] != TEXT_LF ? utf8_piece_end(line, n) : n;
}

// UTF-8 lines gathered across the blocks, a piece cut before a character
// leaving its bytes to the next: every line of in, or only until one ends
// where a line does.
void gather_utf8_lines(TextSource *in, TextSink *out, unsigned char *line, bool every)
{
    std::size_t carried = 0;
    while (!out->error) {
        const std::size_t n = carried + text_gets(in, line + carried, LINE_READ_MAX - carried);
        if (n == 0)
            break;
        const std::size_t end = utf8_piece(line, n);
        clean_utf8_line(line, end, out);
        carried = n - end;
        std::memmove(line, line + end, carried);
        if (!every && carried == 0)
            break;
    }
}

// The lines of the marked buffer p[0, n) that end in it, each cleaned
// where it lies; returns where the first that runs past it starts. UTF8:
// a piece ends before a character, and a line with a byte 0x80-0xFF is
// cleaned by its characters.
template <bool UTF8>
std::size_t clean_marked_lines(const unsigned char *p, std::size_t n, TextSink *out)
{
    std::size_t s = 0;
    for (std::size_t e; !out->error && (e = line_end(&marks, s, n)) > 0; s = e) {
        if (UTF8) {
            e = s + utf8_piece(p + s, e - s);
            if (marked_high(&marks, s, e - s)) {
                if (clean_marked_utf8_line(p, s, e - s, &marks, out) == LINE_HANDED_BACK)
                    clean_stand_in(p + s, e - s, out);
                continue;
            }
        }
        clean_marked_line(p, s, e - s, &marks, out);
    }
    return s;
}

}  // namespace

void clean_stream(TextSource *in, TextSink *out)
{
    static_assert(LINE_SPAN <= TEXT_SLACK, "a line read in place can be read as far as the cleaner reads");
    const bool utf8 = chosen_charset() == CHARSET_UTF8;
    const unsigned char *p;
    for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {
        mark_buffer(p, n, &marks);
        const std::size_t s = utf8 ? clean_marked_lines<true>(p, n, out) : clean_marked_lines<false>(p, n, out);
        text_skip(in, s);
        // The line that runs past the buffer, or the input's last line
        // without a line feed.
        const unsigned char *line;
        if (!out->error && s < n) {
            if (utf8) {
                gather_utf8_lines(in, out, spare, false);
                continue;
            }
            const std::size_t m = text_getline(in, spare, LINE_READ_MAX, &line);
            clean_read_line(line, m, out);
        }
    }
}

void clean_stream_by_lines(TextSource *in, TextSink *out)
{
    // Only a line that runs past the input buffer is gathered first. A last
    // line without a line feed is cleaned like any other.
    const unsigned char *line;
    for (std::size_t n; !out->error && (n = text_getline(in, spare, LINE_READ_MAX, &line)) > 0;)
        clean_read_line(line, n, out);
}

void clean_stream_utf8(TextSource *in, TextSink *out)
{
    // The plain loop for UTF-8, which the tests hold equal to clean_stream's.
    static unsigned char line[LINE_SPAN + STAND_IN_READ];
    gather_utf8_lines(in, out, line, true);
}
