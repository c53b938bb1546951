// The conversion loops: either the deciding record's replacement or the
// held bytes unchanged go out, and matching starts afresh.
#include "step_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

// Room per input byte: an 8-byte copy, of which at most 8 are kept.
constexpr std::size_t OUT_PER_BYTE = FIELD_SIZE;

// After some bytes the state is 0 whatever came before: a block splits
// there into lanes that are converted side by side, each by its own chain
// of table look-ups. White space is such a byte, since it never agrees with
// a pattern byte.
constexpr int LANES = 4;
constexpr std::size_t LANE_BYTES = 1024;
constexpr std::size_t CHUNK = LANES * LANE_BYTES;

// A lane: its bytes, where its output goes and the row it starts in (kept
// to convert it again), then how far it has got.
struct Lane {
    const unsigned char *start, *end;
    unsigned char *out;
    unsigned first_row;
    const unsigned char *p;  // the next byte to convert
    unsigned char *q;        // where its output goes
    unsigned row;            // the row of the state it is in
};

Lane make_lane(const unsigned char *start, const unsigned char *end, unsigned char *out, unsigned row)
{
    Lane l;
    l.start = l.p = start;
    l.end = end;
    l.out = l.q = out;
    l.first_row = l.row = row;
    return l;
}

// lane_break[c]: after byte c the state is 0, whatever it was before. So
// it is for a byte that no pattern field holds after its first byte (in
// any state but 0 it agrees with no live record) and whose decision in
// state 0 leads back to state 0 (it starts no open sequence). White space
// is one; with a table of one-byte patterns nearly every byte is.
bool lane_break[256];

void find_lane_breaks()
{
    bool held_later[256] = {};
    for (int j = 0; j < conversion_table.entry_count; ++j)
        for (int k = 1; k < FIELD_SIZE; ++k)
            held_later[conversion_table.entry[j].pattern[k]] = true;
    const unsigned row0 = row_of_state(0);
    fill_row(0);
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        lane_break[c] = !held_later[c] && next_row_of(decision_at(row0, c)->count_and_next) == row0;
    }
}

// Carries out the decision on byte c, the same way whatever its kind.
// A decision not yet asked writes nothing and leads to UNFILLED_ROW.
// The row is a full-width offset: it adds to the table's address as it is.
inline void step(unsigned char c, unsigned char *&q, std::size_t &row)
{
    const StepDecision *d = decision_at(row, c);
    std::memcpy(q, d->out, sizeof(unsigned long long));
    const unsigned count_and_next = d->count_and_next;
    q += count_of(count_and_next);
    row = next_row_of(count_and_next);
}

// The lanes side by side, n bytes each. The lanes' bytes are found at
// fixed distances from the first lane's, which leaves enough registers for
// every lane's output and row.
void step_together(Lane *lane, std::size_t n)
{
    static_assert(LANES == 4, "one step per lane below");
    const unsigned char *p = lane[0].p;
    const unsigned char *const end = p + n;
    const std::ptrdiff_t at1 = lane[1].p - p, at2 = lane[2].p - p, at3 = lane[3].p - p;
    unsigned char *q0 = lane[0].q, *q1 = lane[1].q, *q2 = lane[2].q, *q3 = lane[3].q;
    std::size_t row0 = lane[0].row, row1 = lane[1].row, row2 = lane[2].row, row3 = lane[3].row;
    for (; p < end; ++p) {
        step(p[0], q0, row0);
        step(p[at1], q1, row1);
        step(p[at2], q2, row2);
        step(p[at3], q3, row3);
    }
    unsigned char *q[LANES] = {q0, q1, q2, q3};
    const std::size_t row[LANES] = {row0, row1, row2, row3};
    for (int j = 0; j < LANES; ++j) {
        lane[j].p += n;
        lane[j].q = q[j];
        lane[j].row = static_cast<unsigned>(row[j]);
    }
}

// Converts the rest of a lane alone.
void step_alone(Lane &l)
{
    std::size_t row = l.row;
    for (; l.p < l.end; ++l.p)
        step(*l.p, l.q, row);
    l.row = static_cast<unsigned>(row);
}

