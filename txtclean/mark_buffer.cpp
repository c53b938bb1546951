// Marking a whole input buffer: 64 bytes at a time, byte by byte, by
// 16-byte SSE2 compares or by 32-byte AVX2 compares, in the form of the
// routine marking. All give the same marks; the tests force each.
#include "buffer_marks.h"
#include "charset.h"

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define TXTCLEAN_HAVE_AVX2 1
#include <immintrin.h>
#endif

// Portable, SSE2 (the groups' compares, mark_group.h) and AVX2 (the
// buffer's, here), where built.
Routine marking{"txtclean's marks",
                1u << FORM_PORTABLE
#if defined(__SSE2__)
                    | 1u << FORM_SSE2
#endif
#if defined(TXTCLEAN_HAVE_AVX2)
                    | 1u << FORM_AVX2
#endif
                ,
                FORM_PORTABLE, nullptr};

namespace {

[[maybe_unused]] const int marking_added = add_routine(&marking);

#if defined(TXTCLEAN_HAVE_AVX2)
// 0xFF in each byte of v that lies in [lo, hi].
__attribute__((target("avx2"))) inline __m256i in_range32(__m256i v, char lo, char hi)
{
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(lo));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(static_cast<char>(hi - lo))), t);
}

// The tests of 32 bytes, as mark_group.h's are of 16: delimiters (the
// space and 0x80 to 0xFD, as signed bytes below -2), word bytes; a code
// page's set (its letters, or the bytes it makes delimiters: a byte
// shuffle finds each low nibble's row, bit h for the high nibble 8 + h,
// another the high nibble's bit in it; only bytes 0x80-0xFF count); the
// UTF-8 continuation bytes (bit 6 clear) and a frame's second bytes.
struct Delimiters32 {
    __attribute__((target("avx2"))) __m256i operator()(__m256i v) const
    {
        return _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), _mm256_cmpgt_epi8(_mm256_set1_epi8(-2), v));
    }
};
struct WordBytes32 {
    __attribute__((target("avx2"))) __m256i operator()(__m256i v) const
    {
        const __m256i letter = in_range32(_mm256_or_si256(v, _mm256_set1_epi8(0x20)), 'a', 'z');
        return _mm256_or_si256(_mm256_or_si256(letter, in_range32(v, '0', '9')),
                               _mm256_or_si256(in_range32(v, '(', ')'), _mm256_cmpeq_epi8(v, _mm256_set1_epi8('-'))));
    }
};
struct InCodePageSet32 {
    __m256i rows;
    __attribute__((target("avx2"))) __m256i operator()(__m256i v) const
    {
        const __m256i low = _mm256_and_si256(v, _mm256_set1_epi8(0x0F));
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), _mm256_set1_epi8(0x07));
        const __m256i bit = _mm256_shuffle_epi8(_mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                                                 2, 4, 8, 16, 32, 64, -128, 0, 0, 0, 0, 0, 0, 0, 0),
                                                high);
        const __m256i in_row = _mm256_and_si256(_mm256_shuffle_epi8(rows, low), bit);
        return _mm256_andnot_si256(_mm256_cmpeq_epi8(in_row, _mm256_setzero_si256()),
                                   _mm256_cmpgt_epi8(_mm256_setzero_si256(), v));
    }
};
struct BitSixSet32 {
    __attribute__((target("avx2"))) __m256i operator()(__m256i v) const { return _mm256_slli_epi16(v, 1); }
};
struct FrameSecond32 {
    __attribute__((target("avx2"))) __m256i operator()(__m256i v) const
    {
        return in_range32(v, static_cast<char>(FRAME_SECOND_FIRST), static_cast<char>(FRAME_SECOND_LAST));
    }
};

__attribute__((target("avx2"))) inline GroupMarks mark64(const Avx2Bytes64 &b)
{
    return {b.mask(Delimiters32{}), b.mask(WordBytes32{}), b.equal(0), b.equal(TEXT_LF)};
}

__attribute__((target("avx2"))) inline __m256i rows_of(const unsigned char *rows16)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i *>(rows16)));
}

__attribute__((target("avx2"))) Mask code_page_bytes_avx2(const unsigned char *p, const unsigned char *rows16)
{
    return Avx2Bytes64::load(p).mask(InCodePageSet32{rows_of(rows16)});
}

