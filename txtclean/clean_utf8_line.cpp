// The UTF-8 line cleaner by masks: what a line's stand-in gives
// (clean_stand_in, one byte a character), made from bits over the line's
// own bytes, with no stand-in.
//
// How it works:
// 1. The buffer's marks give the ASCII classes, each character's first
//    byte and the frame characters (unicode_classes.h: a lead byte, a
//    second byte in a range, a continuation byte), all of whose bytes are
//    delimiters (mark_buffer.cpp). Every other character that is not
//    ASCII is read on its own (a two-byte letter told by one look-up in
//    the two-byte rows, any other decoded and classed by the plane's
//    table): a letter or digit puts its bytes among the word bytes and its
//    first byte among the counted letters; a combining mark that joins
//    the character before it is part of it; anything else is a
//    delimiter. A byte that is no UTF-8 is an other byte and a character
//    of its own. A character that takes other than one column (a wide
//    one, a zero-width one, a spacing mark) hands the line back to the
//    stand-in, which blanks it as its columns.
// 2. Each character has one start bit: a token's length is its start
//    bits, its word count its ASCII word bytes and its letters. A token of
//    word bytes only is kept, as in the byte cleaner; the others are
//    tested by classify_counts, as the stand-in's token would be.
// 3. The output: every kept token's bytes, and a space for each other
//    character (a delimiter or a blanked token's character) up to the
//    last token's end, packed from the line by a bit a byte
//    (compact_line); then one space after the last token, or, where the
//    last token holds the line's LF and is kept, nothing after the bytes
//    before the LF.
// A piece ends before its 255th character. One of more than 250
// characters that may have a gap over 250 (which moves the columns) is
// handed back.
#include "buffer_marks.h"
#include "charset.h"
#include "compact_line.h"
#include "forms.h"
#include "unicode_classes.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t WORDS = UTF8_PIECE_BYTES / GROUP_BYTES;  // the most a piece's masks take
constexpr std::size_t LINE_TOO_ODD = ~std::size_t{0};

// A bit per byte of the line, and a zero word after its last.
struct CharMarks {
    Mask start[WORDS + 1];      // each character's first byte (a mark after a letter or digit is part of it)
    Mask word[WORDS + 1];       // ASCII word bytes, and every byte of a letter or digit and its marks
    Mask token[WORDS + 1];      // not a delimiter, before the line's end for the token search
    Mask mixed[WORDS + 1];      // token bytes not word bytes: their tokens are tested
    Mask kept[WORDS + 1];       // the token bytes, until a tested token is blanked
};

// The bits of [s, e) that fall in word w.
inline Mask span_bits(std::size_t w, std::size_t s, std::size_t e)
{
    const std::size_t lo = s > w * 64 ? s : w * 64, hi = e < w * 64 + 64 ? e : w * 64 + 64;
    return lo >= hi ? 0 : (~Mask{0} >> (64 - (hi - lo))) << (lo - w * 64);
}

// The bits of [0, e) that fall in word w.
inline Mask bits_below(std::size_t w, std::size_t e)
{
    return e >= w * 64 + 64 ? ~Mask{0} : e <= w * 64 ? 0 : (Mask{1} << (e - w * 64)) - 1;
}

// Sets the bits of [s, e), a character of up to 4 bytes.
inline void set_bits(Mask *m, std::size_t s, std::size_t e)
{
    for (std::size_t i = s; i < e; ++i)
        m[i / 64] |= Mask{1} << (i % 64);
}

// How many bits of m are set in [s, e).
inline std::size_t count_bits(const Mask *m, std::size_t s, std::size_t e)
{
    std::size_t count = 0;
    for (std::size_t w = s / 64; w * 64 < e; ++w)
        count += static_cast<std::size_t>(count_ones(m[w] & span_bits(w, s, e)));
    return count;
}

// The first set bit of m's first W words at or after i, or W * 64.
template <std::size_t W>
inline std::size_t next_one(const Mask *m, std::size_t i)
{
    for (std::size_t w = i / 64; w < W; ++w) {
        const Mask rest = w == i / 64 ? m[w] & ~Mask{0} << (i % 64) : m[w];
        if (rest)
            return w * 64 + static_cast<std::size_t>(__builtin_ctzll(rest));
    }
    return W * 64;
}

