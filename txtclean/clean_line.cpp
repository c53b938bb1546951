// The line cleaner: delimiters become spaces, kept tokens are copied,
// blanked tokens become spaces, so every kept token stays in its column.
#include "byte_classes.h"

#include <algorithm>
#include <cstring>

namespace {

struct OutputText {
    unsigned char byte[BUFFER_SIZE];
    int length;  // never above 255: each token adds its length + 1, each gap at most itself
};

OutputText output_text;

void append(const unsigned char *p, int n)
{
    std::memcpy(output_text.byte + output_text.length, p, static_cast<std::size_t>(n));
    output_text.length += n;
}

// Appends n spaces from the reservoir. Only a blanked token of 250 bytes
// or more needs more than the reservoir holds; it takes them in turns.
void append_spaces(int n)
{
    while (n > 0) {
        int run = std::min(n, RESERVOIR_SPACES);
        append(space_reservoir.byte + RESERVOIR_SPACES - run, run);
        n -= run;
    }
}

}  // namespace

void clean_line(unsigned char *line, TextSink *out)
{
    output_text.length = 0;
    output_text.byte[0] = 0;
    unsigned char *scan = line;  // first byte not yet accounted for
    unsigned char *p = line;     // where the token search goes on
    for (;;) {
        while (classes_in_use.scan[*p] == DELIMITER)
            ++p;
        if (!*p)
            break;
        unsigned char *token = p;
        while (classes_in_use.scan[*p] == TOKEN_BYTE)
            ++p;
        int n = static_cast<int>(p - token);
        bool more = *p != 0;
        *p = 0;  // ends the token's string; the delimiter is accounted for below

        int gap = static_cast<int>(token - scan);
        if (gap > 0 && gap <= RESERVOIR_SPACES)
            append_spaces(gap);  // a longer gap adds nothing
        if (classify_token(token) == TOKEN_KEEP) {
            append(token, n);
            append_spaces(1);
        } else {
            append_spaces(n + 1);
        }
        scan = token + n + 1;
        if (!more)
            break;
        ++p;
    }
    // A kept last token brings its line feed and a space: the line ends
    // right after the token.
    if (void *lf = std::memchr(output_text.byte, TEXT_LF, static_cast<std::size_t>(output_text.length)))
        output_text.length = static_cast<int>(static_cast<unsigned char *>(lf) - output_text.byte);
    text_write(out, output_text.byte, static_cast<std::size_t>(output_text.length));
    text_putc(out, TEXT_LF);
}
