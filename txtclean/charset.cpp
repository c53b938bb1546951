// The input's charset, when TXTCLEANCHARSET names one.
//
// A code page: its letters and digits among the bytes 0x80-0xFF become
// word bytes in classes_in_use, which the token test and the plain
// cleaner read; the marks, made by compares that know the default classes
// only, are put right for those bytes after they are made (their letter
// marks: mark_buffer.cpp), and so is the text the fast cleaner writes
// (unspace_letters).
//
// UTF-8: a line that holds a byte 0x80-0xFF, when it is not cleaned where
// it lies in a marked buffer (clean_utf8_line.cpp gives the same from the
// line's own bytes), is cleaned as a stand-in line with one byte a
// character: 'a' for a letter or digit (with the combining
// marks after it), a space for any other character, 0xFF (an other byte)
// for a byte that is no UTF-8, every ASCII byte as it is. Each kept token
// of the stand-in output stands where its token stood, moved left only by
// the gaps over 250 that add nothing; there the original bytes of its
// characters are written instead, and every other position is a space.
// Where the line's characters other than ASCII are all delimiters, its
// tokens are ASCII alone and the stand-in's output is the line's.
#include "charset.h"
#include "charset_classes.h"
#include "byte_classes.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
ByteClasses classes_in_use = byte_class;

namespace {

struct Charset {
    bool letter[256];            // a code page's word bytes among 0x80-0xFF
    unsigned char letter_rows[16];  // the same by low nibble: bit h for the byte 0x80 + 16 h + low
    // UTF-8: the letters and numbers, and the marks, of the Basic
    // Multilingual Plane as bits, looked up directly; past it, by search.
    unsigned char word_bmp[0x10000 / 8];
    unsigned char mark_bmp[0x10000 / 8];
};

Charset charset;

// Names compared as the environment's are: ASCII case ignored.
bool same_name(const char *a, const char *b)
{
    const char *after = after_ascii_prefix(a, b);
    return after && *after == '\0';
}

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], unsigned cp)
{
    std::size_t lo = 0, hi = N;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (cp < ranges[mid].first)
            hi = mid;
        else if (cp > ranges[mid].last)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

bool bmp_bit(const unsigned char *bits, unsigned cp) { return bits[cp / 8] >> (cp % 8) & 1; }

template <std::size_t N>
void set_bmp_bits(const CodeRange (&ranges)[N], unsigned char *bits)
{
    std::memset(bits, 0, 0x10000 / 8);
    for (const CodeRange &r : ranges)
        for (unsigned cp = r.first; cp <= r.last && cp < 0x10000; ++cp)
            bits[cp / 8] = static_cast<unsigned char>(bits[cp / 8] | 1u << (cp % 8));
}

// The name of a code page as its tables are named, or a Windows page as
// users also write it: windows-1252 for cp1252.
const CodePageLetters *find_code_page(const char *name)
{
    char alias[16];
    for (const CodePageLetters &page : CODE_PAGE_LETTERS) {
        if (same_name(name, page.name))
            return &page;
        if (std::strncmp(page.name, "cp125", 5) == 0 && std::strlen(page.name) == 6) {
            std::memcpy(alias, "windows-", 8);
            std::memcpy(alias + 8, page.name + 2, 5);
            if (same_name(name, alias))
                return &page;
        }
    }
    return nullptr;
}

}  // namespace

bool unicode_word(unsigned cp) { return cp < 0x10000 ? bmp_bit(charset.word_bmp, cp) : in_ranges(UNICODE_WORD, cp); }
bool unicode_mark(unsigned cp) { return cp < 0x10000 ? bmp_bit(charset.mark_bmp, cp) : in_ranges(UNICODE_MARK, cp); }

