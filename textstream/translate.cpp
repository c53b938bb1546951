// Reading's rules applied to a raw block: a CR is dropped and the byte
// after it copied unexamined, even when that byte starts the next block
// (after_cr carries over); a 0x1A that is not taken that way ends the
// stream. Three forms give the same bytes:
// - plain: byte by byte;
// - SSE2: a window of 128 bytes is copied at once, and the first CR or
//   0x1A in it is dealt with by the rules, the next window starting right
//   after it: most text lines are shorter than a window, so that is one
//   window a line;
// - AVX2: the same windows, 32 bytes a compare.
// The form is the one forms.h chose for ROUTINE_CR_REMOVAL. (Squeezing the CRs out of each 16-byte
//   block by a byte shuffle was measured too: twice the instructions of
//   the windows on text whose lines hold one CR each.)
#include "forms.h"
#include <cstring>
#include "textstream.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__x86_64__) || defined(__i386__)
#define TEXT_HAVE_AVX2 1
#include <immintrin.h>
#endif
#endif

namespace {

// A CR dropped before the byte raw[at] of a block of n, which is
// delivered at buf[w]: a lone CR unless that byte is an LF, or a CR that
// an LF follows (CR CR LF: the line still ends at the LF). Where raw ends
// after that CR, the next block's first byte tells (cr_pair_open).
inline void note_lone_cr(TextSource *s, unsigned long long at)
{
    if (s->lone_crs++ == 0)
        s->first_lone_cr = at;
}

inline void note_cr(TextSource *s, std::size_t at, std::size_t n, std::size_t w)
{
    if (s->cr_marks)
        s->cr_marks[w >> 3] = static_cast<unsigned char>(s->cr_marks[w >> 3] | 1u << (w & 7));
    const unsigned char next = s->raw[at];
    if (next == TEXT_LF)
        return;
    if (next == TEXT_CR && at + 1 == n) {
        s->cr_pair_open = true;
        s->cr_pair_at = s->block_start + w;
    } else if (next == TEXT_CR && s->raw[at + 1] == TEXT_LF) {
        if (s->cr_cr_lfs++ == 0)
            s->first_cr_cr_lf = s->block_start + w;
    } else {
        note_lone_cr(s, s->block_start + w);
    }
}

inline void end_at_sub(TextSource *s, std::size_t r, std::size_t n)
{
    s->ended = s->sub_met = true;
    s->raw_after_sub = n - r - 1;
}

// The rules on raw[r, limit) of a block of n, one byte at a time; a CR
// takes the byte after it along, which may stand at limit. Returns false
// where a 0x1A ended the stream.
bool plain_until(TextSource *s, std::size_t &r, std::size_t limit, std::size_t n, std::size_t &w)
{
    const unsigned char *raw = s->raw;
    while (r < limit) {
        unsigned char c = raw[r];
        if (c == TEXT_SUB) {
            end_at_sub(s, r, n);
            return false;
        }
        if (c == TEXT_CR) {
            if (r + 1 == n) {
                s->after_cr = true;
                ++r;
                return true;
            }
            c = raw[++r];
            note_cr(s, r, n, w);
        }
        s->buf[w++] = c;
        ++r;
    }
    return true;
}

#if defined(__SSE2__)
// After a window copied from raw + r to buf + w whose CRs and 0x1As are
// the bits of low (its first 64 bytes) and high: past the window when it
// holds none, else past the first by the rules. Returns false where a
// 0x1A ended the stream.
inline bool past_window(TextSource *s, unsigned long long low, unsigned long long high, std::size_t &r,
                        std::size_t n, std::size_t &w)
{
    if ((low | high) == 0) {
        r += 128;
        w += 128;
        return true;
    }
    const unsigned k = low ? static_cast<unsigned>(__builtin_ctzll(low)) : 64 + static_cast<unsigned>(__builtin_ctzll(high));
    r += k;
    w += k;
    if (s->raw[r] == TEXT_SUB) {
        end_at_sub(s, r, n);
        return false;
    }
    note_cr(s, r + 1, n, w);
    s->buf[w++] = s->raw[r + 1];
    r += 2;
    return true;
}

// The SSE2 windows, while the byte after a CR is always within raw.
bool windows(TextSource *s, std::size_t &r, std::size_t n, std::size_t &w)
{
    const unsigned char *raw = s->raw;
    unsigned char *buf = s->buf;
    const __m128i cr = _mm_set1_epi8(static_cast<char>(TEXT_CR));
    const __m128i sub = _mm_set1_epi8(static_cast<char>(TEXT_SUB));
    auto specials = [&](const unsigned char *p, unsigned char *q) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(q), v);
        return static_cast<unsigned long long>(static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, sub)))));
    };
    while (r + 128 < n) {
        unsigned long long low = specials(raw + r, buf + w) | specials(raw + r + 16, buf + w + 16) << 16 |
                                 specials(raw + r + 32, buf + w + 32) << 32 |
                                 specials(raw + r + 48, buf + w + 48) << 48;
        unsigned long long high = specials(raw + r + 64, buf + w + 64) | specials(raw + r + 80, buf + w + 80) << 16 |
                                  specials(raw + r + 96, buf + w + 96) << 32 |
                                  specials(raw + r + 112, buf + w + 112) << 48;
        if (!past_window(s, low, high, r, n, w))
            return false;
    }
    return true;
}
#endif

#if defined(TEXT_HAVE_AVX2)
// 32 bytes copied from p to q; bit k set where byte k is a CR or a 0x1A.
__attribute__((target("avx2"))) inline unsigned long long specials32(const unsigned char *p, unsigned char *q)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(q), v);
    const __m256i cr = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(TEXT_CR)));
    const __m256i sub = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(static_cast<char>(TEXT_SUB)));
    return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(cr, sub)));
}

// The same windows by AVX2: 32 bytes a compare.
__attribute__((target("avx2"))) bool windows_avx2(TextSource *s, std::size_t &r, std::size_t n, std::size_t &w)
{
    const unsigned char *raw = s->raw;
    unsigned char *buf = s->buf;
    while (r + 128 < n) {
        unsigned long long low = specials32(raw + r, buf + w) | specials32(raw + r + 32, buf + w + 32) << 32;
        unsigned long long high = specials32(raw + r + 64, buf + w + 64) | specials32(raw + r + 96, buf + w + 96) << 32;
        if (!past_window(s, low, high, r, n, w))
            return false;
    }
    return true;
}
#endif

}  // namespace

std::size_t text_translate(TextSource *s, std::size_t n)
{
    const int form = routine_form[ROUTINE_CR_REMOVAL];
    (void)form;  // a build without SSE2 has the plain form alone
    std::size_t r = 0, w = 0;
    if (s->cr_marks)
        std::memset(s->cr_marks, 0, TEXT_CR_MARKS);
    if (s->cr_pair_open) {  // a CR CR at the end of the last block
        s->cr_pair_open = false;
        if (s->raw[0] != TEXT_LF)
            note_lone_cr(s, s->cr_pair_at);
        else if (s->cr_cr_lfs++ == 0)
            s->first_cr_cr_lf = s->cr_pair_at;
    }
    if (s->after_cr) {
        s->after_cr = false;
        note_cr(s, r, n, w);
        s->buf[w++] = s->raw[r++];
    }
    bool going = true;
#if defined(TEXT_HAVE_AVX2)
    if (form == FORM_AVX2)
        going = windows_avx2(s, r, n, w);
#endif
#if defined(__SSE2__)
    if (form == FORM_SSE2)
        going = windows(s, r, n, w);
#endif
    if (going)
        plain_until(s, r, n, n, w);
    return w;
}
