// Decisions of match_step kept per (held bytes, next byte), a state's
// whole row filled the first time the state is converted from.
#include "seqconv.h"

#include <cstring>

StepCache step_cache;

void step_cache_reset()
{
    StepCache &k = step_cache;
    // Only rows that were used can hold decisions: clearing just those keeps
    // untouched pages out of memory. Row 0 is never written.
    std::size_t rows = k.state_count > 0 ? static_cast<std::size_t>(k.state_count) : 1;
    std::memset(k.decision + 256, 0, sizeof k.decision[0] * 256 * rows);
    k.held_count[0] = 0;
    k.state_count = 1;
}

namespace {

// Appends n bytes to what a decision writes.
void add_out(unsigned char *out, unsigned *count, const unsigned char *p, unsigned n)
{
    std::memcpy(out + *count, p, n);
    *count += n;
}

// Keeps match_step's result r on byte c in state s as a decision.
void keep_decision(unsigned s, unsigned char c, int r)
{
    StepCache &k = step_cache;
    const unsigned held = static_cast<unsigned>(k.held_count[s]);
    unsigned char out[FIELD_SIZE] = {};
    unsigned count = 0, next = 0;
    if (r == MATCH_PENDING) {
        next = static_cast<unsigned>(k.state_count++);
        k.held[next] = k.held[s];
        k.held[next].byte[held] = c;
        k.held_count[next] = static_cast<int>(held + 1);
    } else if (r == MATCH_NONE) {
        // Held bytes are never white space, so an LF can only be c.
        add_out(out, &count, k.held[s].byte, held);
        if (c == TEXT_LF)
            add_out(out, &count, &TEXT_CR, 1);
        add_out(out, &count, &c, 1);
    } else {
        const unsigned char *replacement = conversion_table.entry[r].replacement;
        add_out(out, &count, replacement, static_cast<unsigned>(field_length(replacement)));
    }
    StepDecision &d = k.decision[(s + 1) * 256 + c];
    std::memcpy(d.out, out, sizeof d.out);
    d.meta = decision_meta(state_row(next), count);
}

}  // namespace

// Puts match_step into state s by feeding it the held bytes again (each
// keeps the sequence open, as it did when s was made), then asks it about
// every byte from that same starting point. A byte that no live record has
// at this position is decided alike whichever byte it is, so match_step is
// asked about the first such byte only.
void ask_match_step(unsigned s)
{
    StepCache &k = step_cache;
    const unsigned held = static_cast<unsigned>(k.held_count[s]);
    match_reset();
    for (unsigned i = 0; i < held; ++i) {
        match_state.held.byte[i] = k.held[s].byte[i];
        match_step();
    }
    const MatchState before = match_state;
    bool agreeing[256] = {};
    for (int j = 0; j < conversion_table.entry_count; ++j)
        if (!before.eliminated[j])
            agreeing[conversion_table.entry[j].pattern[held]] = true;
    int unmatched = 0;
    bool unmatched_asked = false;
    for (unsigned c = 0; c < 256; ++c) {
        int r = unmatched;
        if (agreeing[c] || !unmatched_asked) {
            match_state = before;
            match_state.held.byte[held] = static_cast<unsigned char>(c);
            r = match_step();
            if (!agreeing[c]) {
                unmatched = r;
                unmatched_asked = true;
            }
        }
        keep_decision(s, static_cast<unsigned char>(c), r);
    }
    match_reset();
}
