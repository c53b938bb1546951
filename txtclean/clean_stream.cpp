// The line loops. clean_stream marks each input buffer whole, 64 bytes at
// a time across line ends, finds its lines from the LF marks and cleans
// each where it lies by the masks; a line that runs past the buffer is
// read by text_getline, gathered across the blocks, and cleaned on its
// own. clean_stream_by_lines reads every line by text_getline and marks
// each on its own: the plain loop, which the tests hold equal.
#include "buffer_marks.h"
#include "charset.h"

#include <cstring>

namespace {

BufferMarks marks;
unsigned char spare[LINE_SPAN];

}  // namespace

void clean_stream(TextSource *in, TextSink *out)
{
    static_assert(LINE_SPAN <= TEXT_SLACK, "a line read in place can be read as far as the cleaner reads");
    const unsigned char *p;
    for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {
        mark_buffer(p, n, &marks);
        std::size_t s = 0;
        for (std::size_t e; !out->error && (e = line_end(&marks, s, n)) > 0; s = e)
            clean_marked_line(p, s, e - s, &marks, out);
        text_skip(in, s);
        // The line that runs past the buffer, or the input's last line
        // without a line feed.
        const unsigned char *line;
        if (!out->error && s < n) {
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
    // A piece that would end inside a character ends before it; the bytes
    // of that character begin the next piece.
    static unsigned char line[LINE_SPAN + STAND_IN_READ];
    std::size_t carried = 0;
    while (!out->error) {
        const std::size_t n = carried + text_gets(in, line + carried, LINE_READ_MAX - carried);
        if (n == 0)
            break;
        std::size_t end = n;
        if (n == static_cast<std::size_t>(LINE_READ_MAX) && line[n - 1] != TEXT_LF)
            end = utf8_piece_end(line, n);
        if (needs_stand_in(line, end))
            clean_stand_in(line, end, out);
        else
            clean_read_line(line, end, out);
        carried = n - end;
        std::memmove(line, line + end, carried);
    }
}