int choose_charset(const char *name)
{
    charset_in_use = CHARSET_NONE;
    classes_in_use = byte_class;
    if (!name || !*name)
        return CHARSET_NONE;
    if (same_name(name, "utf-8") || same_name(name, "utf8")) {
        set_bmp_bits(UNICODE_WORD, charset.word_bmp);
        set_bmp_bits(UNICODE_MARK, charset.mark_bmp);
        return charset_in_use = CHARSET_UTF8;
    }
    const CodePageLetters *page = find_code_page(name);
    if (!page)
        return CHARSET_UNKNOWN;
    for (int b = 0; b < 256; ++b) {
        charset.letter[b] = b >= 0x80 && (page->letter[(b - 0x80) / 8] >> (b % 8) & 1);
        if (charset.letter[b]) {
            classes_in_use.weight[b] = WORD_BYTE;
            classes_in_use.scan[b] = TOKEN_BYTE;
        }
    }
    for (int low = 0; low < 16; ++low) {
        charset.letter_rows[low] = 0;
        for (int h = 0; h < 8; ++h)
            charset.letter_rows[low] |= static_cast<unsigned char>(charset.letter[0x80 + 16 * h + low] << h);
    }
    return charset_in_use = CHARSET_CODE_PAGE;
}

int charset_in_use = CHARSET_NONE;

bool needs_stand_in(const unsigned char *line, std::size_t n)
{
    if (charset_in_use != CHARSET_UTF8)
        return false;
    unsigned char any = 0;  // the high bits of all, without a branch a byte
    for (std::size_t i = 0; i < n; ++i)
        any |= line[i];
    return any >= 0x80;
}

Mask code_page_letters_bytewise(const unsigned char *p)
{
    Mask letters = 0;
    for (std::size_t k = 0; k < GROUP_BYTES; ++k)
        letters |= static_cast<Mask>(charset.letter[p[k]]) << k;
    return letters;
}

const unsigned char *code_page_letter_rows() { return charset.letter_rows; }

void unspace_letters(const unsigned char *line, std::size_t n, const Mask *letters, unsigned char *text)
{
    for (std::size_t w = 0; w * GROUP_BYTES < n; ++w) {
        for (Mask bits = letters[w]; bits; bits &= bits - 1) {
            const std::size_t i = w * GROUP_BYTES + static_cast<std::size_t>(__builtin_ctzll(bits));
            if (i < n)
                text[i] = line[i];
        }
    }
}