// The first clear bit of m at or after i: the zero word after the line's
// last stops the search.
inline std::size_t next_zero(const Mask *m, std::size_t i)
{
    for (std::size_t w = i / 64;; ++w) {
        const Mask rest = w == i / 64 ? ~m[w] & ~Mask{0} << (i % 64) : ~m[w];
        if (rest)
            return w * 64 + static_cast<std::size_t>(__builtin_ctzll(rest));
    }
}

// One past the last clear bit of m before i, or 0: where the run of set
// bits that holds i - 1 begins.
inline std::size_t run_start(const Mask *m, std::size_t i)
{
    std::size_t w = i / 64;
    Mask below = ~m[w] & ((Mask{1} << (i % 64)) - 1);
    while (below == 0) {
        if (w == 0)
            return 0;
        below = ~m[--w];
    }
    return w * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(below));
}

inline bool ascii_letter_or_digit(unsigned char c)
{
    const unsigned char lower = static_cast<unsigned char>(c | 0x20);
    return (c >= '0' && c <= '9') || (lower >= 'a' && lower <= 'z');
}

// The characters other than ASCII and frames, in order (whether a mark
// joins the character before it depends on that character): their bytes
// made word bytes or delimiters, their continuation bytes claimed.
// Returns false where a character takes other than one column (then a
// blanked one is not one space a character): the stand-in cleans such a
// line.
// The two-byte letters found in word w, their first bytes' bits, made
// word bytes and their second bytes claimed (a second byte
// may fall in the next word).
inline void put_two_byte_letters(Mask two, std::size_t w, Mask *claimed, CharMarks *m)
{
    m->word[w] |= two | two << 1;
    m->word[w + 1] |= two >> 63;
    claimed[w] |= two << 1;
    claimed[w + 1] |= two >> 63;
}

template <std::size_t W>
bool read_others(const unsigned char *line, std::size_t n, const Mask *others, const Mask *cont, Mask *delimiter,
                 Mask *claimed, CharMarks *m)
{
    for (std::size_t w = 0; w < W; ++w) {
        // First the commonest letters other than ASCII: a first byte
        // before a continuation byte, each then told by one look-up with
        // no branch, and put in at once. The other
        // characters follow in order: whether a mark joins the character
        // before it is read from the word bytes, which then stand for
        // every letter before it.
        const Mask next_cont = cont[w] >> 1 | (w + 1 < W ? cont[w + 1] << 63 : 0);
        Mask two = others[w] & next_cont;  // cont holds none past the line
        for (Mask bits = two; bits; bits &= bits - 1) {
            const unsigned k = static_cast<unsigned>(__builtin_ctzll(bits));
            const unsigned char *c = line + w * 64 + k;
            if (!(two_byte_words.row[c[0]] >> (c[1] & 0x3F) & 1))  // seldom: text is mostly letters
                two &= ~(Mask{1} << k);
        }
        put_two_byte_letters(two, w, claimed, m);
        for (Mask bits = others[w] & ~two; bits; bits &= bits - 1) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
            const int len = utf8_length(line + i, n - i);
            if (len == 0)
                continue;  // no UTF-8: an other byte, a character of its own
            const std::size_t e = i + static_cast<std::size_t>(len);
            const unsigned char classes = code_point_class(utf8_code_point(line + i, len));
            set_bits(claimed, i + 1, e);
            const bool after_letter =
                i > 0 && (line[i - 1] < 0x80 ? ascii_letter_or_digit(line[i - 1]) : bit_at(m->word, i - 1));
            if (joins_previous(after_letter, classes)) {
                if (display_width(classes) != 0)
                    return false;
                set_bits(m->word, i, e);
                m->start[w] &= ~(Mask{1} << (i % 64));
                continue;
            }
            if (display_width(classes) != 1)
                return false;
            if (classes & CP_WORD) {
                set_bits(m->word, i, e);
            } else {
                set_bits(delimiter, i, e);
            }
        }
    }
    return true;
}

