// The kept decisions of match_step, for the conversion loops only.
#ifndef SEQCONV_STEP_CACHE_H
#define SEQCONV_STEP_CACHE_H

#include "seqconv.h"

#include <cstddef>

// What match_step decides depends only on the held bytes and the next
// byte, so each decision is asked of it once and kept. A state stands for
// one sequence of held bytes; state 0 holds nothing. Every other state is
// a prefix (1 to 6 bytes) of some record's pattern field, so there are at
// most 1 + 255 * 6 of them; fill_row checks this where states are made.
constexpr int STATE_CAPACITY = 1 + TABLE_CAPACITY * HELD_MAX;

// A kept decision says what to write and which state follows, laid out
// so that converting a byte takes no branch on the kind of decision: copy
// the 8 bytes of `out`, keep `count` of them, go to the row `next`. A
// held byte writes nothing; a failed sequence writes its held bytes and
// the byte as it goes out (an LF as CR LF); a completed pattern writes its
// replacement. `out` holds at most 6 held bytes, a CR and an LF, or 7
// bytes; keep_decision checks its room as it fills it.
// Count and next share one word: 12 bytes a decision keep the rows of a
// large table in the processor's caches.
struct StepDecision {
    unsigned char out[FIELD_SIZE];
    unsigned count_and_next;  // next row << 8 | count
};

static_assert(sizeof(StepDecision) == 12, "decisions are packed");

inline unsigned count_of(unsigned count_and_next) { return count_and_next & 0xFF; }
inline unsigned next_row_of(unsigned count_and_next) { return count_and_next >> 8; }
inline unsigned pack_count_and_next(unsigned count, unsigned next_row) { return next_row << 8 | count; }

// A state's decisions on the 256 bytes form its row. The rows stand in
// tiles of TILE_STATES states, and within a tile by byte: the tile's
// decisions on byte c stand together, one after the other for its
// states. A row is named by a byte offset to which byte c adds c *
// COLUMN_BYTES, whatever the state: the offset of its tile and of its
// slot in each column. So text of a few bytes keeps a few short runs of
// each tile in the processor's caches, however many states it goes
// through; a row's 256 decisions one after the other would each take a
// cache line and a page of their own. The tile starts at UNFILLED_ROW,
// then the states from 0.
//
// UNFILLED_ROW, at offset 0, belongs to no state and is never filled. A
// row is all zeros until fill_row fills it, and a zero decision reads as
// "write nothing, go to UNFILLED_ROW", which every byte of UNFILLED_ROW
// repeats: a run that meets a decision not yet asked ends in UNFILLED_ROW
// and can be converted again, filling rows as it goes. It is no state's
// row: state_of_row refuses it.
constexpr unsigned TILE_STATES = 32;
constexpr unsigned COLUMN_BYTES = TILE_STATES * sizeof(StepDecision);
constexpr unsigned TILE_BYTES = 256 * COLUMN_BYTES;
constexpr unsigned UNFILLED_ROW = 0;

// A state's place among the rows of the tiles: slot 0 is UNFILLED_ROW's,
// state s's is s + 1. The one place the rule is written.
inline unsigned slot_of_state(unsigned s) { return s + 1; }
inline unsigned state_of_slot(unsigned slot) { return slot - 1; }

// The slots that states 0 to count - 1 take, UNFILLED_ROW's among them.
inline unsigned slots_taken(unsigned count) { return count > 0 ? slot_of_state(count - 1) + 1 : 0; }

inline unsigned row_of_state(unsigned s)
{
    const unsigned slot = slot_of_state(s);
    return slot / TILE_STATES * TILE_BYTES + slot % TILE_STATES * static_cast<unsigned>(sizeof(StepDecision));
}

inline unsigned state_of_row(unsigned row)
{
    const unsigned in_tile = row % TILE_BYTES;
    if (row == UNFILLED_ROW || in_tile >= COLUMN_BYTES || in_tile % sizeof(StepDecision) != 0)
        internal_error("seqconv", "a state asked of UNFILLED_ROW or of no row");
    return state_of_slot(row / TILE_BYTES * TILE_STATES + in_tile / static_cast<unsigned>(sizeof(StepDecision)));
}

constexpr unsigned TILES = (STATE_CAPACITY + 1 + TILE_STATES - 1) / TILE_STATES;
static_assert(TILES * TILE_BYTES < 1u << 24, "a row offset fits next");

struct StepCache {
    StepDecision decision[TILES * TILE_STATES * 256];  // tile by tile
    PendingBytes held[STATE_CAPACITY];                 // the bytes each state holds
    int held_count[STATE_CAPACITY];
    int state_count;                                   // states made; only their rows may be filled
};

// The decision on byte c in the row at offset row: the one way to a
// decision.
inline StepDecision *decision_at(StepCache *k, std::size_t row, unsigned char c)
{
    unsigned char *tiles = reinterpret_cast<unsigned char *>(k->decision);
    return reinterpret_cast<StepDecision *>(tiles + row + std::size_t{c} * COLUMN_BYTES);
}

// Forgets every decision, for a newly loaded table: only state 0 is left,
// its row not yet filled.
void step_cache_reset(StepCache *k);

// Fills the row of state s, one of the states made: asks match_step for
// its decision on every byte in that state and keeps them, making the
// states that follow.
void fill_row(StepCache *k, unsigned s);

#endif