__attribute__((target("avx2"))) inline Utf8GroupMarks mark_utf8_64(const Avx2Bytes64 &b)
{
    const Mask high = b.high();
    return {high, high & ~b.mask(BitSixSet32{}), b.equal(FRAME_LEAD), b.mask(FrameSecond32{})};
}

// With a code page chosen (KIND), its letters and digits are taken out of
// the delimiters and into the word bytes in the same pass; with UTF-8,
// the UTF-8 marks are made in it too.
template <int KIND>
__attribute__((target("avx2"))) void mark_groups_avx2(const unsigned char *p, std::size_t groups, BufferMarks *b)
{
    const bool code_page = KIND == CHARSET_CODE_PAGE;
    const __m256i rows = code_page ? rows_of(code_page_letter_rows()) : _mm256_setzero_si256();
    const bool any_spaced = code_page && code_page_spaces_any();
    const __m256i spaced_rows = any_spaced ? rows_of(code_page_spaced_rows()) : _mm256_setzero_si256();
    for (std::size_t w = 0; w < groups; ++w) {
        const Avx2Bytes64 bytes = Avx2Bytes64::load(p + w * GROUP_BYTES);
        GroupMarks g = mark64(bytes);
        if (KIND == CHARSET_CODE_PAGE) {
            const Mask letters = bytes.mask(InCodePageSet32{rows});
            const Mask spaced = any_spaced ? bytes.mask(InCodePageSet32{spaced_rows}) : 0;
            g.delimiter = (g.delimiter & ~letters) | spaced;
            g.word |= letters;
            b->letter[w] = letters;
            b->spaced[w] = spaced;
        }
        if (KIND == CHARSET_UTF8) {
            const Utf8GroupMarks u = mark_utf8_64(bytes);
            b->high[w] = u.high;
            b->cont[w] = u.cont;
            b->e2[w] = u.e2;
            b->frame_second[w] = u.frame_second;
        }
        b->delimiter[w] = g.delimiter;
        b->word[w] = g.word;
        b->nul[w] = g.nul;
        b->lf[w] = g.lf;
    }
}

// Writes the 32 bytes at p to text, those whose bit is set in marks as
// spaces: the bits spread to their bytes by a byte shuffle.
__attribute__((target("avx2"))) inline void write_spaced32(const unsigned char *p, unsigned marks, unsigned char *text)
{
    const __m256i spread = _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(marks)),
                                               _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                                                2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i select = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    const __m256i marked = _mm256_cmpeq_epi8(_mm256_and_si256(spread, select), select);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(text),
                        _mm256_blendv_epi8(v, _mm256_set1_epi8(' '), marked));
}

__attribute__((target("avx2"))) void write_delimiters_spaced_avx2(const unsigned char *p, std::size_t at,
                                                                    std::size_t n, const BufferMarks *b,
                                                                    unsigned char *text)
{
    for (std::size_t k = 0; k < n; k += 64) {
        const Mask d = marks_from(b->delimiter, at + k);
        write_spaced32(p + at + k, static_cast<unsigned>(d), text + k);
        write_spaced32(p + at + k + 32, static_cast<unsigned>(d >> 32), text + k + 32);
    }
}
#endif

// By 16-byte compares (FORM: SSE2) or byte by byte.
template <int FORM>
void mark_groups(const unsigned char *p, std::size_t groups, bool utf8, BufferMarks *b)
{
    for (std::size_t w = 0; w < groups; ++w) {
        const GroupMarks g = mark_bytes<false, true>(p + w * GROUP_BYTES, nullptr, FORM);
        b->delimiter[w] = g.delimiter;
        b->word[w] = g.word;
        b->nul[w] = g.nul;
        b->lf[w] = g.lf;
        if (utf8) {
            const Utf8GroupMarks u = mark_utf8_bytes(p + w * GROUP_BYTES, FORM);
            b->high[w] = u.high;
            b->cont[w] = u.cont;
            b->e2[w] = u.e2;
            b->frame_second[w] = u.frame_second;
        }
    }
}

