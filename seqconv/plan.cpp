// The conversion plan: everything the kernels read, made from the loaded
// table in one call.
#include "plan.h"

namespace {

// A lane break is a byte that no pattern field holds after its first
// byte (in any state but 0 it agrees with no live record) and whose
// decision in state 0 leads back to state 0 (it starts no open sequence).
// White space is one; with a table of one-byte patterns nearly every byte
// is.
void find_lane_breaks(ConversionPlan *plan)
{
    bool held_later[256] = {};
    for (int j = 0; j < conversion_table.entry_count; ++j)
        for (int k = 1; k < FIELD_SIZE; ++k)
            held_later[conversion_table.entry[j].pattern[k]] = true;
    const unsigned row0 = row_of_state(0);
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        plan->lane_break[c] = !held_later[c] && next_row_of(decision_at(&plan->cache, row0, c)->count_and_next) == row0;
    }
}

// A run stops at every byte that does not go out as it came in state 0:
// one whose decision there writes more or other than the byte, or leads
// to another state. The SSE2 form takes every high byte as a stop and
// compares against the others, when there are few enough.
void find_run_stops(ConversionPlan *plan)
{
    const unsigned row0 = row_of_state(0);
    int low = 0;
    for (int k = 0; k < RUN_STOPS_MAX; ++k)
        plan->low_stops[k] = 0x80;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        const StepDecision *d = decision_at(&plan->cache, row0, c);
        const unsigned count_and_next = d->count_and_next;
        const bool plain = count_of(count_and_next) == 1 && d->out[0] == c && next_row_of(count_and_next) == row0;
        plan->run_stop[c] = !plain;
        if (!plain && c < 0x80 && low++ < RUN_STOPS_MAX)
            plan->low_stops[low - 1] = c;
    }
    plan->sse2_runs_allowed = low <= RUN_STOPS_MAX;
}

void find_sequences(ConversionPlan *plan)
{
    const unsigned row0 = row_of_state(0);
    plan->no_sequences = true;
    for (unsigned b = 0; b < 256; ++b)
        plan->no_sequences = plan->no_sequences &&
                             next_row_of(decision_at(&plan->cache, row0, static_cast<unsigned char>(b))->count_and_next) == row0;
}

// Pairs need every decision of state 0 to leave a pair's byte 7 free, and
// a little-endian word (its byte 7 is its top byte).
void find_pairs_allowed(ConversionPlan *plan)
{
    const unsigned row0 = row_of_state(0);
    plan->pairs_allowed = plan->no_sequences && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    for (unsigned b = 0; b < 256; ++b)
        plan->pairs_allowed = plan->pairs_allowed &&
                              count_of(decision_at(&plan->cache, row0, static_cast<unsigned char>(b))->count_and_next) <=
                                  PAIR_SIDE_MAX;
    plan->pairs_made = false;
}

}  // namespace

void make_plan(ConversionPlan *plan)
{
    step_cache_reset(&plan->cache);
    fill_row(&plan->cache, 0);  // the lane breaks, the run stops and the sequences are read from it
    for (unsigned b = 0; b < 256; ++b)
        plan->row0[b] = *decision_at(&plan->cache, row_of_state(0), static_cast<unsigned char>(b));
    find_lane_breaks(plan);
    find_run_stops(plan);
    find_sequences(plan);
    find_pairs_allowed(plan);
    plan->bytes_seen = 0;
}
