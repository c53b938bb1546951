// The conversion plan and the kernels that read it, for the conversion
// loops only.
//
// How the conversion works:
// 1. make_plan builds, from the loaded table and in one call, all that the
//    kernels read: the kept decisions of match_step (step_cache.h) with
//    state 0's row filled, the lane breaks, the run stops, and which
//    kernels the table allows. Nothing else is read by a kernel.
// 2. Every kernel converts a span of input from a known state, appends its
//    output at *q and returns the state after the span's last byte. Its
//    output is what one decision per byte gives (convert_steps, the
//    reference among the kernels), which is what match_step per byte gives
//    (convert_stepwise): each kernel only orders the same look-ups
//    differently.
// 3. convert_steps: one decision per byte, its row filled where the state
//    is new. Equal to the reference by definition.
// 4. Lanes (convert_lanes): after a lane break the state is 0 whatever it
//    was: no pattern holds the byte past its first position, so in any
//    state but 0 it agrees with no live record and ends the sequence, and
//    in state 0 its decision leads back to 0. So a span cut right after
//    lane breaks gives, lane by lane from state 0, the bytes the whole span
//    gives; four lanes are walked side by side, each by its own chain of
//    look-ups, and their outputs joined in order. A lane that meets a
//    decision not yet asked ends in UNFILLED_ROW (a zero decision writes
//    nothing) and is converted again, filling rows as it goes.
// 5. Guessed lanes: where no lane break comes near a lane's share, the
//    lane starts in state 0 by a guess. Once the lane before it is done,
//    its start state is known: if it is not 0, the lane's bytes are
//    converted again from it while the guessed run's states are followed
//    alongside. Two runs in the same state stay together from there on,
//    so once they meet, the rest of the guessed output is right and is
//    appended; every sequence ends within 7 bytes, so they soon meet, and
//    a lane where they never do is the true run's alone.
// 6. Runs (convert_runs): a plain byte is one whose decision in state 0
//    writes the byte alone and stays in state 0. In state 0 a block of 16
//    bytes is copied out whole, then each byte that stops a run (not
//    plain) goes by its decision and the rest of the block is copied again
//    where the output has got to; out of state 0 the bytes go one decision
//    at a time until state 0 is back. The output is what the decisions
//    write, as a plain byte's decision writes itself. Stops are found by
//    the run_stop table (portable) or by SSE2 compares against the high
//    bytes and at most RUN_STOPS_MAX low stops (when the table has no
//    more). The wide runs take the stops of 64 bytes at once and walk them
//    all, a sequence's bytes by their decisions and the plain bytes after
//    it copied on, where stops are too dense for blocks of 16.
// 7. The dispatcher (convert.cpp) picks, per chunk of CHUNK bytes: the
//    map where no byte opens a sequence (8), or its pairs (9) once the
//    stream has passed PAIRS_AFTER bytes where the table allows them, by
//    SSE2 where the table allows it; else runs by SSE2 where the table
//    allows them and at most half of the blocks in the chunk's first
//    RUN_PROBE bytes hold a stop, or the wide runs where at most one byte
//    in WIDE_RUNS_STOPS_IN of them is one; else lanes, split at lane
//    breaks within BREAK_SEARCH bytes past each share, or by a guess.
//    Tests force every kernel (convert_stream_with) on every input.
// 8. The map (convert_map): where every decision of state 0 leads back to
//    state 0 (no byte opens a sequence; a table of one-byte patterns with
//    no empty record), the state is 0 before every byte, so each byte's
//    output is its decision in state 0, whatever came before: the bytes
//    are mapped with no chain of look-ups from byte to byte. The SSE2 form
//    copies a block of 16 with no stop out whole, as a stop is the only
//    byte whose decision is not the byte itself.
// 9. Pairs (convert_pairs): with such a table, and each decision of
//    state 0 writing at most 3 bytes, the output of two bytes a, b is
//    a's decision, then b's: at most 6 bytes, kept for all 65536 pairs as
//    one 8-byte word with their count in its last byte. Two bytes then
//    take one look-up, one 8-byte store and one add, where the map takes
//    two of each; text mostly of high bytes (Cyrillic, Greek in their
//    code pages) is all stops. The words are made when a stream first
//    reaches PAIRS_AFTER bytes (a large table for a short input costs
//    more than it saves); before that the dispatcher takes the map.
#ifndef SEQCONV_PLAN_H
#define SEQCONV_PLAN_H

#include "step_cache.h"

#include <cstddef>
#include <cstring>

constexpr int LANES = 4;
constexpr std::size_t LANE_BYTES = 1024;
constexpr std::size_t CHUNK = LANES * LANE_BYTES;  // bytes a kernel is given at most

// Room for the output of n input bytes (seqconv.h's piece_room): each
// byte's decision is an 8-byte copy of which at most 8 are kept, and
// after the last, room for a whole run block stored past the end.
constexpr std::size_t RUN_BLOCK = 16;
static_assert(RUN_BLOCK <= PIECE_READ_SLACK, "a run's block may be loaded whole past a piece's end");
static_assert(RUN_BLOCK + FIELD_SIZE <= PIECE_OUT_SLACK, "a run's block may be stored whole past the output");
constexpr std::size_t out_room(std::size_t n) { return piece_room(n); }

static_assert(out_room(CHUNK) <= TEXT_SINK_SIZE, "a chunk's output fits the sink");