// With UTF-8: the frames (0xE2, 0x94-0x96 and a continuation byte) found
// across the words, their bytes made delimiters, and the bytes 0x80-0xFF
// taken out of the others; each character's first byte (every byte but
// the continuation bytes a frame claims), and the first bytes of the
// characters read one by one (those not ASCII and no frame). A line never
// splits a character, so the buffer's frames are its lines' frames.
void mark_utf8_characters(std::size_t groups, BufferMarks *b)
{
    Mask frame_before = 0;
    for (std::size_t w = 0; w < groups; ++w) {
        const Mask frame = b->e2[w] & (b->frame_second[w] >> 1 | b->frame_second[w + 1] << 63) &
                           (b->cont[w] >> 2 | b->cont[w + 1] << 62);
        const Mask tail = frame << 1 | frame << 2 | frame_before >> 63 | frame_before >> 62;
        frame_before = frame;
        b->delimiter[w] = (b->delimiter[w] & ~b->high[w]) | frame | tail;
        b->start[w] = ~(b->cont[w] & tail);
        b->other[w] = b->high[w] & ~b->cont[w] & ~frame;
    }
}

}  // namespace

Mask code_page_letters(const unsigned char *p)
{
#if defined(TXTCLEAN_HAVE_AVX2)
    if (marking.form == FORM_AVX2)
        return code_page_bytes_avx2(p, code_page_letter_rows());
#endif
    return code_page_letters_bytewise(p);
}

Mask code_page_spaced(const unsigned char *p)
{
    if (!code_page_spaces_any())
        return 0;
#if defined(TXTCLEAN_HAVE_AVX2)
    if (marking.form == FORM_AVX2)
        return code_page_bytes_avx2(p, code_page_spaced_rows());
#endif
    return code_page_spaced_bytewise(p);
}

void write_delimiters_spaced(const unsigned char *p, std::size_t at, std::size_t n, const BufferMarks *b,
                             unsigned char *text)
{
    const int form = marking.form;
#if defined(TXTCLEAN_HAVE_AVX2)
    if (form == FORM_AVX2) {
        write_delimiters_spaced_avx2(p, at, n, b, text);
        return;
    }
#endif
    write_spaced(p + at, n, text, form);
    Mask letters[BUFFER_SIZE / GROUP_BYTES] = {}, spaced[BUFFER_SIZE / GROUP_BYTES] = {}, any = 0;
    for (std::size_t w = 0; w * GROUP_BYTES < n; ++w) {
        any |= letters[w] = marks_from(b->letter, at + w * GROUP_BYTES);
        any |= spaced[w] = marks_from(b->spaced, at + w * GROUP_BYTES);
    }
    if (any)
        put_right_spaced(p + at, n, letters, spaced, text);
}

void mark_buffer(const unsigned char *p, std::size_t n, BufferMarks *b)
{
    const int form = marking.form;
    const std::size_t groups = (n + GROUP_BYTES - 1) / GROUP_BYTES;
    const int kind = chosen_charset();
    const bool code_page = kind == CHARSET_CODE_PAGE;
    const bool utf8 = kind == CHARSET_UTF8;
#if defined(TXTCLEAN_HAVE_AVX2)
    if (form == FORM_AVX2) {
        if (code_page)
            mark_groups_avx2<CHARSET_CODE_PAGE>(p, groups, b);
        else if (utf8)
            mark_groups_avx2<CHARSET_UTF8>(p, groups, b);
        else
            mark_groups_avx2<CHARSET_NONE>(p, groups, b);
    } else
#endif
    if (form >= FORM_SSE2)
        mark_groups<FORM_SSE2>(p, groups, utf8, b);
    else
        mark_groups<FORM_PORTABLE>(p, groups, utf8, b);
    for (std::size_t w = 0; code_page && form != FORM_AVX2 && w < groups; ++w) {
        const Mask letters = code_page_letters(p + w * GROUP_BYTES);
        const Mask spaced = code_page_spaced(p + w * GROUP_BYTES);
        b->delimiter[w] = (b->delimiter[w] & ~letters) | spaced;
        b->word[w] |= letters;
        b->letter[w] = letters;
        b->spaced[w] = spaced;
    }
    for (std::size_t w = groups; w < groups + MARKS_AFTER; ++w) {
        b->delimiter[w] = b->word[w] = b->nul[w] = b->lf[w] = b->letter[w] = b->spaced[w] = 0;
        b->high[w] = b->cont[w] = b->e2[w] = b->frame_second[w] = b->start[w] = b->other[w] = 0;
    }
    if (kind == CHARSET_UTF8)
        mark_utf8_characters(groups, b);
}
