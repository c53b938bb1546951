// The conversion loops: either the deciding record's replacement or the
// held bytes unchanged go out, and matching starts afresh.
#include "step_cache.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Room per input byte: an 8-byte copy, of which at most 8 are kept; and
// after the last, room for a whole block stored by runs.
constexpr std::size_t OUT_PER_BYTE = FIELD_SIZE;
constexpr std::size_t OUT_SLACK = 16 + FIELD_SIZE;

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
    bool guessed;            // starts in state 0 by a guess, not after a lane break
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
    l.guessed = false;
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

// step, after filling the row of the state at row where it is not filled
// yet: for the loops that may reach states not seen before.
inline void step_filling_row(unsigned char c, unsigned char *&q, std::size_t &row)
{
    if (next_row_of(decision_at(row, c)->count_and_next) == UNFILLED_ROW)
        fill_row(state_of_row(static_cast<unsigned>(row)));
    step(c, q, row);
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
    for (const unsigned char *p = l.start; p < l.end; ++p)
        step_filling_row(*p, l.q, row);
    l.row = static_cast<unsigned>(row);
}

// A plain byte is one whose decision in state 0 writes the byte alone and
// stays in state 0: in state 0 a run of plain bytes goes out as it came.
// With most tables that convert a code page, nearly every byte of a text
// is plain, and copying the runs 16 bytes at a time beats any lane. The
// runs are found by SSE2 when the bytes that stop them are high bytes
// (taken as stops all) and at most RUN_STOPS_MAX others (such as the LF,
// which goes out as CR LF).
#if defined(__SSE2__)
constexpr int RUN_STOPS_MAX = 4;
constexpr std::size_t RUN_BLOCK = 16;

struct RunStops {
    bool usable;                        // the table's stops can be found so
    unsigned char low[RUN_STOPS_MAX];   // the stops below 0x80; unused ones hold 0x80
};

RunStops run_stops;

void find_run_stops()
{
    run_stops.usable = true;
    std::memset(run_stops.low, 0x80, sizeof run_stops.low);
    const unsigned row0 = row_of_state(0);
    int count = 0;
    for (unsigned b = 0; b < 0x80; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        const StepDecision *d = decision_at(row0, c);
        const bool plain = count_of(d->count_and_next) == 1 && d->out[0] == c && next_row_of(d->count_and_next) == row0;
        if (plain)
            continue;
        if (count == RUN_STOPS_MAX) {
            run_stops.usable = false;
            return;
        }
        run_stops.low[count++] = c;
    }
}

// The stops below 0x80, each in every byte of a vector. Kept in locals:
// the stores of the output may alias any byte in memory, so a table read
// through a pointer would be read again after every one.
struct StopVectors {
    __m128i low[RUN_STOPS_MAX];
};

StopVectors stop_vectors()
{
    StopVectors v;
    for (int k = 0; k < RUN_STOPS_MAX; ++k)
        v.low[k] = _mm_set1_epi8(static_cast<char>(run_stops.low[k]));
    return v;
}

// Bit k set: byte k of the 16 at p may stop a run.
inline unsigned run_stop_bits(const StopVectors &sv, const unsigned char *p)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    __m128i stops = v;  // the sign bit marks the high bytes
    for (int k = 0; k < RUN_STOPS_MAX; ++k)
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(v, sv.low[k]));
    return static_cast<unsigned>(_mm_movemask_epi8(stops));
}

// Whether runs pay on p[0..n): when at most half of the blocks of its
// first RUN_PROBE bytes hold a stop. (A run ends at a stop, and the bytes
// from there are converted one at a time, slower than by lanes.) Text
// changes slowly, so a quarter of the chunk tells well enough.
constexpr std::size_t RUN_PROBE = 1024;

bool runs_pay(const unsigned char *p, std::size_t n)
{
    if (!run_stops.usable)
        return false;
    const StopVectors sv = stop_vectors();
    std::size_t stopped = 0, blocks = std::min(n, RUN_PROBE) / RUN_BLOCK;
    for (std::size_t i = 0; i < blocks; ++i)
        stopped += run_stop_bits(sv, p + i * RUN_BLOCK) != 0;
    return 2 * stopped <= blocks && blocks > 0;
}

// Converts p[0..n) from the state at row by runs. In state 0 a block of
// 16 bytes is stored out whole, and its stops are then taken one by one:
// each goes by its decision, and the rest of the block is stored again
// where the output has got to, so that the plain bytes up to the next stop
// stand right. Where a stop opens a sequence, the bytes go by their
// decisions one at a time until state 0 is back. Rows are filled where
// they are not yet. Reads and stores may pass the end by a block. Returns
// the row at the end.
std::size_t convert_by_runs(const unsigned char *p, std::size_t n, unsigned char **qp, std::size_t row)
{
    const StopVectors sv = stop_vectors();
    const std::size_t row0 = row_of_state(0);
    const unsigned char *const end = p + n;
    unsigned char *q = *qp;
    while (p < end) {
        if (row != row0 || static_cast<std::size_t>(end - p) < RUN_BLOCK) {
            step_filling_row(*p, q, row);
            ++p;
            continue;
        }
        const unsigned char *const block = p;
        unsigned stops = run_stop_bits(sv, block);
        std::memcpy(q, p, RUN_BLOCK);
        while (stops != 0) {
            const unsigned char *stop = block + __builtin_ctz(stops);
            q += stop - p;  // the plain bytes before it stand already
            p = stop;
            step(*p, q, row);  // in state 0, whose row is filled from the start
            ++p;
            stops &= stops - 1;
            if (row != row0)
                break;
            std::memcpy(q, p, RUN_BLOCK);
        }
        if (row == row0) {
            q += block + RUN_BLOCK - p;
            p = block + RUN_BLOCK;
        }
    }
    *qp = q;
    return row;
}
#endif

