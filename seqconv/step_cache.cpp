// Decisions of match_step kept per (held bytes, next byte), a state's
// whole row filled the first time the state is converted from.
#include "step_cache.h"

#include <cstring>

void step_cache_reset(StepCache *k)
{
    // Only the tiles of states that were made can hold decisions:
    // clearing just those (none before the first table) keeps untouched
    // pages out of memory.
    const std::size_t slots = slots_taken(static_cast<unsigned>(k->state_count));
    std::memset(k->decision, 0, TILE_BYTES * ((slots + TILE_STATES - 1) / TILE_STATES));
    k->held_count[0] = 0;
    k->state_count = 1;
}

namespace {

// A new state: the bytes of state s, then c. The states and the bytes a
// state holds are bounded by the patterns (step_cache.h); both bounds are
// checked here, where they are filled.
unsigned make_state(StepCache *k, unsigned s, unsigned char c)
{
    const int held = k->held_count[s];
    if (k->state_count == STATE_CAPACITY || held == HELD_MAX)
        internal_error("seqconv", "more matcher states, or held bytes, than the patterns allow");
    const unsigned next = static_cast<unsigned>(k->state_count++);
    k->held[next] = k->held[s];
    k->held[next].byte[held] = c;
    k->held_count[next] = held + 1;
    return next;
}

// What a decision writes, filled within its room.
struct DecisionOut {
    unsigned char byte[FIELD_SIZE];
    unsigned count;
};

void add_out(DecisionOut *out, const unsigned char *p, unsigned n)
{
    if (n > sizeof out->byte - out->count)
        internal_error("seqconv", "a decision writes more than its 8 bytes");
    std::memcpy(out->byte + out->count, p, n);
    out->count += n;
}

// Keeps match_step's result r on byte c in state s as a decision.
void keep_decision(StepCache *k, unsigned s, unsigned char c, int r)
{
    DecisionOut out = {};
    unsigned next = 0;
    if (r == MATCH_PENDING) {
        next = make_state(k, s, c);
    } else if (r == MATCH_NONE) {
        add_out(&out, k->held[s].byte, static_cast<unsigned>(k->held_count[s]));
        unsigned char as_written[TEXT_PUT_MAX];
        add_out(&out, as_written, static_cast<unsigned>(text_put(as_written, c) - as_written));
    } else {
        const unsigned char *replacement = conversion_table.entry[r].replacement;
        add_out(&out, replacement, static_cast<unsigned>(field_length(replacement)));
    }
    StepDecision *d = decision_at(k, row_of_state(s), c);
    std::memcpy(d->out, out.byte, sizeof d->out);
    d->count_and_next = pack_count_and_next(out.count, row_of_state(next));
}

}  // namespace

// Brings a matcher into state s by feeding it the held bytes again (each
// keeps the sequence open, as it did when s was made), then asks it about
// every byte from there. A byte that no live record has at this position
// is decided alike whichever byte it is, so match_step is asked about the
// first such byte only.
void fill_row(StepCache *k, unsigned s)
{
    if (s >= static_cast<unsigned>(k->state_count))
        internal_error("seqconv", "a row asked of a state not made");
    const int held = k->held_count[s];
    MatchState before;
    match_reset(&before);
    for (int i = 0; i < held; ++i)
        match_step(&before, k->held[s].byte[i]);
    bool agreeing[256] = {};
    for (int j = 0; j < conversion_table.entry_count; ++j)
        if (!before.eliminated[j])
            agreeing[conversion_table.entry[j].pattern[held]] = true;
    int unmatched = 0;
    bool unmatched_asked = false;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        int r = unmatched;
        if (agreeing[c] || !unmatched_asked) {
            MatchState m = before;
            r = match_step(&m, c);
            if (!agreeing[c]) {
                unmatched = r;
                unmatched_asked = true;
            }
        }
        keep_decision(k, s, c, r);
    }
}
