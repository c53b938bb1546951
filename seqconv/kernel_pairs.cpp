// The pair kernels, for tables in which no byte opens a sequence and no
// byte's decision in state 0 writes more than 3 bytes (plan.h, 9): two
// bytes a, b go out as the kept word of the pair, a's output then b's,
// their count in its byte 7. A word is stored whole and the output moves
// on by its count, so the next store writes over what lies past it. The
// plain form maps every pair; the SSE2 form copies a block of 16 that
// holds no stop out whole, as the map's does.
#include "plan.h"
#include "run_stops.h"

namespace {

// The output of the state-0 decision on byte c as a little-endian word.
unsigned long long output_word(const StepDecision *d)
{
    unsigned long long w = 0;
    for (unsigned k = count_of(d->count_and_next); k-- > 0;)
        w = w << 8 | d->out[k];
    return w;
}

// Stores the output of p[0] and p[1] at q; returns its end.
inline unsigned char *paired(const unsigned long long *pair_out, const unsigned char *p, unsigned char *q)
{
    const unsigned long long w = pair_out[p[0] | unsigned{p[1]} << 8];
    std::memcpy(q, &w, sizeof w);
    return q + (w >> PAIR_COUNT_SHIFT);
}

// The pairs of p[0, n) from q on, and a last byte left over by its own
// decision (the plan's copy of state 0's row); returns the output's end.
inline unsigned char *pairs_to_end(const ConversionPlan *plan, const unsigned char *p, const unsigned char *end,
                                   unsigned char *q)
{
    for (; end - p >= 2; p += 2)
        q = paired(plan->pair_out, p, q);
    if (p < end) {
        const StepDecision *d = &plan->row0[*p];
        std::memcpy(q, d->out, sizeof(unsigned long long));
        q += count_of(d->count_and_next);
    }
    return q;
}

}  // namespace

void make_pairs(ConversionPlan *plan)
{
    unsigned long long word[256];
    unsigned count[256];
    for (unsigned c = 0; c < 256; ++c) {
        word[c] = output_word(&plan->row0[c]);
        count[c] = count_of(plan->row0[c].count_and_next);
    }
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            plan->pair_out[a | b << 8] = word[a] | word[b] << (8 * count[a]) |
                                         static_cast<unsigned long long>(count[a] + count[b]) << PAIR_COUNT_SHIFT;
    plan->pairs_made = true;
}

unsigned convert_pairs(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned, unsigned char **qp)
{
    *qp = pairs_to_end(plan, p, p + n, *qp);
    return 0;
}

#if defined(__SSE2__)
unsigned convert_pairs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned,
                            unsigned char **qp)
{
    const Sse2Stops stops(plan);
    const unsigned long long *pair_out = plan->pair_out;
    const unsigned char *const end = p + n;
    unsigned char *q = *qp;
    p = copy_plain_blocks(stops, p, end, q, [pair_out](const unsigned char *block, unsigned char *out) {
        for (std::size_t k = 0; k < RUN_BLOCK; k += 2)
            out = paired(pair_out, block + k, out);
        return out;
    });
    *qp = pairs_to_end(plan, p, end, q);
    return 0;
}
#endif
