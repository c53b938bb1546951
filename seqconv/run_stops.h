// Where a block of 16 input bytes stops a run in state 0 (a byte that
// does not go out as it came there): by the run_stop table, or by SSE2
// compares against the high bytes and the few low stops. For the kernels
// that copy plain blocks whole.
#ifndef SEQCONV_RUN_STOPS_H
#define SEQCONV_RUN_STOPS_H

#include "byte_masks.h"
#include "plan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit k set: byte k of the 16 at p stops a run.
struct PortableStops {
    const bool *run_stop;
    explicit PortableStops(const ConversionPlan *plan) : run_stop(plan->run_stop) {}
    unsigned bits(const unsigned char *p) const
    {
        unsigned b = 0;
        for (std::size_t k = 0; k < RUN_BLOCK; ++k)
            b |= static_cast<unsigned>(run_stop[p[k]]) << k;
        return b;
    }
};

#if defined(__SSE2__)
// The high bytes, and the stops below 0x80 each in every byte of a vector.
// Kept in locals: the stores of the output may alias any byte in memory,
// so a table read through a pointer would be read again after every one.
struct Sse2Stops {
    __m128i low[RUN_STOPS_MAX];
    explicit Sse2Stops(const ConversionPlan *plan)
    {
        for (int k = 0; k < RUN_STOPS_MAX; ++k)
            low[k] = _mm_set1_epi8(static_cast<char>(plan->low_stops[k]));
    }
    // The sign bit of each byte of v that stops a run.
    __m128i flags(__m128i v) const
    {
        __m128i stops = v;  // the sign bit marks the high bytes
        for (int k = 0; k < RUN_STOPS_MAX; ++k)
            stops = _mm_or_si128(stops, _mm_cmpeq_epi8(v, low[k]));
        return stops;
    }
    unsigned bits(const unsigned char *p) const
    {
        return Sse2Bytes64::bits(flags(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p))));
    }
    // Bit k set: byte k of the 64 at p stops a run.
    Mask64 bits64(const unsigned char *p) const
    {
        return Sse2Bytes64::load(p).mask([this](__m128i v) { return flags(v); });
    }
};

// For the kernels of tables with no sequences: the whole blocks of 16 in
// [p, end) whose bytes all go out as they came copied out whole, each
// other one given to convert_block(block, q), which returns the new end
// of the output. Returns where the whole blocks end.
template <typename ConvertBlock>
inline const unsigned char *copy_plain_blocks(const Sse2Stops &stops, const unsigned char *p,
                                              const unsigned char *end, unsigned char *&q,
                                              ConvertBlock convert_block)
{
    for (; end - p >= static_cast<std::ptrdiff_t>(RUN_BLOCK); p += RUN_BLOCK) {
        if (stops.bits(p) == 0) {
            std::memcpy(q, p, RUN_BLOCK);
            q += RUN_BLOCK;
            continue;
        }
        q = convert_block(p, q);
    }
    return p;
}
#endif

#endif
