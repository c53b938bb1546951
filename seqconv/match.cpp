// The incremental matcher: narrows the live records with every held byte
// and lets the highest live index decide.
#include "seqconv.h"

#include <cstring>

void match_reset(MatchState *m)
{
    m->pending_count = 0;
    std::memset(m->eliminated, 0, sizeof m->eliminated);
}

int match_step(MatchState *m, unsigned char c)
{
    const int k = m->pending_count;
    int last = -1;
    // A pattern that has ended is zero from there on, so it agrees only
    // with NUL bytes beyond its length.
    for (int j = 0; j < conversion_table.entry_count; ++j) {
        if (m->eliminated[j])
            continue;
        if (conversion_table.entry[j].pattern[k] == c)
            last = j;
        else
            m->eliminated[j] = 1;
    }
    if (last >= 0 && field_length(conversion_table.entry[last].pattern) == k + 1) {
        match_reset(m);
        return last;
    }
    if (last < 0 || k == HELD_MAX) {  // none left, or the 7th byte does not complete it
        match_reset(m);
        return MATCH_NONE;
    }
    m->held.byte[k] = c;
    m->pending_count = k + 1;
    return MATCH_PENDING;
}
