// The run kernels: in state 0, runs of plain bytes are copied 16 at a
// time and only the stops go by their decisions (plan.h, 6). The stops of
// a block are found by the run_stop table (portable) or by SSE2 compares;
// the walk over them is the same for both.
#include "plan.h"
#include "run_stops.h"

#include <algorithm>

namespace {

// Converts p[0, n) from the state at row by runs. In state 0 a block of
// 16 bytes is stored out whole, and its stops are then taken one by one:
// each goes by its decision, and the rest of the block is stored again
// where the output has got to, so that the plain bytes up to the next stop
// stand right. Where a stop opens a sequence, the bytes go by their
// decisions one at a time until state 0 is back. Rows are filled where
// they are not yet. Reads and stores may pass the end by a block. Returns
// the row at the end.
template <typename Stops>
unsigned convert_runs(ConversionPlan *plan, const Stops &stops_of, const unsigned char *p, std::size_t n, unsigned s,
                      unsigned char **qp)
{
    StepCache *k = &plan->cache;
    const std::size_t row0 = row_of_state(0);
    const unsigned char *const end = p + n;
    std::size_t row = row_of_state(s);
    unsigned char *q = *qp;
    while (p < end) {
        if (row != row0 || static_cast<std::size_t>(end - p) < RUN_BLOCK) {
            step_filling_row(k, *p, q, row);
            ++p;
            continue;
        }
        const unsigned char *const block = p;
        unsigned stops = stops_of.bits(block);
        std::memcpy(q, p, RUN_BLOCK);
        while (stops != 0) {
            const unsigned char *stop = block + __builtin_ctz(stops);
            q += stop - p;  // the plain bytes before it stand already
            p = stop;
            step(k, *p, q, row);  // in state 0, whose row is filled from the start
            ++p;
            stops &= stops - 1;
            if (row != row0)
                break;
            std::memcpy(q, p, RUN_BLOCK);
        }
        if (row == row0) {
            q += block + RUN_BLOCK - p;
            p = block + RUN_BLOCK;
        }
    }
    *qp = q;
    return state_of_row(static_cast<unsigned>(row));
}

}  // namespace

unsigned convert_runs_portable(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                               unsigned char **q)
{
    return convert_runs(plan, PortableStops(plan), p, n, s, q);
}

#if defined(__SSE2__)
unsigned convert_runs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                           unsigned char **q)
{
    return convert_runs(plan, Sse2Stops(plan), p, n, s, q);
}

bool runs_pay_sse2(const ConversionPlan *plan, const unsigned char *p, std::size_t n)
{
    const Sse2Stops stops_of(plan);
    std::size_t stopped = 0, blocks = std::min(n, RUN_PROBE) / RUN_BLOCK;
    for (std::size_t i = 0; i < blocks; ++i)
        stopped += stops_of.bits(p + i * RUN_BLOCK) != 0;
    return 2 * stopped <= blocks && blocks > 0;
}
#endif
