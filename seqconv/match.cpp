// The incremental matcher: narrows the live records with every held byte
// and lets the highest live index decide.
#include "seqconv.h"

#include <cstring>

MatchState match_state;

void match_reset()
{
    match_state.pending_count = 0;
    std::memset(match_state.eliminated, 0, sizeof match_state.eliminated);
}

int match_step()
{
    MatchState &m = match_state;
    const int k = m.pending_count;
    const unsigned char c = m.held.byte[k];
    int last = -1;
    // A pattern that has ended is zero from there on, so it agrees only
    // with NUL bytes beyond its length.
    for (int j = 0; j < conversion_table.entry_count; ++j) {
        if (m.eliminated[j])
            continue;
        if (conversion_table.entry[j].pattern[k] == c)
            last = j;
        else
            m.eliminated[j] = 1;
    }
    m.pending_count = k + 1;
    if (last >= 0 && field_length(conversion_table.entry[last].pattern) == m.pending_count) {
        match_reset();
        return last;
    }
    if (last < 0 || m.pending_count == HELD_MAX)
        return MATCH_NONE;
    return MATCH_PENDING;
}