// The stops below 0x80 that the SSE2 runs compare against; the high bytes
// are taken as stops all.
constexpr int RUN_STOPS_MAX = 4;

// The map by pairs (9): an entry per two bytes, each of whose decisions
// writes at most PAIR_SIDE_MAX bytes, so that both leave byte 7 to the
// count. A little-endian word's byte 7 is its top byte.
constexpr std::size_t PAIR_COUNT = 256 * 256;
constexpr unsigned PAIR_SIDE_MAX = 3;
constexpr int PAIR_COUNT_SHIFT = 56;
constexpr std::size_t PAIRS_AFTER = 64 * 1024;

struct ConversionPlan {
    StepCache cache;
    StepDecision row0[256];  // state 0's row, one decision after the other, for the map and pairs
    bool lane_break[256];    // after this byte the state is 0, whatever it was
    bool run_stop[256];      // in state 0, this byte does not go out as it came
    unsigned char low_stops[RUN_STOPS_MAX];  // the stops below 0x80; unused ones hold 0x80
    bool sse2_runs_allowed;  // at most RUN_STOPS_MAX stops below 0x80
    bool no_sequences;       // every decision of state 0 leads back to state 0
    bool pairs_allowed;      // no_sequences, no decision of state 0 writing more than PAIR_SIDE_MAX
    bool pairs_made;         // pair_out holds every pair's output
    std::size_t bytes_seen;  // of the stream, before the chunk now converted
    unsigned long long pair_out[PAIR_COUNT];  // a, b at a | b << 8: their output, the count in byte 7
    // Output of the lanes after the first, appended to the first's when
    // done. A lane may run to the end of the chunk when breaks are rare.
    unsigned char lane_out[LANES - 1][out_room(CHUNK)];
};

// The plan of the run, in static storage.
extern ConversionPlan conversion_plan;

// Builds plan from conversion_table: every decision forgotten, then all
// that the kernels read.
void make_plan(ConversionPlan *plan);

// Carries out the decision on byte c in the state at row, the same way
// whatever its kind. A decision not yet asked writes nothing and leads to
// UNFILLED_ROW. The row is a full-width offset: it adds to the table's
// address as it is.
inline void step(StepCache *k, unsigned char c, unsigned char *&q, std::size_t &row)
{
    const StepDecision *d = decision_at(k, row, c);
    std::memcpy(q, d->out, sizeof(unsigned long long));
    const unsigned count_and_next = d->count_and_next;
    q += count_of(count_and_next);
    row = next_row_of(count_and_next);
}

// step, after filling the row of the state at row where it is not filled
// yet: for the loops that may reach states not seen before.
inline void step_filling_row(StepCache *k, unsigned char c, unsigned char *&q, std::size_t &row)
{
    if (next_row_of(decision_at(k, row, c)->count_and_next) == UNFILLED_ROW)
        fill_row(k, state_of_row(static_cast<unsigned>(row)));
    step(k, c, q, row);
}

// --- The kernels: p[0, n) from state s, output appended at *q (room for
// out_room(n) bytes); each returns the state after p[n - 1]. -------------

using Kernel = unsigned (*)(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                            unsigned char **q);

unsigned convert_steps(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q);

// How the lanes are cut: at a lane break near each share or else by a
// guess (the dispatcher's way), only at lane breaks however far, or at
// the shares with every later lane guessed.
constexpr int SPLIT_AT_BREAKS_OR_GUESS = 0;
constexpr int SPLIT_AT_BREAKS = 1;
constexpr int SPLIT_GUESSED = 2;

// How far past its even share a lane looks for a lane break before it
// guesses instead.
constexpr std::size_t BREAK_SEARCH = 64;

unsigned convert_lanes(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q,
                       int split);

unsigned convert_runs_portable(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                               unsigned char **q);

// For tables with no_sequences only; from state 0.
unsigned convert_map(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q);

// For tables with pairs_allowed, after make_pairs; from state 0. The SSE2
// form copies a block of 16 with no stop out whole.
unsigned convert_pairs(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **q);
void make_pairs(ConversionPlan *plan);

// The runs that pay on p[0, n), by the stops of its first RUN_PROBE
// bytes: those of 16 where at most half of its blocks of 16 hold a stop
// (a run ends at a stop, and the bytes from there go one at a time, slower
// than by lanes); else the wide ones where at most one byte in
// WIDE_RUNS_STOPS_IN is a stop (each stop, and the sequence it opens, goes
// by its decisions, a byte each, where the lanes take four bytes at
// once); else none: the lanes. Text changes slowly, so a quarter of a
// chunk tells well enough.
constexpr std::size_t RUN_PROBE = 1024;
constexpr unsigned WIDE_RUNS_STOPS_IN = 6;
constexpr int RUNS_NONE = 0, RUNS_OF_16 = 1, RUNS_OF_64 = 2;

#if defined(__SSE2__)
unsigned convert_runs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                           unsigned char **q);
// Runs by 64 bytes and their stops' mask (the wide runs, 6).
constexpr std::size_t WIDE_RUN_BLOCK = 64;
unsigned convert_wide_runs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                                unsigned char **q);
int runs_that_pay_sse2(const ConversionPlan *plan, const unsigned char *p, std::size_t n);
unsigned convert_map_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                          unsigned char **q);
unsigned convert_pairs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                            unsigned char **q);
#endif

#endif
