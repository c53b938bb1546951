// The lane kernels: a span cut into four lanes, each converted from state
// 0 by its own chain of look-ups, side by side; a lane that starts by a
// guess is put right once the lane before it is done (plan.h, 4 and 5).
#include "plan.h"

#include <algorithm>

namespace {

// A lane: its bytes, where its output goes and the row it starts in (kept
// to convert it again), then how far it has got.
struct Lane {
    const unsigned char *start, *end;
    unsigned char *out;
    unsigned first_row;
    bool guessed;            // starts in state 0 by a guess, not after a lane break
    const unsigned char *p;  // the next byte to convert
    unsigned char *q;        // where its output goes
    unsigned row;            // the row of the state it is in
};

Lane make_lane(const unsigned char *start, const unsigned char *end, unsigned char *out, unsigned row, bool guessed)
{
    Lane l;
    l.start = l.p = start;
    l.end = end;
    l.out = l.q = out;
    l.first_row = l.row = row;
    l.guessed = guessed;
    return l;
}

// The lanes side by side, n bytes each. The lanes' bytes are found at
// fixed distances from the first lane's, which leaves enough registers for
// every lane's output and row.
void step_together(StepCache *k, Lane *lane, std::size_t n)
{
    static_assert(LANES == 4, "one step per lane below");
    const unsigned char *p = lane[0].p;
    const unsigned char *const end = p + n;
    const std::ptrdiff_t at1 = lane[1].p - p, at2 = lane[2].p - p, at3 = lane[3].p - p;
    unsigned char *q0 = lane[0].q, *q1 = lane[1].q, *q2 = lane[2].q, *q3 = lane[3].q;
    std::size_t row0 = lane[0].row, row1 = lane[1].row, row2 = lane[2].row, row3 = lane[3].row;
    for (; p < end; ++p) {
        step(k, p[0], q0, row0);
        step(k, p[at1], q1, row1);
        step(k, p[at2], q2, row2);
        step(k, p[at3], q3, row3);
    }
    unsigned char *q[LANES] = {q0, q1, q2, q3};
    const std::size_t row[LANES] = {row0, row1, row2, row3};
    for (int j = 0; j < LANES; ++j) {
        lane[j].p += n;
        lane[j].q = q[j];
        lane[j].row = static_cast<unsigned>(row[j]);
    }
}

// Converts the rest of a lane alone.
void step_alone(StepCache *k, Lane &l)
{
    std::size_t row = l.row;
    for (; l.p < l.end; ++l.p)
        step(k, *l.p, l.q, row);
    l.row = static_cast<unsigned>(row);
}

// Converts a lane again from its start, filling the row of every state
// whose decisions are not yet kept. Each state's row is filled once, so
// this happens once per state reached, not per byte.
void step_filling(StepCache *k, Lane &l)
{
    std::size_t row = l.first_row;
    l.q = l.out;
    for (const unsigned char *p = l.start; p < l.end; ++p)
        step_filling_row(k, *p, l.q, row);
    l.row = static_cast<unsigned>(row);
}

// Where a guessed lane's true start state is not 0: converts its bytes
// again from the true state at row, writing at q, while following the
// guessed run's states alongside. Once both are in the same state they
// stay so, and the rest of the lane's own output is right: it is appended.
// Returns the new end of the output.
unsigned char *correct_guess(StepCache *k, Lane &l, std::size_t row, unsigned char *q)
{
    std::size_t guessed_row = l.first_row, guessed_made = 0;
    const unsigned char *p = l.start;
    for (; p < l.end && row != guessed_row; ++p) {
        step_filling_row(k, *p, q, row);
        const unsigned count_and_next = decision_at(k, guessed_row, *p)->count_and_next;
        guessed_made += count_of(count_and_next);
        guessed_row = next_row_of(count_and_next);
    }
    if (row != guessed_row) {  // never met: the lane ends where the true run does
        l.row = static_cast<unsigned>(row);
        return q;
    }
    const std::size_t made = static_cast<std::size_t>(l.q - l.out);
    std::memcpy(q, l.out + guessed_made, made - guessed_made);
    return q + (made - guessed_made);
}

// Where lane j (not the last) of p[0, n) ends, from start: after a lane
// break at or past its even share, or at the share itself with the next
// lane guessed.
std::size_t lane_end(const ConversionPlan *plan, const unsigned char *p, std::size_t n, std::size_t start, int j,
                     int split, bool *guess_next)
{
    const std::size_t share_end = std::max(start, n * static_cast<std::size_t>(j + 1) / LANES);
    *guess_next = split == SPLIT_GUESSED;
    if (*guess_next)
        return share_end;
    const std::size_t search_end = split == SPLIT_AT_BREAKS ? n : std::min(n, share_end + BREAK_SEARCH);
    std::size_t end = share_end;
    while (end < search_end && !plan->lane_break[p[end]])
        ++end;
    if (end == search_end && search_end < n) {
        *guess_next = true;
        return share_end;
    }
    return std::min(n, end + 1);
}

}  // namespace

unsigned convert_lanes(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s, unsigned char **qp,
                       int split)
{
    StepCache *k = &plan->cache;
    // Each lane after the first starts right after a lane break, hence in
    // state 0 (or at the span's end, with no bytes), or in state 0 by a
    // guess.
    Lane lane[LANES];
    std::size_t start = 0;
    bool guessed = false;
    for (int j = 0; j < LANES; ++j) {
        bool guess_next = false;
        const std::size_t end = j + 1 < LANES ? lane_end(plan, p, n, start, j, split, &guess_next) : n;
        unsigned char *out = j == 0 ? *qp : plan->lane_out[j - 1];
        lane[j] = make_lane(p + start, p + end, out, row_of_state(j == 0 ? s : 0), guessed);
        guessed = guess_next;
        start = end;
    }
    std::size_t together = static_cast<std::size_t>(lane[0].end - lane[0].p);
    for (int j = 1; j < LANES; ++j)
        together = std::min(together, static_cast<std::size_t>(lane[j].end - lane[j].p));
    step_together(k, lane, together);
    unsigned char *q = nullptr;
    std::size_t row_before = 0;  // where the lane before ended
    for (int j = 0; j < LANES; ++j) {
        Lane &l = lane[j];
        step_alone(k, l);
        if (l.row == UNFILLED_ROW)
            step_filling(k, l);
        if (j == 0) {
            q = l.q;
        } else if (l.guessed && row_before != l.first_row) {
            q = correct_guess(k, l, row_before, q);
        } else {
            std::size_t made = static_cast<std::size_t>(l.q - l.out);
            std::memcpy(q, l.out, made);
            q += made;
        }
        // The state carried to the next lane, and to the next span, is
        // the one the last lane with bytes ends in; an empty lane leaves
        // it as it was.
        if (j == 0 || l.start < l.end)
            row_before = l.row;
    }
    *qp = q;
    return state_of_row(static_cast<unsigned>(row_before));
}
