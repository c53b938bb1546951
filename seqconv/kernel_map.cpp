// The map kernels, for tables in which no byte opens a sequence (plan.h,
// 8): every byte's decision in state 0 leads back to state 0, so the
// output is each byte's decision in state 0, one after the other, with no
// state carried from byte to byte. The plain form maps every byte; the
// SSE2 form copies a block of 16 that holds no stop out whole and maps
// the bytes of any other, each depending on nothing but where the output
// has got to.
#include "plan.h"
#include "run_stops.h"

namespace {

// Byte c by its decision in state 0, from the plan's copy of its row.
inline unsigned char *mapped(const StepDecision *row0, unsigned char c, unsigned char *q)
{
    const StepDecision *d = row0 + c;
    std::memcpy(q, d->out, sizeof(unsigned long long));
    return q + count_of(d->count_and_next);
}

}  // namespace

unsigned convert_map(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned, unsigned char **qp)
{
    const StepDecision *row0 = plan->row0;
    unsigned char *q = *qp;
    for (const unsigned char *const end = p + n; p < end; ++p)
        q = mapped(row0, *p, q);
    *qp = q;
    return 0;
}

#if defined(__SSE2__)
unsigned convert_map_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned, unsigned char **qp)
{
    const Sse2Stops stops(plan);
    const StepDecision *row0 = plan->row0;
    const unsigned char *const end = p + n;
    unsigned char *q = *qp;
    p = copy_plain_blocks(stops, p, end, q, [row0](const unsigned char *block, unsigned char *out) {
        for (std::size_t k = 0; k < RUN_BLOCK; ++k)
            out = mapped(row0, block[k], out);
        return out;
    });
    for (; p < end; ++p)
        q = mapped(row0, *p, q);
    *qp = q;
    return 0;
}
#endif
