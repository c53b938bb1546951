// The conversion loops: either the deciding record's replacement or the
// held bytes unchanged go out, and matching starts afresh.
#include "seqconv.h"

#include <algorithm>
#include <cstring>

namespace {

// Room per input byte: an 8-byte copy, of which at most 8 are kept.
constexpr std::size_t OUT_PER_BYTE = FIELD_SIZE;

// White space never agrees with a pattern byte, so after it the state is
// 0 whatever came before: a block splits there into lanes that are
// converted side by side, each by its own chain of table look-ups.
constexpr int LANES = 4;
constexpr std::size_t LANE_BYTES = 1024;
constexpr std::size_t CHUNK = LANES * LANE_BYTES;

struct Lane {
    const unsigned char *p, *end;
    unsigned char *q;
    unsigned row;  // byte offset of the state's row of decisions
    bool used;     // had bytes to convert
};

bool is_white(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

// Carries out one decision, the same way whatever its kind.
inline void step(const unsigned char *&p, unsigned char *&q, unsigned &row)
{
    unsigned char c = *p++;
    const StepDecision *d = reinterpret_cast<const StepDecision *>(
        reinterpret_cast<const unsigned char *>(step_cache.decision) + row + c * sizeof(StepDecision));
    unsigned long long meta = d->meta;
    if (__builtin_expect(meta == 0, 0)) {
        d = &ask_match_step(row / ROW_BYTES, c);
        meta = d->meta;
    }
    std::memcpy(q, &d->out, sizeof d->out);
    q += decision_count(meta);
    row = decision_row(meta);
}

inline void step(Lane &l)
{
    step(l.p, l.q, l.row);
}

// The lanes side by side, each in registers of its own.
void step_together(Lane *lane, std::size_t n)
{
    const unsigned char *p[LANES];
    unsigned char *q[LANES];
    unsigned row[LANES];
    for (int j = 0; j < LANES; ++j) {
        p[j] = lane[j].p;
        q[j] = lane[j].q;
        row[j] = lane[j].row;
    }
    for (std::size_t i = 0; i < n; ++i) {
#pragma GCC unroll 8
        for (int j = 0; j < LANES; ++j)
            step(p[j], q[j], row[j]);
    }
    for (int j = 0; j < LANES; ++j) {
        lane[j].p = p[j];
        lane[j].q = q[j];
        lane[j].row = row[j];
    }
}

// Output of the lanes after the first, appended to the first's when done.
// A lane may run to the end of the chunk when white space is rare.
unsigned char lane_out[LANES - 1][CHUNK * OUT_PER_BYTE + FIELD_SIZE];

static_assert(CHUNK * OUT_PER_BYTE + FIELD_SIZE <= sizeof(TextSink::buf), "a chunk's output fits the sink");

// Converts p[0..n) starting in state s and appends the result at *qp;
// returns the state after the last byte.
unsigned convert_chunk(const unsigned char *p, std::size_t n, unsigned s, unsigned char **qp)
{
    Lane lane[LANES];
    std::size_t start = 0;
    for (int j = 0; j < LANES; ++j) {
        std::size_t end = n;
        if (j + 1 < LANES) {
            end = std::max(start, n * static_cast<std::size_t>(j + 1) / LANES);
            while (end < n && !is_white(p[end]))
                ++end;
            end = std::min(n, end + 1);
        }
        lane[j] = Lane{p + start, p + end, j == 0 ? *qp : lane_out[j - 1], j == 0 ? s * ROW_BYTES : 0, start < end};
        start = end;
    }
    std::size_t together = static_cast<std::size_t>(lane[0].end - lane[0].p);
    for (int j = 1; j < LANES; ++j)
        together = std::min(together, static_cast<std::size_t>(lane[j].end - lane[j].p));
    step_together(lane, together);
    unsigned char *q = nullptr;
    for (int j = 0; j < LANES; ++j) {
        Lane &l = lane[j];
        while (l.p < l.end)
            step(l);
        if (j == 0) {
            q = l.q;
        } else {
            std::size_t made = static_cast<std::size_t>(l.q - lane_out[j - 1]);
            std::memcpy(q, lane_out[j - 1], made);
            q += made;
        }
        if (j == 0 || l.used)
            s = l.row / ROW_BYTES;
    }
    *qp = q;
    return s;
}

}  // namespace

void convert_stream(TextSource *in, TextSink *out)
{
    step_cache_reset();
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
    MatchState &m = match_state;
    match_reset();
    for (int c; !out->error && (c = text_getc(in)) != TEXT_END;) {
        m.held.byte[m.pending_count] = static_cast<unsigned char>(c);
        int r = match_step();
        if (r == MATCH_NONE) {
            text_write(out, m.held.byte, static_cast<std::size_t>(m.pending_count));
            match_reset();
        } else if (r >= 0) {
            const unsigned char *replacement = conversion_table.entry[r].replacement;
            text_write(out, replacement, static_cast<std::size_t>(field_length(replacement)));
        }
    }
    text_write(out, m.held.byte, static_cast<std::size_t>(m.pending_count));
    match_reset();
}