// The marks of line[0, n), at bit at of the marked buffer b, in which
// the frames are marked. Returns the line's end for the token search: its
// first NUL, or n; or LINE_TOO_ODD where a character takes other than one
// column. Word by word in registers first; only a line with
// characters other than ASCII and frames is gone over again.
template <std::size_t W>
std::size_t mark_characters(const unsigned char *line, std::size_t at, std::size_t n, const BufferMarks *b,
                            CharMarks *m)
{
    Mask others[W + 1], delimiter[W + 1];
    std::size_t end = n;
    Mask any_others = 0;
    // The word past the line's words: the searches for a clear bit stop there.
    others[W] = delimiter[W] = 0;
    m->word[W] = m->start[W] = m->token[W] = m->mixed[W] = m->kept[W] = 0;
    for (std::size_t w = 0; w < W; ++w) {
        const std::size_t o = at + w * 64;
        const Mask valid = bits_below(w, n);
        const Mask d = marks_from(b->delimiter, o) & valid;
        const Mask nul = marks_from(b->nul, o) & valid;
        if (nul && end == n)
            end = w * 64 + static_cast<std::size_t>(__builtin_ctzll(nul));
        const Mask word = marks_from(b->word, o) & valid;  // ASCII only: no byte 0x80-0xFF is a word byte by default
        const Mask token = ~d & bits_below(w, end);
        others[w] = marks_from(b->other, o) & valid;
        any_others |= others[w];
        delimiter[w] = d;
        m->word[w] = word;
        m->start[w] = marks_from(b->start, o) & valid;
        m->token[w] = m->kept[w] = token;
        m->mixed[w] = token & ~word;
    }
    if (any_others == 0)
        return end;
    // The continuation bytes the frames claimed, and those the characters
    // read claim; one no character claims is an other byte on its own.
    Mask cont[W], claimed[W + 1] = {};
    for (std::size_t w = 0; w < W; ++w) {
        cont[w] = marks_from(b->cont, at + w * 64) & bits_below(w, n);
        claimed[w] = cont[w] & ~m->start[w];
    }
    if (!read_others<W>(line, n, others, cont, delimiter, claimed, m))
        return LINE_TOO_ODD;
    for (std::size_t w = 0; w < W; ++w) {
        m->start[w] = (m->start[w] & ~cont[w]) | (cont[w] & ~claimed[w]);
        m->token[w] = m->kept[w] = ~delimiter[w] & bits_below(w, end);
        m->mixed[w] = m->token[w] & ~m->word[w];
    }
    return end;
}

// The token test on line[s, e), on its characters. Its bytes that are
// not word bytes are each a character (ASCII, or a byte that is no UTF-8)
// and are few: they give its punctuation, and every other character is a
// word. Its length is its start bits, or its bytes where each is one.
bool keeps(const unsigned char *line, const CharMarks &m, std::size_t s, std::size_t e)
{
    std::size_t length = 0, others = 0;
    unsigned punctuation = 0;
    for (std::size_t w = s / 64; w * 64 < e; ++w) {
        const Mask span = span_bits(w, s, e), start = m.start[w] & span;
        for (Mask bits = m.mixed[w] & span; bits; bits &= bits - 1, ++others)
            punctuation += byte_class.weight[line[w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))]];
        length += static_cast<std::size_t>(start == span ? std::min(e, w * 64 + 64) - std::max(s, w * 64)
                                                           : static_cast<std::size_t>(count_ones(start)));
    }
    const unsigned words = static_cast<unsigned>(length - others);
    return classify_counts(static_cast<int>(length), WORD_BYTE * words + punctuation, line[s]) == TOKEN_KEEP;
}

// The bit of m's first W words where the k-th set bit (from 0) stands, or
// W * 64 where fewer are set.
template <std::size_t W>
std::size_t kth_one(const Mask *m, std::size_t k)
{
    for (std::size_t w = 0; w < W; ++w) {
        const std::size_t here = static_cast<std::size_t>(count_ones(m[w]));
        if (k < here) {
            Mask bits = m[w];
            for (; k > 0; --k)
                bits &= bits - 1;
            return w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
        }
        k -= here;
    }
    return W * 64;
}

// Whether the tokens of m's first W words may be apart by more than 250
// characters: such a gap is more than 250 bytes of delimiters, and so
// holds two whole words with no token byte before the last token.
template <std::size_t W>
bool may_have_long_gap(const CharMarks &m)
{
    std::size_t last = 0;
    for (std::size_t w = 0; w < W; ++w)
        last = m.token[w] ? w : last;
    for (std::size_t w = 0; w + 1 < last; ++w)
        if ((m.token[w] | m.token[w + 1]) == 0)
            return true;
    return false;
}

