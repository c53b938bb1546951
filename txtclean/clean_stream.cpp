// The line loop: each line cleaned where it lies in the input buffer, by
// masks, or by clean_line where the fast cleaner hands it back.
#include "txtclean.h"

#include <cstring>

namespace {

// A handed-back line, as clean_line wants it: zero-terminated.
unsigned char handed_line[BUFFER_SIZE];

}  // namespace

void clean_read_line(const unsigned char *line, std::size_t n, TextSink *out)
{
    if (clean_line_fast(line, n, out) == LINE_CLEANED)
        return;
    std::memcpy(handed_line, line, n);
    handed_line[n] = 0;
    clean_line(handed_line, out);
}

void clean_stream(TextSource *in, TextSink *out)
{
    static_assert(LINE_SPAN <= TEXT_SLACK, "a line read in place can be read as far as the cleaner reads");
    static unsigned char spare[LINE_SPAN];
    // Only a line that runs past the input buffer is gathered first. A last
    // line without a line feed is cleaned like any other.
    const unsigned char *line;
    for (std::size_t n; !out->error && (n = text_getline(in, spare, LINE_READ_MAX, &line)) > 0;)
        clean_read_line(line, n, out);
}
