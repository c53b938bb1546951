// Decisions of match_step kept per (held bytes, next byte), a state's
// whole row filled the first time the state is converted from.
#include "step_cache.h"

#include <cstring>
#include <unistd.h>

StepCache step_cache;

void step_cache_reset()
{
    StepCache &k = step_cache;
    // Only rows that were used can hold decisions: clearing just those keeps
    // untouched pages out of memory. UNFILLED_ROW is never written.
    std::size_t rows = k.state_count > 0 ? static_cast<std::size_t>(k.state_count) : 1;
    std::memset(k.decision + 256, 0, sizeof k.decision[0] * 256 * rows);
    k.held_count[0] = 0;
    k.state_count = 1;
}

int states_made() { return step_cache.state_count; }

namespace {

// More states than the prefixes of the patterns allow: the argument in
// step_cache.h is wrong, and a new state would overwrite the cache.
[[noreturn]] void states_exhausted()
{
    static const char message[] = "seqconv: internal error: more matcher states than STATE_CAPACITY\n";
    ssize_t ignored = write(STDERR_FILENO, message, sizeof message - 1);
    (void)ignored;
    _exit(255);
}

// A new state: the bytes of state s, then c.
unsigned make_state(unsigned s, unsigned char c)
{
    StepCache &k = step_cache;
    if (k.state_count == STATE_CAPACITY)
        states_exhausted();
    const unsigned next = static_cast<unsigned>(k.state_count++);
    const int held = k.held_count[s];
    k.held[next] = k.held[s];
    k.held[next].byte[held] = c;
    k.held_count[next] = held + 1;
    return next;
}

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
    unsigned char out[FIELD_SIZE] = {};
    unsigned count = 0, next = 0;
    if (r == MATCH_PENDING) {
        next = make_state(s, c);
    } else if (r == MATCH_NONE) {
        // Held bytes are never white space, so an LF can only be c.
        add_out(out, &count, k.held[s].byte, static_cast<unsigned>(k.held_count[s]));
        if (c == TEXT_LF)
            add_out(out, &count, &TEXT_CR, 1);
        add_out(out, &count, &c, 1);
    } else {
        const unsigned char *replacement = conversion_table.entry[r].replacement;
        add_out(out, &count, replacement, static_cast<unsigned>(field_length(replacement)));
    }
    StepDecision *d = decision_at(row_of_state(s), c);
    std::memcpy(d->out, out, sizeof d->out);
    d->count_and_next = pack_count_and_next(count, row_of_state(next));
}

}  // namespace

// Brings a matcher into state s by feeding it the held bytes again (each
// keeps the sequence open, as it did when s was made), then asks it about
// every byte from there. A byte that no live record has at this position
// is decided alike whichever byte it is, so match_step is asked about the
// first such byte only.
void fill_row(unsigned s)
{
    StepCache &k = step_cache;
    const int held = k.held_count[s];
    MatchState before;
    match_reset(&before);
    for (int i = 0; i < held; ++i)
        match_step(&before, k.held[s].byte[i]);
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
        keep_decision(s, c, r);
    }
}