// The piece in the line's first W mask words (2, 4, 8 or all 16): the
// loops over them run a fixed number of times. A piece ends before its
// 255th character: where the line holds more, its masks are cut there.
template <std::size_t W>
int clean_utf8_words(const unsigned char *p, std::size_t at, std::size_t n, bool more, const BufferMarks *b,
                     TextSink *out, std::size_t *taken)
{
    const unsigned char *line = p + at;
    CharMarks m;
    std::size_t end = mark_characters<W>(line, at, n, b, &m);
    if (end == LINE_TOO_ODD)
        return LINE_HANDED_BACK;
    if (n > static_cast<std::size_t>(LINE_READ_MAX)) {
        const std::size_t cut = kth_one<W>(m.start, static_cast<std::size_t>(LINE_READ_MAX));
        if (cut < n) {
            for (std::size_t w = 0; w < W; ++w) {
                const Mask below = bits_below(w, cut);
                m.start[w] &= below, m.word[w] &= below;
                m.token[w] &= below, m.mixed[w] &= below, m.kept[w] &= below;
            }
            n = cut;
            end = std::min(end, cut);
        } else if (more) {
            return LINE_HANDED_BACK;  // the next bytes may hold marks of its last letter, or the rest of a character
        }
    }
    if (end > static_cast<std::size_t>(RESERVOIR_SPACES) &&
        count_bits(m.start, 0, end) > static_cast<std::size_t>(RESERVOIR_SPACES) && may_have_long_gap<W>(m))
        return LINE_HANDED_BACK;
    // The kept tokens' bytes: the tokens with a byte not a word byte are
    // tested, in order.
    Mask *kept = m.kept;
    for (std::size_t x = next_one<W>(m.mixed, 0), e; x < W * 64; x = next_one<W>(m.mixed, e)) {
        const std::size_t s = run_start(m.token, x + 1);
        e = next_zero(m.token, x);
        if (!keeps(line, m, s, e))
            for (std::size_t w = s / 64; w * 64 < e; ++w)
                kept[w] &= ~span_bits(w, s, e);
    }
    // One past the line's last token.
    std::size_t token_end = 0;
    for (std::size_t w = 0; w < W; ++w) {
        const std::size_t high_bit = 63 - static_cast<std::size_t>(__builtin_clzll(m.token[w] | 1));
        token_end = m.token[w] ? w * 64 + high_bit + 1 : token_end;
    }
    // What goes out: the bytes before the last token's end (before the LF
    // of a kept last token), of them each kept token's and each other
    // character's first, which is a space; then a space after the last
    // token, unless the line ends before its LF.
    const bool kept_line_feed = end == n && n > 0 && line[n - 1] == TEXT_LF && bit_at(kept, n - 1);
    const std::size_t limit = kept_line_feed ? n - 1 : token_end;
    Mask keep[W] = {};
    for (std::size_t w = 0; w < W; ++w)
        keep[w] = (m.start[w] | kept[w]) & bits_below(w, limit);
    unsigned char *q = text_reserve(out, n + COMPACT_WRITE + 1 + TEXT_PUT_MAX);
    q = compact_line(line, limit, keep, kept, q);
    if (!kept_line_feed && token_end > 0)
        *q++ = ' ';
    text_commit(out, text_put(q, TEXT_LF));
    *taken = n;
    return LINE_CLEANED;
}

}  // namespace

int clean_marked_utf8_line(const unsigned char *p, std::size_t at, std::size_t n, bool more, const BufferMarks *b,
                           TextSink *out, std::size_t *taken)
{
    if (n <= 2 * GROUP_BYTES)
        return clean_utf8_words<2>(p, at, n, more, b, out, taken);
    if (n <= 4 * GROUP_BYTES)
        return clean_utf8_words<4>(p, at, n, more, b, out, taken);
    if (n <= 8 * GROUP_BYTES)
        return clean_utf8_words<8>(p, at, n, more, b, out, taken);
    return clean_utf8_words<WORDS>(p, at, n, more, b, out, taken);
}