// Converts a lane again from its start, filling the row of every state
// whose decisions are not yet kept. Each state's row is filled once, so
// this happens once per state reached, not per byte.
void step_filling(Lane &l)
{
    std::size_t row = l.first_row;
    l.q = l.out;
    for (const unsigned char *p = l.start; p < l.end; ++p) {
        if (next_row_of(decision_at(row, *p)->count_and_next) == UNFILLED_ROW)
            fill_row(state_of_row(static_cast<unsigned>(row)));
        step(*p, l.q, row);
    }
    l.row = static_cast<unsigned>(row);
}

// Output of the lanes after the first, appended to the first's when done.
// A lane may run to the end of the chunk when white space is rare.
unsigned char lane_out[LANES - 1][CHUNK * OUT_PER_BYTE + FIELD_SIZE];

static_assert(CHUNK * OUT_PER_BYTE + FIELD_SIZE <= sizeof(TextSink::buf), "a chunk's output fits the sink");

// Converts p[0..n) starting in state s and appends the result at *qp;
// returns the state after the last byte.
unsigned convert_chunk(const unsigned char *p, std::size_t n, unsigned s, unsigned char **qp)
{
    // Each lane after the first starts right after a lane break (or at the
    // chunk's end, with no bytes), hence in state 0.
    Lane lane[LANES];
    std::size_t start = 0;
    for (int j = 0; j < LANES; ++j) {
        std::size_t end = n;
        if (j + 1 < LANES) {
            end = std::max(start, n * static_cast<std::size_t>(j + 1) / LANES);
            while (end < n && !lane_break[p[end]])
                ++end;
            end = std::min(n, end + 1);
        }
        unsigned char *out = j == 0 ? *qp : lane_out[j - 1];
        lane[j] = make_lane(p + start, p + end, out, row_of_state(j == 0 ? s : 0));
        start = end;
    }
    std::size_t together = static_cast<std::size_t>(lane[0].end - lane[0].p);
    for (int j = 1; j < LANES; ++j)
        together = std::min(together, static_cast<std::size_t>(lane[j].end - lane[j].p));
    step_together(lane, together);
    unsigned char *q = nullptr;
    for (int j = 0; j < LANES; ++j) {
        Lane &l = lane[j];
        step_alone(l);
        if (l.row == UNFILLED_ROW)
            step_filling(l);
        if (j == 0) {
            q = l.q;
        } else {
            std::size_t made = static_cast<std::size_t>(l.q - l.out);
            std::memcpy(q, l.out, made);
            q += made;
        }
        // The state carried to the next chunk is the one the last lane
        // with bytes ends in; an empty lane leaves it as it was.
        if (j == 0 || l.start < l.end)
            s = state_of_row(l.row);
    }
    *qp = q;
    return s;
}

}  // namespace

void convert_stream(TextSource *in, TextSink *out)
{
    step_cache_reset();
    find_lane_breaks();
    unsigned s = 0;
    const unsigned char *p;
    for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {
        std::size_t take = n < CHUNK ? n : CHUNK;
        unsigned char *q = text_reserve(out, take * OUT_PER_BYTE + FIELD_SIZE);
        s = convert_chunk(p, take, s, &q);
        text_commit(out, q);
        text_skip(in, take);
    }
    // A sequence still open at the end of the input never completes: its
    // bytes go out as they came.
    text_write(out, step_cache.held[s].byte, static_cast<std::size_t>(step_cache.held_count[s]));
}

void convert_stepwise(TextSource *in, TextSink *out)
{
    static MatchState m;
    match_reset(&m);
    for (int c; !out->error && (c = text_getc(in)) != TEXT_END;) {
        const PendingBytes held = m.held;  // a failed sequence: these, then c
        const std::size_t held_count = static_cast<std::size_t>(m.pending_count);
        const unsigned char byte = static_cast<unsigned char>(c);
        const int r = match_step(&m, byte);
        if (r == MATCH_NONE) {
            text_write(out, held.byte, held_count);
            text_write(out, &byte, 1);
        } else if (r >= 0) {
            const unsigned char *replacement = conversion_table.entry[r].replacement;
            text_write(out, replacement, static_cast<std::size_t>(field_length(replacement)));
        }
    }
    text_write(out, m.held.byte, static_cast<std::size_t>(m.pending_count));
}
