// Marking 64 bytes of a line at once, for the line cleaner by masks: a
// bit per byte for delimiters, word bytes and NULs.
#ifndef TXTCLEAN_MARK_GROUP_H
#define TXTCLEAN_MARK_GROUP_H

#include "byte_classes.h"
#include "byte_masks.h"
#include "unicode_classes.h"
#include "forms.h"
#include "textstream.h"

#include <cstddef>

// txtclean's marks 64 bytes at a time (mark_buffer.cpp).
extern Routine marking;
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Mask = Mask64;  // bit k: byte k of 64
constexpr std::size_t GROUP_BYTES = 64;

// Bit i of the mask words m.
inline bool bit_at(const Mask *m, std::size_t i) { return m[i / 64] >> (i % 64) & 1; }

struct GroupMarks {
    Mask delimiter, word, nul, lf;  // bit k: byte k of the group is one (lf only where asked)
};

#if defined(__SSE2__)
// 0xFF in each byte of v that lies in [lo, hi].
inline __m128i in_range(__m128i v, char lo, char hi)
{
    __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    __m128i width = _mm_set1_epi8(static_cast<char>(hi - lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, width), t);
}

// 0xFF for each word byte of v: an ASCII letter or digit, '-', '(' or ')'.
// The same set as byte_class.weight's WORD_BYTE; a test holds them equal.
inline __m128i word_bytes(__m128i v)
{
    __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    __m128i digit = in_range(v, '0', '9');
    __m128i paren = in_range(v, '(', ')');
    __m128i minus = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
    return _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(paren, minus));
}

// 0xFF for each delimiter of v: the space and 0x80 to 0xFD, which as
// signed bytes are -128 to -3. The same set as delimiter_set.
inline __m128i delimiters(__m128i v)
{
    return _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmplt_epi8(v, _mm_set1_epi8(-2)));
}
#endif

// Marks the 64 bytes at p; with WRITE, writes them to text, each
// delimiter as a space; with LINE_FEEDS, marks the LFs too. Byte by byte,
// or (below) 16 bytes a compare.
template <bool WRITE, bool LINE_FEEDS>
inline GroupMarks mark_bytes_portable(const unsigned char *p, unsigned char *text)
{
    GroupMarks g{0, 0, 0, 0};
    for (std::size_t k = 0; k < GROUP_BYTES; ++k) {
        const unsigned char c = p[k];
        const bool d = byte_class.scan[c] == DELIMITER;
        if (WRITE)
            text[k] = d ? ' ' : c;
        g.delimiter |= static_cast<Mask>(d) << k;
        g.word |= static_cast<Mask>(byte_class.weight[c] == WORD_BYTE) << k;
        g.nul |= static_cast<Mask>(c == 0) << k;
        if (LINE_FEEDS)
            g.lf |= static_cast<Mask>(c == TEXT_LF) << k;
    }
    return g;
}

#if defined(__SSE2__)
template <bool WRITE, bool LINE_FEEDS>
inline GroupMarks mark_bytes_sse2(const unsigned char *p, unsigned char *text)
{
    const Sse2Bytes64 b = Sse2Bytes64::load(p);
    if (WRITE) {
        const __m128i space = _mm_set1_epi8(' ');
        for (int k = 0; k < 4; ++k) {
            const __m128i d = delimiters(b.r[k]);
            const __m128i mapped = _mm_or_si128(_mm_and_si128(d, space), _mm_andnot_si128(d, b.r[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(text + 16 * k), mapped);
        }
    }
    return {b.mask(delimiters), b.mask(word_bytes), b.equal(0), LINE_FEEDS ? b.equal(TEXT_LF) : 0};
}
#endif

// In the marks' form (marking.form, read once by the caller): SSE2 for it
// and AVX2, else byte by byte.
template <bool WRITE, bool LINE_FEEDS>
inline GroupMarks mark_bytes(const unsigned char *p, unsigned char *text, int form)
{
#if defined(__SSE2__)
    if (form >= FORM_SSE2)
        return mark_bytes_sse2<WRITE, LINE_FEEDS>(p, text);
#endif
    (void)form;
    return mark_bytes_portable<WRITE, LINE_FEEDS>(p, text);
}

// The UTF-8 marks of 64 bytes: bit k set where byte k is 0x80-0xFF, a
// continuation byte 0x80-0xBF, a frame's lead byte, or a byte that may
// follow it as a frame's second (FRAME_SECOND_FIRST to FRAME_SECOND_LAST).
struct Utf8GroupMarks {
    Mask high, cont, e2, frame_second;
};

inline Utf8GroupMarks mark_utf8_bytes(const unsigned char *p, int form)
{
    Utf8GroupMarks g{0, 0, 0, 0};
#if defined(__SSE2__)
    if (form >= FORM_SSE2) {
        const Sse2Bytes64 b = Sse2Bytes64::load(p);
        g.high = b.high();
        g.cont = g.high & ~b.mask([](__m128i v) { return _mm_slli_epi16(v, 1); });  // bit 6 of each byte clear
        g.e2 = b.equal(FRAME_LEAD);
        g.frame_second = b.mask([](__m128i v) {
            return in_range(v, static_cast<char>(FRAME_SECOND_FIRST), static_cast<char>(FRAME_SECOND_LAST));
        });
        return g;
    }
#endif
    (void)form;
    for (std::size_t k = 0; k < GROUP_BYTES; ++k) {
        const unsigned char c = p[k];
        g.high |= static_cast<Mask>(c >= 0x80) << k;
        g.cont |= static_cast<Mask>((c & 0xC0) == 0x80) << k;
        g.e2 |= static_cast<Mask>(c == FRAME_LEAD) << k;
        g.frame_second |= static_cast<Mask>(c >= FRAME_SECOND_FIRST && c <= FRAME_SECOND_LAST) << k;
    }
    return g;
}

// Marks the 64 bytes at line and writes them to text, each delimiter as a
// space.
inline GroupMarks mark_group(const unsigned char *line, unsigned char *text, int form)
{
    return mark_bytes<true, false>(line, text, form);
}

// Writes line[0, n) to text, each delimiter as a space, 16 bytes at a
// time: up to 15 bytes past n are read and written.
inline void write_spaced(const unsigned char *line, std::size_t n, unsigned char *text, int form)
{
#if defined(__SSE2__)
    if (form >= FORM_SSE2) {
        for (std::size_t k = 0; k < n; k += 16) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + k));
            __m128i d = delimiters(v);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(text + k),
                             _mm_or_si128(_mm_and_si128(d, _mm_set1_epi8(' ')), _mm_andnot_si128(d, v)));
        }
        return;
    }
#endif
    (void)form;
    for (std::size_t k = 0; k < n; ++k)
        text[k] = byte_class.scan[line[k]] == DELIMITER ? ' ' : line[k];
}

#endif
