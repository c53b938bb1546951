// Packing a line's chosen bytes: byte by byte, or 16 bytes a step by
// SSSE3 byte shuffles, in the form of the routine packing. Both
// give the same bytes; the tests force each.
#include "compact_line.h"
#include "forms.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define TXTCLEAN_HAVE_SSSE3 1
#include <immintrin.h>
#endif

namespace {

unsigned char *compact_bytes(const unsigned char *line, std::size_t limit, const Mask *keep, const Mask *kept,
                             unsigned char *q)
{
    for (std::size_t i = 0; i < limit; ++i)
        if (bit_at(keep, i))
            *q++ = bit_at(kept, i) ? line[i] : ' ';
    return q;
}

#if defined(TXTCLEAN_HAVE_SSSE3)
// For each set of 8 bits: the shuffle that packs the bytes of the set
// bits to the front, and how many there are.
struct PackTable {
    unsigned char shuffle[256][8];
    unsigned char count[256];
};

constexpr PackTable make_pack_table()
{
    PackTable t{};
    for (int bits = 0; bits < 256; ++bits) {
        int n = 0;
        for (int k = 0; k < 8; ++k)
            if (bits >> k & 1)
                t.shuffle[bits][n++] = static_cast<unsigned char>(k);
        for (int k = n; k < 8; ++k)
            t.shuffle[bits][k] = 0x80;  // a zero byte, past what is counted
        t.count[bits] = static_cast<unsigned char>(n);
    }
    return t;
}

constexpr PackTable pack_table = make_pack_table();

// 0xFF in each of the 16 bytes whose bit is set in bits.
__attribute__((target("ssse3"))) inline __m128i bytes_of(unsigned bits)
{
    const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(bits)),
                                            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
}

__attribute__((target("ssse3"))) unsigned char *compact_ssse3(const unsigned char *line, std::size_t limit,
                                                              const Mask *keep, const Mask *kept, unsigned char *q)
{
    for (std::size_t i = 0; i < limit; i += 16) {
        const unsigned keep16 = static_cast<unsigned>(keep[i / 64] >> (i % 64)) & 0xFFFF;
        const unsigned kept16 = static_cast<unsigned>(kept[i / 64] >> (i % 64)) & 0xFFFF;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
        const __m128i as_kept = bytes_of(kept16);
        const __m128i text =
            _mm_or_si128(_mm_and_si128(as_kept, v), _mm_andnot_si128(as_kept, _mm_set1_epi8(' ')));
        if (keep16 == 0xFFFF) {  // every byte goes out: as it stands
            _mm_storeu_si128(reinterpret_cast<__m128i *>(q), text);
            q += 16;
            continue;
        }
        const unsigned lo = keep16 & 0xFF, hi = keep16 >> 8;
        const __m128i shuffle = _mm_unpacklo_epi64(
            _mm_loadl_epi64(reinterpret_cast<const __m128i *>(pack_table.shuffle[lo])),
            _mm_add_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(pack_table.shuffle[hi])),
                         _mm_set1_epi8(8)));
        const __m128i packed = _mm_shuffle_epi8(text, shuffle);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q), packed);
        q += pack_table.count[lo];
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q), _mm_srli_si128(packed, 8));
        q += pack_table.count[hi];
    }
    return q;
}
#endif

using Compact = unsigned char *(*)(const unsigned char *, std::size_t, const Mask *, const Mask *, unsigned char *);
constexpr Compact COMPACTS[FORM_COUNT] = {
    compact_bytes,
    nullptr,
#if defined(TXTCLEAN_HAVE_SSSE3)
    compact_ssse3,
#else
    nullptr,
#endif
    nullptr,
};
Routine packing{"txtclean's packing", forms_of(COMPACTS), FORM_PORTABLE, nullptr};
[[maybe_unused]] const int packing_added = add_routine(&packing);

}  // namespace

unsigned char *compact_line(const unsigned char *line, std::size_t limit, const Mask *keep, const Mask *kept,
                            unsigned char *q)
{
    return COMPACTS[packing.form](line, limit, keep, kept, q);
}
