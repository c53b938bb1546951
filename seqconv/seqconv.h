// seqconv: rewrites byte sequences of a text stream by a conversion table.
#ifndef SEQCONV_SEQCONV_H
#define SEQCONV_SEQCONV_H

#include "textstream.h"

constexpr int WORD_MAX = 7;          // bytes of a replacement or pattern
constexpr int FIELD_SIZE = WORD_MAX + 1;
constexpr int TABLE_CAPACITY = 255;  // records of a ConversionTable
constexpr int HELD_MAX = 7;          // bytes held for an open sequence

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = -1;      // seen as 255 by the shell

// One (replacement, pattern) pair. Each field is a NUL-terminated word,
// zero-filled after it: matching compares all 8 bytes of a pattern.
struct TableEntry {
    unsigned char replacement[FIELD_SIZE];
    unsigned char pattern[FIELD_SIZE];
};

struct ConversionTable {
    TableEntry entry[TABLE_CAPACITY];
    int entry_count;  // records filled, the partial last one included
};

extern ConversionTable conversion_table;

// The length of a field's word: its bytes before the first NUL.
inline int field_length(const unsigned char *field)
{
    int n = 0;
    while (n < WORD_MAX && field[n])
        ++n;
    return n;
}

// --- Finding the table -------------------------------------------------

// The value of the first environment entry whose name equals name with
// ASCII letters compared without case, or nullptr if none does.
const char *find_env_value(char *const *envp, const char *name);

// --- Loading the table -------------------------------------------------

constexpr int LOAD_OK = 0;
constexpr int LOAD_WORD_TOO_LONG = -1;
constexpr int LOAD_TOO_MANY = -2;
constexpr int LOAD_READ_ERROR = -3;

// Fills conversion_table from the words of a table stream, in pairs,
// replacement first. Returns LOAD_OK or one of the failures above.
int load_table(TextSource *table);

// --- Matching ----------------------------------------------------------

constexpr int MATCH_PENDING = -1;
constexpr int MATCH_NONE = -255;

struct PendingBytes {
    unsigned char byte[FIELD_SIZE];  // the open sequence, at most 7 used
};

struct MatchState {
    PendingBytes held;
    int pending_count;                        // bytes held, 0 between sequences
    unsigned char eliminated[TABLE_CAPACITY]; // 1: record can no longer match
};

extern MatchState match_state;

// Decides on the byte the caller stored at held.byte[pending_count]:
// the index of the record that fires, MATCH_PENDING or MATCH_NONE.
int match_step();

// Ends the open sequence: nothing held, every record live again.
void match_reset();

// --- Remembered decisions ---------------------------------------------

// What match_step decides depends only on the held bytes and the next
// byte, so each decision is asked of it once and kept. A state stands for
// one sequence of held bytes; state 0 holds nothing. Every other state is
// a prefix (1 to 6 bytes) of some record's pattern field, so there are at
// most 1 + 255 * 6 of them.
constexpr int STATE_CAPACITY = 1 + TABLE_CAPACITY * (HELD_MAX - 1);

// A kept decision says what to write and which state follows, laid out
// so that converting a byte takes no branch on the kind of decision: copy
// the 8 bytes of `out`, keep `count` of them, go to the row at `next`. A
// held byte writes nothing; a failed sequence writes its held bytes and
// the byte (a CR before an LF); a completed pattern writes its
// replacement. `out` holds at most 6 held bytes, a CR and an LF, or 7 bytes.
// Count and next share one word: 12 bytes a decision keep the rows of a
// large table in the processor's caches.
struct StepDecision {
    unsigned char out[FIELD_SIZE];
    unsigned meta;  // next << 8 | count
};

static_assert(sizeof(StepDecision) == 12, "decisions are packed");

inline unsigned decision_count(unsigned meta) { return meta & 0xFF; }
inline unsigned decision_next(unsigned meta) { return meta >> 8; }
inline unsigned decision_meta(unsigned next, unsigned count) { return next << 8 | count; }

// State s has its row of 256 decisions at byte offset (s + 1) * ROW_BYTES
// (below 1 << 24, as next needs); keeping the offset rather than the state
// number saves a multiply per byte. Row 0 is never filled: a decision not
// yet asked reads as "write nothing, go to row 0", which every byte of
// row 0 repeats, so a run that meets one ends in row 0 and can be
// converted again, asking.
constexpr unsigned ROW_BYTES = 256 * sizeof(StepDecision);
constexpr unsigned UNASKED_ROW = 0;

inline unsigned state_row(unsigned s) { return (s + 1) * ROW_BYTES; }
inline unsigned row_state(unsigned row) { return row / ROW_BYTES - 1; }

static_assert((STATE_CAPACITY + 1) * ROW_BYTES < 1u << 24, "a row offset fits next");

struct StepCache {
    StepDecision decision[(STATE_CAPACITY + 1) * 256];  // row 0, then a row per state
    PendingBytes held[STATE_CAPACITY];                 // the bytes each state holds
    int held_count[STATE_CAPACITY];
    int state_count;                                   // states in use; only their rows may be filled
};

extern StepCache step_cache;

// Forgets every decision, for a newly loaded table.
void step_cache_reset();

// Asks match_step for the decisions on every byte in state s and keeps
// them: the state's row is filled.
void ask_match_step(unsigned s);

// --- Converting --------------------------------------------------------

// Converts in to out until in ends or out fails, by the kept decisions.
// Bytes still held at the end of the input go out unchanged.
void convert_stream(TextSource *in, TextSink *out);

// The same conversion with one match_step call per byte: the reference
// that convert_stream must equal byte for byte.
void convert_stepwise(TextSource *in, TextSink *out);

#endif
