// 64 bytes held for compares in one form's registers, and a mask of the
// bytes a test flags (bit k: byte k): how every kernel that marks bytes
// turns compares into bits. Portable: the bytes themselves, a test a
// byte; SSE2: four registers of 16; AVX2: two of 32. A test of a form
// takes a register and gives a byte whose top bit is set where it holds
// (compares give 0xFF).
#ifndef TEXTSTREAM_BYTE_MASKS_H
#define TEXTSTREAM_BYTE_MASKS_H

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define BYTE_MASKS_AVX2 1
#include <immintrin.h>
#endif

using Mask64 = unsigned long long;

struct PortableBytes64 {
    const unsigned char *p;
    static PortableBytes64 load(const unsigned char *p) { return {p}; }
    template <typename Test> Mask64 mask(Test test) const
    {
        Mask64 m = 0;
        for (std::size_t k = 0; k < 64; ++k)
            m |= static_cast<Mask64>(test(p[k])) << k;
        return m;
    }
    Mask64 equal(unsigned char c) const
    {
        return mask([c](unsigned char b) { return b == c; });
    }
};

#if defined(__SSE2__)
struct Sse2Bytes64 {
    __m128i r[4];
    static Sse2Bytes64 load(const unsigned char *p)
    {
        Sse2Bytes64 b;
        for (int k = 0; k < 4; ++k)
            b.r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
        return b;
    }
    // The top bits of flags, a bit a byte.
    static unsigned bits(__m128i flags) { return static_cast<unsigned>(_mm_movemask_epi8(flags)); }
    template <typename Test> Mask64 mask(Test test) const
    {
        Mask64 m = 0;
        for (int k = 0; k < 4; ++k)
            m |= static_cast<Mask64>(bits(test(r[k]))) << (16 * k);
        return m;
    }
    Mask64 equal(unsigned char c) const
    {
        const __m128i each = _mm_set1_epi8(static_cast<char>(c));
        return mask([each](__m128i v) { return _mm_cmpeq_epi8(v, each); });
    }
    Mask64 high() const
    {
        return mask([](__m128i v) { return v; });
    }
};
#endif

#if defined(BYTE_MASKS_AVX2)
struct Avx2Bytes64 {
    __m256i r[2];
    __attribute__((target("avx2"))) static Avx2Bytes64 load(const unsigned char *p)
    {
        return {{_mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)),
                 _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32))}};
    }
    __attribute__((target("avx2"))) static unsigned bits(__m256i flags)
    {
        return static_cast<unsigned>(_mm256_movemask_epi8(flags));
    }
    template <typename Test> __attribute__((target("avx2"))) Mask64 mask(Test test) const
    {
        return static_cast<Mask64>(bits(test(r[0]))) | static_cast<Mask64>(bits(test(r[1]))) << 32;
    }
    __attribute__((target("avx2"))) Mask64 equal(unsigned char c) const
    {
        const __m256i each = _mm256_set1_epi8(static_cast<char>(c));
        return static_cast<Mask64>(bits(_mm256_cmpeq_epi8(r[0], each))) |
               static_cast<Mask64>(bits(_mm256_cmpeq_epi8(r[1], each))) << 32;
    }
    __attribute__((target("avx2"))) Mask64 high() const
    {
        return static_cast<Mask64>(bits(r[0])) | static_cast<Mask64>(bits(r[1])) << 32;
    }
};
#endif

#endif
