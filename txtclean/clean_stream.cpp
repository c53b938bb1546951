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

#include <algorithm>
#include <cstring>

namespace {

BufferMarks marks;
unsigned char spare[UTF8_PIECE_BYTES + STAND_IN_READ];

constexpr unsigned char BYTE_ORDER_MARK[] = {0xEF, 0xBB, 0xBF};

// Cleans and writes the first piece of the UTF-8 line[0, n) (more: the
// line may go on past n); returns the bytes it took. A piece of ASCII
// alone is at most 254 bytes and is cleaned as it is.
std::size_t clean_utf8_piece(const unsigned char *line, std::size_t n, bool more, TextSink *out)
{
    if (needs_stand_in(line, n))
        return clean_stand_in(line, n, more, out);
    const std::size_t piece = std::min(n, static_cast<std::size_t>(LINE_READ_MAX));
    clean_read_line(line, piece, out);
    return piece;
}

// UTF-8 lines gathered across the blocks, in pieces of at most 254
// characters read from at most UTF8_PIECE_BYTES bytes, what a piece leaves
// carried to the next: every line of in, or only until a piece ends where
// a line does. At the start of the input (first), a byte-order mark goes
// out as it came and the line is cleaned after it.
void gather_utf8_lines(TextSource *in, TextSink *out, unsigned char *line, bool every, bool first)
{
    std::size_t carried = 0;
    while (!out->error) {
        // What a piece left may hold the rest of its line, LF and all.
        std::size_t n = carried;
        if (!std::memchr(line, TEXT_LF, carried))
            n += text_gets(in, line + carried, UTF8_PIECE_BYTES - carried);
        if (n == 0)
            break;
        const void *lf = std::memchr(line, TEXT_LF, n);
        const std::size_t line_end = lf ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - line) + 1 : n;
        std::size_t from = 0;
        if (first && n >= sizeof BYTE_ORDER_MARK && std::memcmp(line, BYTE_ORDER_MARK, sizeof BYTE_ORDER_MARK) == 0) {
            text_write(out, line, sizeof BYTE_ORDER_MARK);
            from = sizeof BYTE_ORDER_MARK;
        }
        first = false;
        const bool more = !lf && n == UTF8_PIECE_BYTES;
        const std::size_t end = from + clean_utf8_piece(line + from, line_end - from, more, out);
        carried = n - end;
        std::memmove(line, line + end, carried);
        if (!every && carried == 0)
            break;
    }
}

// The lines of the marked buffer p[0, n) that end in it, each cleaned
// where it lies; returns where the first that runs past it starts. UTF8:
// a line with a byte 0x80-0xFF is cleaned by its characters, and a line
// whose LF is not within 254 bytes in pieces of 254 characters.
template <bool UTF8>
std::size_t clean_marked_lines(const unsigned char *p, std::size_t n, TextSink *out)
{
    std::size_t s = 0;
    for (std::size_t e; !out->error && (e = line_end(&marks, s, n)) > 0; s = e) {
        if (UTF8) {
            if (p[e - 1] != TEXT_LF) {  // longer than 254 bytes: a piece by its characters
                const std::size_t avail = std::min(n - s, UTF8_PIECE_BYTES);
                const void *lf = std::memchr(p + s, TEXT_LF, avail);
                if (!lf && avail < UTF8_PIECE_BYTES)
                    break;  // it runs past the buffer
                const std::size_t m =
                    lf ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - (p + s)) + 1 : avail;
                std::size_t taken;
                if (!marked_high(&marks, s, m) ||
                    clean_marked_utf8_line(p, s, m, !lf, &marks, out, &taken) == LINE_HANDED_BACK)
                    taken = clean_utf8_piece(p + s, m, !lf, out);
                e = s + taken;
                continue;
            }
            if (marked_high(&marks, s, e - s)) {
                std::size_t taken;
                if (clean_marked_utf8_line(p, s, e - s, false, &marks, out, &taken) == LINE_HANDED_BACK)
                    clean_stand_in(p + s, e - s, false, out);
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
    // A byte-order mark (or what may begin one) at the start: the first
    // line gathered.
    if (utf8 && text_peek(in, &p) > 0 && p[0] == BYTE_ORDER_MARK[0])
        gather_utf8_lines(in, out, spare, false, true);
    for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {
        mark_buffer(p, n, &marks);
        const std::size_t s = utf8 ? clean_marked_lines<true>(p, n, out) : clean_marked_lines<false>(p, n, out);
        text_skip(in, s);
        // The line that runs past the buffer, or the input's last line
        // without a line feed; with UTF-8, a line longer than 254 bytes.
        const unsigned char *line;
        if (!out->error && s < n) {
            if (utf8) {
                gather_utf8_lines(in, out, spare, false, false);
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
    static unsigned char line[UTF8_PIECE_BYTES + STAND_IN_READ];
    gather_utf8_lines(in, out, line, true, true);
}
