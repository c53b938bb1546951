// Reading's rules applied to a raw block: a CR is dropped and the byte
// after it copied unexamined, even when that byte starts the next block
// (after_cr carries over); a 0x1A that is not taken that way ends the
// stream. Three forms give the same bytes:
// - plain: byte by byte;
// - SSE2: blocks of 64 bytes, the CRs and 0x1As of each found by
//   compares; a block whose CRs each stand before a plain byte is copied
//   out in pieces between them, any other goes byte by byte;
// - AVX2: the same blocks, 32 bytes a compare.
// The form is the one the ceiling chose for cr_removal. (Windows that
// each began right after the last CR were measured before the blocks:
// one window a line, but each waited on the CR the last one found. And
// squeezing the CRs out of each 16-byte block by a byte shuffle: twice
// the instructions of the windows on text whose lines hold one CR each.)
#include "byte_masks.h"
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

inline void note_cr(TextSource *s, const unsigned char *raw, std::size_t at, std::size_t n, std::size_t w)
{
    if (s->cr_marks)
        s->cr_marks[w >> 3] = static_cast<unsigned char>(s->cr_marks[w >> 3] | 1u << (w & 7));
    const unsigned char next = raw[at];
    if (next == TEXT_LF)
        return;
    if (next == TEXT_CR && at + 1 == n) {
        s->cr_pair_open = true;
        s->cr_pair_at = s->block_start + w;
    } else if (next == TEXT_CR && raw[at + 1] == TEXT_LF) {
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
bool plain_until(TextSource *s, const unsigned char *raw, std::size_t &r, std::size_t limit, std::size_t n,
                 unsigned char *buf, std::size_t &w)
{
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
            note_cr(s, raw, r, n, w);
        }
        buf[w++] = c;
        ++r;
    }
    return true;
}

// A block of 64 raw bytes: bit k of cr set where byte k is a CR, of sub
// where it is a 0x1A.
struct BlockMarks {
    unsigned long long cr, sub;
};

// The blocks, while every byte a block's copy reads is within raw: each
// block's marks come from compares alone, none waiting on the one before.
// A block with no 0x1A and no CR right after a CR (the common one: CRs
// each before an LF) is copied out a piece at a time, each piece ending
// before a CR; any other is taken by the rules byte by byte. Returns
// false where a 0x1A ended the stream.
template <typename Marks>
__attribute__((always_inline)) inline bool blocks(TextSource *s, const unsigned char *raw, std::size_t &r_out,
                                                  std::size_t n, unsigned char *buf, std::size_t &w_out)
{
    std::size_t r = r_out, w = w_out;  // in registers: the copies' stores may alias any byte
    bool going = true;
    while (going && r + 128 < n) {
        const BlockMarks marks = Marks::of(raw + r);
        unsigned long long crs = marks.cr;
        // A CR as the last byte takes the next block's first along: as
        // it comes, unless that is a CR or a 0x1A, which must not be
        // taken as one.
        const bool takes_special = (crs >> 63) != 0 && (raw[r + 64] == TEXT_CR || raw[r + 64] == TEXT_SUB);
        if ((marks.sub | (crs & crs >> 1)) != 0 || takes_special) {
            going = plain_until(s, raw, r, r + 64, n, buf, w);
            continue;
        }
        std::size_t from = 0;  // of the block: the piece's first byte
        for (; crs != 0; crs &= crs - 1) {
            const std::size_t cr = static_cast<std::size_t>(__builtin_ctzll(crs));
            Marks::copy(buf + w, raw + r + from);
            w += cr - from;
            note_cr(s, raw, r + cr + 1, n, w);
            from = cr + 1;
        }
        Marks::copy(buf + w, raw + r + from);
        w += 64 - from;
        r += 64;
    }
    r_out = r;
    w_out = w;
    return going;
}

#if defined(__SSE2__)
// The marks by SSE2: 16 bytes a compare.
struct MarksSse2 {
    static BlockMarks of(const unsigned char *p)
    {
        const Sse2Bytes64 b = Sse2Bytes64::load(p);
        return {b.equal(TEXT_CR), b.equal(TEXT_SUB)};
    }
    static void copy(unsigned char *q, const unsigned char *p) { std::memcpy(q, p, 64); }
};

bool blocks_sse2(TextSource *s, const unsigned char *raw, std::size_t &r, std::size_t n, unsigned char *buf,
                 std::size_t &w)
{
    return blocks<MarksSse2>(s, raw, r, n, buf, w);
}
#endif

#if defined(TEXT_HAVE_AVX2)
// The marks by AVX2: 32 bytes a compare.
struct MarksAvx2 {
    __attribute__((target("avx2"))) static BlockMarks of(const unsigned char *p)
    {
        const Avx2Bytes64 b = Avx2Bytes64::load(p);
        return BlockMarks{b.equal(TEXT_CR), b.equal(TEXT_SUB)};
    }
    // 64 bytes in two moves, where a copy the compiler makes takes four.
    __attribute__((target("avx2"))) static void copy(unsigned char *q, const unsigned char *p)
    {
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(q), _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p)));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(q + 32),
                            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32)));
    }
};

__attribute__((target("avx2"))) bool blocks_avx2(TextSource *s, const unsigned char *raw, std::size_t &r,
                                                  std::size_t n, unsigned char *buf, std::size_t &w)
{
    return blocks<MarksAvx2>(s, raw, r, n, buf, w);
}
#endif

// The portable form has no blocks: every byte by the rule.
bool no_blocks(TextSource *, const unsigned char *, std::size_t &, std::size_t, unsigned char *, std::size_t &)
{
    return true;
}

// By form: the 64-byte blocks a form drops CRs from, as far as they go;
// whether the bytes after them are left to the rule.
using Blocks = bool (*)(TextSource *, const unsigned char *, std::size_t &, std::size_t, unsigned char *,
                        std::size_t &);
constexpr Blocks CR_BLOCKS[FORM_COUNT] = {
    no_blocks,
#if defined(__SSE2__)
    blocks_sse2,
#else
    nullptr,
#endif
    nullptr,
#if defined(TEXT_HAVE_AVX2)
    blocks_avx2,
#else
    nullptr,
#endif
};

Routine cr_removal{"CR removal", forms_of(CR_BLOCKS), FORM_PORTABLE, nullptr};
[[maybe_unused]] const int cr_removal_added = add_routine(&cr_removal);

}  // namespace

std::size_t text_translate(TextSource *s, std::size_t n) { return text_translate_block(s, s->raw, n, s->buf); }

std::size_t text_translate_block(TextSource *s, const unsigned char *raw, std::size_t n, unsigned char *buf)
{
    std::size_t r = 0, w = 0;
    if (s->cr_marks)
        std::memset(s->cr_marks, 0, TEXT_CR_MARKS);
    if (s->cr_pair_open) {  // a CR CR at the end of the last block
        s->cr_pair_open = false;
        if (raw[0] != TEXT_LF)
            note_lone_cr(s, s->cr_pair_at);
        else if (s->cr_cr_lfs++ == 0)
            s->first_cr_cr_lf = s->cr_pair_at;
    }
    if (s->after_cr) {
        s->after_cr = false;
        note_cr(s, raw, r, n, w);
        buf[w++] = raw[r++];
    }
    if (CR_BLOCKS[cr_removal.form](s, raw, r, n, buf, w))
        plain_until(s, raw, r, n, n, buf, w);
    return w;
}
