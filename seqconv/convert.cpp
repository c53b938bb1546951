// The conversion loop: one match_step per input byte, writing either the
// deciding record's replacement or the held bytes unchanged.
#include "seqconv.h"

#include <cstring>

namespace {

void write_field(TextSink *out, const unsigned char *field)
{
    std::size_t n = 0;
    while (n < static_cast<std::size_t>(WORD_MAX) && field[n])
        ++n;
    text_write(out, field, n);
}

}  // namespace

void convert_stream(TextSource *in, TextSink *out)
{
    MatchState &m = match_state;
    match_reset();
    for (int c; !out->error && (c = text_getc(in)) != TEXT_END;) {
        m.held.byte[m.pending_count] = static_cast<unsigned char>(c);
        int r = match_step();
        if (r == MATCH_NONE) {
            text_write(out, m.held.byte, static_cast<std::size_t>(m.pending_count));
            match_reset();
        } else if (r >= 0) {
            write_field(out, conversion_table.entry[r].replacement);
        }
    }
    // A sequence still open at the end of the input never completes: its
    // bytes go out as they came.
    text_write(out, m.held.byte, static_cast<std::size_t>(m.pending_count));
    match_reset();
}
