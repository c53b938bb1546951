// Decisions of match_step kept per (held bytes, next byte), filled the
// first time each pair occurs.
#include "seqconv.h"

#include <cstring>

StepCache step_cache;

void step_cache_reset()
{
    StepCache &k = step_cache;
    // Only rows that were used can hold decisions: clearing just those keeps
    // untouched pages out of memory.
    std::size_t rows = k.state_count > 0 ? static_cast<std::size_t>(k.state_count) : 1;
    std::memset(k.decision, 0, sizeof k.decision[0] * 256 * rows);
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

}  // namespace

// Puts match_step into state s by feeding it the held bytes again (each
// keeps the sequence open, as it did when s was made), then asks it about c.
const StepDecision &ask_match_step(unsigned s, unsigned char c)
{
    StepCache &k = step_cache;
    const unsigned held = static_cast<unsigned>(k.held_count[s]);
    match_reset();
    for (unsigned i = 0; i < held; ++i) {
        match_state.held.byte[i] = k.held[s].byte[i];
        match_step();
    }
    match_state.held.byte[held] = c;
    int r = match_step();
    match_reset();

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
    StepDecision &d = k.decision[s * 256 + c];
    static_assert(sizeof d == 16, "a row of decisions is ROW_BYTES long");
    std::memcpy(&d.out, out, sizeof d.out);
    d.meta = DECISION_KNOWN | static_cast<unsigned long long>(count) << 32 | next * ROW_BYTES;
    return d;
}
