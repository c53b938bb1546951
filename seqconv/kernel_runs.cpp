// The run kernels: in state 0, runs of plain bytes are copied a block at
// a time and only the stops go by their decisions (plan.h, 6). The stops
// of a block of 16 are found by the run_stop table (portable) or by SSE2
// compares, those of 64 (the wide runs) by SSE2; the walk over them is
// the same for all.
#include "forms.h"
#include "plan.h"
#include "run_stops.h"

#include <algorithm>

namespace {

// The bytes [p, to) stored at q, 16 at a time: up to 15 bytes past to are
// read and stored too.
inline void copy_by_sixteen(unsigned char *q, const unsigned char *p, const unsigned char *to)
{
    for (; p < to; p += RUN_BLOCK, q += RUN_BLOCK)
        std::memcpy(q, p, RUN_BLOCK);
}

// The stops of the WIDTH bytes at p, a bit each.
template <std::size_t WIDTH, typename Stops> Mask64 stops_in(const Stops &stops_of, const unsigned char *p)
{
    if constexpr (WIDTH == RUN_BLOCK)
        return stops_of.bits(p);
    else
        return stops_of.bits64(p);
}

// Converts p[0, n) from the state at row by runs of blocks of WIDTH
// bytes: 16 (the runs), or 64 for text whose stops are too dense for
// those (the wide runs: UTF-8, where each character other than ASCII
// opens a sequence). In state 0 a block is stored out whole, and its
// stops are then taken one by one: each goes by its decision, a sequence
// it opens by one decision a byte until state 0 is back, and the rest of
// the block is stored again where the output has got to, so that the
// plain bytes up to the next stop stand right; the block's stops after
// it are walked on, none looked for again. Rows are filled where they are
// not yet. Reads and stores may pass the end by 15 bytes: near the end of
// the input the rest of a block is stored 16 bytes at a time. Returns the
// row at the end.
template <std::size_t WIDTH, typename Stops>
unsigned convert_runs(ConversionPlan *plan, const Stops &stops_of, const unsigned char *p, std::size_t n, unsigned s,
                      unsigned char **qp)
{
    StepCache *k = &plan->cache;
    const std::size_t row0 = row_of_state(0);
    const unsigned char *const end = p + n;
    std::size_t row = row_of_state(s);
    unsigned char *q = *qp;
    while (p < end) {
        if (row != row0 || static_cast<std::size_t>(end - p) < WIDTH) {
            step_filling_row(k, *p, q, row);
            ++p;
            continue;
        }
        const unsigned char *const block = p, *const block_end = p + WIDTH;
        Mask64 stops = stops_in<WIDTH>(stops_of, block);
        std::memcpy(q, p, WIDTH);
        while (stops != 0) {
            const unsigned char *stop = block + __builtin_ctzll(stops);
            q += stop - p;  // the plain bytes before it stand already
            p = stop;
            step(k, *p, q, row);  // in state 0, whose row is filled from the start
            for (++p; row != row0 && p < end; ++p)
                step_filling_row(k, *p, q, row);
            if (p >= block_end)
                break;  // the sequence ran to the block's end or past it (or to the input's)
            stops &= ~0ull << (p - block);
            if (static_cast<std::size_t>(end - p) >= WIDTH)
                std::memcpy(q, p, WIDTH);
            else
                copy_by_sixteen(q, p, block_end);
        }
        if (row == row0 && p < block_end) {
            q += block_end - p;
            p = block_end;
        }
    }
    *qp = q;
    return state_of_row(static_cast<unsigned>(row));
}

}  // namespace

unsigned convert_runs_portable(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                               unsigned char **q)
{
    return convert_runs<RUN_BLOCK>(plan, PortableStops(plan), p, n, s, q);
}

#if defined(__SSE2__)
unsigned convert_runs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                           unsigned char **q)
{
    return convert_runs<RUN_BLOCK>(plan, Sse2Stops(plan), p, n, s, q);
}

unsigned convert_wide_runs_sse2(ConversionPlan *plan, const unsigned char *p, std::size_t n, unsigned s,
                                unsigned char **q)
{
    return convert_runs<WIDE_RUN_BLOCK>(plan, Sse2Stops(plan), p, n, s, q);
}

int runs_that_pay_sse2(const ConversionPlan *plan, const unsigned char *p, std::size_t n)
{
    const Sse2Stops stops_of(plan);
    const std::size_t blocks = std::min(n, RUN_PROBE) / WIDE_RUN_BLOCK;
    std::size_t stopped = 0, stops = 0;  // blocks of 16 that hold a stop, and stops
    for (std::size_t i = 0; i < blocks; ++i) {
        const Mask64 m = stops_of.bits64(p + i * WIDE_RUN_BLOCK);
        stops += count_ones(m);
        for (int quarter = 0; quarter < 4; ++quarter)
            stopped += (m >> (16 * quarter) & 0xFFFF) != 0;
    }
    if (blocks == 0)
        return RUNS_NONE;
    if (2 * stopped <= 4 * blocks)
        return RUNS_OF_16;
    return stops * WIDE_RUNS_STOPS_IN <= blocks * WIDE_RUN_BLOCK ? RUNS_OF_64 : RUNS_NONE;
}
#endif