// Output of the lanes after the first, appended to the first's when done.
// A lane may run to the end of the chunk when white space is rare.
unsigned char lane_out[LANES - 1][CHUNK * OUT_PER_BYTE + FIELD_SIZE];

static_assert(CHUNK * OUT_PER_BYTE + FIELD_SIZE <= sizeof(TextSink::buf), "a chunk's output fits the sink");

// Where a guessed lane's true start state is not 0: converts its bytes
// again from the true state at row, writing at q, while following the
// guessed run's states alongside. Once both are in the same state they
// stay so, and the rest of the lane's own output is right: it is appended.
// Returns the new end of the output.
unsigned char *correct_guess(Lane &l, std::size_t row, unsigned char *q)
{
    std::size_t guessed_row = l.first_row, guessed_made = 0;
    const unsigned char *p = l.start;
    for (; p < l.end && row != guessed_row; ++p) {
        step_filling_row(*p, q, row);
        const unsigned count_and_next = decision_at(guessed_row, *p)->count_and_next;
        guessed_made += count_of(count_and_next);
        guessed_row = next_row_of(count_and_next);
    }
    if (row != guessed_row) {  // never met: the lane ends where the true run does
        l.row = static_cast<unsigned>(row);
        return q;
    }
    const std::size_t made = static_cast<std::size_t>(l.q - l.out);
    std::memcpy(q, l.out + guessed_made, made - guessed_made);
    return q + (made - guessed_made);
}

// How far past its even share a lane looks for a lane break before it
// guesses instead.
constexpr std::size_t BREAK_SEARCH = 64;

// Converts p[0..n) starting in state s and appends the result at *qp;
// returns the state after the last byte.
unsigned convert_chunk(const unsigned char *p, std::size_t n, unsigned s, unsigned char **qp)
{
#if defined(__SSE2__)
    if (runs_pay(p, n))
        return state_of_row(static_cast<unsigned>(convert_by_runs(p, n, qp, row_of_state(s))));
#endif
    // Each lane after the first starts right after a lane break, hence in
    // state 0 (or at the chunk's end, with no bytes). Where no break comes
    // soon after its even share, it starts there in state 0 by a guess, which
    // is put right once the lane before it is done: runs from different
    // states soon meet, as every sequence ends within 7 bytes.
    Lane lane[LANES];
    std::size_t start = 0;
    bool guess_next = false;
    for (int j = 0; j < LANES; ++j) {
        std::size_t end = n;
        bool guessed = guess_next;
        guess_next = false;
        if (j + 1 < LANES) {
            end = std::max(start, n * static_cast<std::size_t>(j + 1) / LANES);
            const std::size_t share_end = end, search_end = std::min(n, share_end + BREAK_SEARCH);
            while (end < search_end && !lane_break[p[end]])
                ++end;
            if (end == search_end && search_end < n) {
                end = share_end;
                guess_next = true;
            } else {
                end = std::min(n, end + 1);
            }
        }
        unsigned char *out = j == 0 ? *qp : lane_out[j - 1];
        lane[j] = make_lane(p + start, p + end, out, row_of_state(j == 0 ? s : 0));
        lane[j].guessed = guessed;
        start = end;
    }
    std::size_t together = static_cast<std::size_t>(lane[0].end - lane[0].p);
    for (int j = 1; j < LANES; ++j)
        together = std::min(together, static_cast<std::size_t>(lane[j].end - lane[j].p));
    step_together(lane, together);
    unsigned char *q = nullptr;
    std::size_t row_before = 0;  // where the lane before ended
    for (int j = 0; j < LANES; ++j) {
        Lane &l = lane[j];
        step_alone(l);
        if (l.row == UNFILLED_ROW)
            step_filling(l);
        if (j == 0) {
            q = l.q;
        } else if (l.guessed && row_before != l.first_row) {
            q = correct_guess(l, row_before, q);
        } else {
            std::size_t made = static_cast<std::size_t>(l.q - l.out);
            std::memcpy(q, l.out, made);
            q += made;
        }
        // The state carried to the next lane, and to the next chunk, is
        // the one the last lane with bytes ends in; an empty lane leaves
        // it as it was.
        if (j == 0 || l.start < l.end)
            row_before = l.row;
    }
    *qp = q;
    return state_of_row(static_cast<unsigned>(row_before));
}

}  // namespace

void convert_stream(TextSource *in, TextSink *out)
{
    step_cache_reset();
    fill_row(0);  // first: the lane breaks and the runs are read from it
    find_lane_breaks();
#if defined(__SSE2__)
    find_run_stops();
#endif
    unsigned s = 0;
    const unsigned char *p;
    for (std::size_t n; !out->error && (n = text_peek(in, &p)) > 0;) {
        std::size_t take = n < CHUNK ? n : CHUNK;
        unsigned char *q = text_reserve(out, take * OUT_PER_BYTE + OUT_SLACK);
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