namespace {

// A character other than ASCII: after the character at index, the line's
// characters so far take extra bytes beyond one each.
struct Wide {
    unsigned short index, extra;
};

struct StandIn {
    unsigned char byte[LINE_SPAN + 16];
    unsigned short start[LINE_SPAN + 1];  // where each character starts in the line, and the line's end
    Wide wide[LINE_SPAN];
    std::size_t count, wides;
    bool stands_for_others;  // a byte of a token stands for other bytes: a letter, a digit or no UTF-8
};

StandIn stand_in;

constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// The first byte 0x80-0xFF in p[i, n), or n: eight bytes at a time.
std::size_t end_of_ascii(const unsigned char *p, std::size_t i, std::size_t n)
{
    for (; i + 8 <= n; i += 8) {
        unsigned long long word;
        std::memcpy(&word, p + i, sizeof word);
        const unsigned long long high = word & 0x8080808080808080ull;
        if (high)  // the first high bit, in the order the bytes stand in memory
            return i + static_cast<std::size_t>(little_endian ? __builtin_ctzll(high) : __builtin_clzll(high)) / 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Bit k set: byte k of the 64 at p is a space.
Mask spaces_of(const unsigned char *p)
{
    Mask bits = 0;
#if defined(__SSE2__)
    for (std::size_t k = 0; k < GROUP_BYTES; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        bits |= static_cast<Mask>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')))))
                << k;
    }
#else
    for (std::size_t k = 0; k < GROUP_BYTES; ++k)
        bits |= static_cast<Mask>(p[k] == ' ') << k;
#endif
    return bits;
}

// An ASCII letter or digit, or the stand-in for any other.
bool letter_or_digit(unsigned char b)
{
    const unsigned char lower = static_cast<unsigned char>(b | 0x20);
    return (b >= '0' && b <= '9') || (lower >= 'a' && lower <= 'z');
}

// The stand-in of the UTF-8 line[0, n). Kept in locals while it is made:
// the stores of bytes could otherwise be taken to change the line. Where
// each character starts is kept only for those other than ASCII, as the
// bytes they take beyond one so far (fill_starts gives the rest when the
// line must be written back).
void make_stand_in(const unsigned char *__restrict line, std::size_t n)
{
    unsigned char *__restrict as = stand_in.byte;
    Wide *__restrict wide = stand_in.wide;
    std::size_t count = 0, wides = 0, extra = 0;
    bool others = false;
    for (std::size_t i = 0; i < n;) {
        if (line[i] < 0x80) {  // a run of ASCII: copied, each its own character
            const std::size_t end = end_of_ascii(line, i + 1, n);
            std::memcpy(as + count, line + i, end - i);
            count += end - i;
            i = end;
            continue;
        }
        // Box drawing, blocks and geometric shapes (U+2500-U+25BF), the
        // frames of a screen: delimiters, told by their first two bytes.
        if (line[i] == 0xE2 && i + 2 < n && static_cast<unsigned char>(line[i + 1] - 0x94) <= 2 &&
            (line[i + 2] & 0xC0) == 0x80) {
            extra += 2;
            wide[wides++] = Wide{static_cast<unsigned short>(count), static_cast<unsigned short>(extra)};
            as[count++] = ' ';
            i += 3;
            continue;
        }
        const int len = utf8_length(line + i, n - i);
        if (len == 0) {  // no UTF-8: an other byte
            as[count++] = 0xFF;
            ++i;
            others = true;
            continue;
        }
        const unsigned cp = utf8_code_point(line + i, len);
        // A combining mark belongs to the letter or digit before it.
        if (count > 0 && letter_or_digit(as[count - 1]) && unicode_mark(cp)) {
            extra += static_cast<std::size_t>(len);
            wide[wides++] = Wide{static_cast<unsigned short>(count - 1), static_cast<unsigned short>(extra)};
            others = true;
        } else {
            const bool word = unicode_word(cp);
            extra += static_cast<std::size_t>(len - 1);
            wide[wides++] = Wide{static_cast<unsigned short>(count), static_cast<unsigned short>(extra)};
            as[count++] = word ? 'a' : ' ';
            others = others || word;
        }
        i += static_cast<std::size_t>(len);
    }
    stand_in.count = count;
    stand_in.wides = wides;
    stand_in.stands_for_others = others;
    std::memset(as + count, 0, sizeof stand_in.byte - count);
}

// Where each character of the stand-in starts in its line of n bytes: its
// place, moved on by the bytes the wider characters before it take.
void fill_starts(std::size_t n)
{
    std::size_t extra = 0, w = 0;
    for (std::size_t k = 0; k < stand_in.count; ++k) {
        while (w < stand_in.wides && stand_in.wide[w].index < k)
            extra = stand_in.wide[w++].extra;
        stand_in.start[k] = static_cast<unsigned short>(k + extra);
    }
    stand_in.start[stand_in.count] = static_cast<unsigned short>(n);
}

TextSink cleaned_sink;
unsigned char cleaned[2 * LINE_SPAN + 16];
short source_of[2 * LINE_SPAN];  // the character a kept byte of the output stands for

// For each position of the stand-in's output that holds a kept token's
// byte, the character it stands for: the tokens in order, each moved left
// by the gaps over 250 before it, as the cleaner moves them.
void find_sources(std::size_t out_length)
{
    for (std::size_t o = 0; o < out_length; ++o)
        source_of[o] = -1;
    std::size_t shift = 0, scan = 0, p = 0;
    const std::size_t end = stand_in.count;
    for (;;) {
        while (p < end && byte_class.scan[stand_in.byte[p]] == DELIMITER)
            ++p;
        if (p >= end || stand_in.byte[p] == 0)
            break;
        const std::size_t token = p;
        while (p < end && byte_class.scan[stand_in.byte[p]] == TOKEN_BYTE)
            ++p;
        if (token - scan > static_cast<std::size_t>(RESERVOIR_SPACES))
            shift += token - scan;
        for (std::size_t k = token; k < p; ++k)
            if (k - shift < out_length)
                source_of[k - shift] = static_cast<short>(k);
        scan = p + 1;
        if (p >= end || stand_in.byte[p] == 0)
            break;
        ++p;
    }
}

}  // namespace

void clean_stand_in(const unsigned char *line, std::size_t n, TextSink *out)
{
    make_stand_in(line, n);
    // Where every character other than ASCII is a delimiter, the stand-in's
    // output is the line's: its kept tokens are the line's own bytes.
    if (!stand_in.stands_for_others) {
        clean_read_line(stand_in.byte, stand_in.count, out);
        return;
    }
    fill_starts(n);
    text_sink_mem(&cleaned_sink, cleaned, sizeof cleaned);
    clean_read_line(stand_in.byte, stand_in.count, &cleaned_sink);
    text_flush(&cleaned_sink);
    // The stand-in's line without its CR LF, then the originals written:
    // at most a space a position and each character's bytes once.
    // With no more than 251 characters no gap passes 250: each kept byte
    // stands for the character at its own position.
    const std::size_t length = cleaned_sink.mem_len - 2;
    const bool moved = stand_in.count > static_cast<std::size_t>(RESERVOIR_SPACES) + 1;
    if (moved)
        find_sources(length);
    const unsigned short *start = stand_in.start;
    unsigned char *q = text_reserve(out, length + n + STAND_IN_READ + TEXT_PUT_MAX);  // runs stored 16 at once
    if (!moved) {
        // Runs of spaces, and runs of kept bytes, found from a bit a
        // position: the characters of a kept run stand one after the
        // other in the line. A run of up to 16 bytes is stored 16 at once.
        Mask space[LINE_SPAN / 64 + 2] = {};
        for (std::size_t o = 0; o < length; o += GROUP_BYTES)
            space[o / 64] = spaces_of(cleaned + o);
        static const unsigned char spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                 ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
        for (std::size_t o = 0; o < length;) {
            const bool is_space = space[o / 64] >> (o % 64) & 1;
            std::size_t end = o;
            for (std::size_t w = o / 64;; ++w) {
                Mask change = (is_space ? ~space[w] : space[w]) & (w == o / 64 ? ~Mask{0} << (o % 64) : ~Mask{0});
                if (change) {
                    end = std::min(length, w * 64 + static_cast<std::size_t>(__builtin_ctzll(change)));
                    break;
                }
                if ((w + 1) * 64 >= length) {
                    end = length;
                    break;
                }
            }
            const std::size_t bytes = is_space ? end - o : static_cast<std::size_t>(start[end] - start[o]);
            const unsigned char *from = is_space ? spaces : line + start[o];
            if (bytes <= 16)
                std::memcpy(q, from, 16);
            else if (is_space)
                std::memset(q, ' ', bytes);
            else
                std::memcpy(q, from, bytes);
            q += bytes;
            o = end;
        }
    } else {
        for (std::size_t o = 0; o < length; ++o) {
            const short k = source_of[o];
            if (cleaned[o] == ' ' || k < 0) {
                *q++ = ' ';
                continue;
            }
            const std::size_t bytes = static_cast<std::size_t>(start[k + 1] - start[k]);
            std::memcpy(q, line + start[k], bytes);
            q += bytes;
        }
    }
    text_commit(out, text_put(q, TEXT_LF));
}

std::size_t utf8_piece_end(const unsigned char *line, std::size_t n)
{
    // A lead byte within the last 3 whose character would run past n, with
    // continuation bytes only after it.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = line[n - back];
        if ((c & 0xC0) == 0x80)
            continue;
        return static_cast<std::size_t>(utf8_lead_length(c)) > back ? n - back : n;
    }
    return n;
}
