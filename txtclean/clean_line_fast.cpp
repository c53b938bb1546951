// The line cleaner by bit masks: clean_line's result for a line, with
// the line's bytes looked at a group at a time instead of a token at a
// time.
//
// How it works:
// 1. One pass over the line's 64-byte groups (mark_group) marks its
//    delimiters, word bytes and NULs, a bit per byte, and writes the line
//    straight into the output buffer with every delimiter as a space. A
//    NUL ends the line for the token search; the token mask is the
//    non-delimiters before it. A line of a marked buffer
//    (clean_marked_line) takes the same masks from the buffer's, shifted
//    to its first byte, and writes its text on its own.
// 2. With the delimiters written as spaces, a kept token already stands
//    where it belongs and a blanked one only needs its bytes made spaces:
//    only the blanked tokens are written again.
// 3. A token of word bytes only is always kept. In a line of up to 250
//    bytes no gap can pass 250 and columns never move, so the only tokens
//    to look at are those with a byte other than a word byte: the bits of
//    token & ~word lead straight to them (clean_short_line).
// 4. A longer line is walked token by token from the token starts; a gap
//    over 250 adds no spaces and moves the columns, so such a line is
//    handed back, for clean_line (clean_long_line).
// 5. The output runs to the last token and the space after it; if the
//    line's last token holds its LF and was kept, the line ends before it.
//
// Tokens are half-open ranges [s, e) of byte positions in the line.
#include "buffer_marks.h"
#include "charset.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t MASK_WORDS = BUFFER_SIZE / GROUP_BYTES;
// Room for a line's text: its groups are written whole, then the line's
// end after at most 255 bytes.
constexpr std::size_t LINE_OUT_ROOM = BUFFER_SIZE + 16;
static_assert(LINE_OUT_ROOM >= BUFFER_SIZE && LINE_OUT_ROOM >= 255 + TEXT_PUT_MAX, "a line's text fits its room");

struct LineMasks {
    Mask delimiter[MASK_WORDS];
    Mask word[MASK_WORDS];       // word bytes: a token of only these is kept
    Mask token[MASK_WORDS + 1];  // a zero word after the line's last
};

// The line's end for the token search, end (its first NUL, or n), and its
// token mask, from its delimiters.
void find_tokens(LineMasks *m, std::size_t end)
{
    for (std::size_t w = 0; w < MASK_WORDS; ++w) {
        std::size_t first = w * GROUP_BYTES;
        Mask valid = end >= first + GROUP_BYTES ? ~Mask{0} : end > first ? (Mask{1} << (end - first)) - 1 : 0;
        m->token[w] = ~m->delimiter[w] & valid;
    }
    m->token[MASK_WORDS] = 0;
}

// Marks the delimiters and word bytes of line[0, n) and writes the line
// to text with each delimiter as a space. Returns where the line ends for
// the token search: at its first NUL, or n. Works on whole groups, two
// for a line of up to 128 bytes and all four for a longer one, so that
// the work does not hang on the line's exact length: up to BUFFER_SIZE
// bytes from the line's start are read and written.
std::size_t map_delimiters(const unsigned char *line, std::size_t n, LineMasks *m, unsigned char *text)
{
    const std::size_t groups = n <= 2 * GROUP_BYTES ? 2 : MASK_WORDS;
    Mask nul[MASK_WORDS] = {};
    for (std::size_t w = 0; w < MASK_WORDS; ++w)
        m->delimiter[w] = m->word[w] = 0;
    const int form = marking.form;
    for (std::size_t w = 0; w < groups; ++w) {
        const GroupMarks g = mark_group(line + w * GROUP_BYTES, text + w * GROUP_BYTES, form);
        m->delimiter[w] = g.delimiter;
        m->word[w] = g.word;
        nul[w] = g.nul;
    }
    if (chosen_charset() == CHARSET_CODE_PAGE) {
        Mask letters[MASK_WORDS] = {}, spaced[MASK_WORDS] = {};
        for (std::size_t w = 0; w < groups; ++w) {
            letters[w] = code_page_letters(line + w * GROUP_BYTES);
            spaced[w] = code_page_spaced(line + w * GROUP_BYTES);
            m->delimiter[w] = (m->delimiter[w] & ~letters[w]) | spaced[w];
            m->word[w] |= letters[w];
        }
        put_right_spaced(line, n, letters, spaced, text);
    }
    std::size_t end = n;
    for (std::size_t w = 0; w < groups; ++w) {
        if (nul[w]) {
            end = std::min(end, w * GROUP_BYTES + static_cast<std::size_t>(__builtin_ctzll(nul[w])));
            break;
        }
    }
    find_tokens(m, end);
    return end;
}

// The length of the token that starts at s: up to the next bit that is
// not a token byte (the zero word after the line stops the search).
inline std::size_t token_length(const LineMasks &m, std::size_t s)
{
    std::size_t n = 0;
    for (std::size_t w = s / 64, bit = s % 64; w <= MASK_WORDS; ++w, bit = 0) {
        if (Mask rest = ~m.token[w] >> bit)
            return n + static_cast<std::size_t>(__builtin_ctzll(rest));
        n += 64 - bit;
    }
    return n;
}

// Whether [s, e), not empty, lies within one mask word.
inline bool in_one_word(std::size_t s, std::size_t e) { return s / 64 == (e - 1) / 64; }

// The bits of [s, e) within their mask word.
inline Mask bits_of(std::size_t s, std::size_t e)
{
    return (~Mask{0} >> (64 - (e - s))) << (s % 64);
}

// Whether line[s, e) are all word bytes: such a token is kept.
bool only_word_bytes(const LineMasks &m, std::size_t s, std::size_t e)
{
    if (!in_one_word(s, e))
        return false;  // across two mask words: counted byte by byte
    return (m.word[s / 64] & bits_of(s, e)) == bits_of(s, e);
}

inline int classify_bytes(const unsigned char *token, int n)
{
    unsigned counts = 0;
    for (int i = 0; i < n; ++i)
        counts += classes_in_use.weight[token[i]];
    return classify_counts(n, counts, token[0]);
}

// The token test on line[s, e). Most tokens that are not all word bytes
// hold just one other byte (a word with a comma, the line's last word
// with its LF): their counts follow from the word mask.
inline int classify_token_at(const unsigned char *line, const LineMasks &m, std::size_t s, std::size_t e)
{
    const int n = static_cast<int>(e - s);
    if (in_one_word(s, e)) {
        const std::size_t w = s / 64;
        const Mask others = ~m.word[w] & bits_of(s, e);
        if (others != 0 && (others & (others - 1)) == 0) {
            const unsigned char other = line[w * 64 + static_cast<std::size_t>(__builtin_ctzll(others))];
            return classify_counts(n, static_cast<unsigned>(n - 1) * WORD_BYTE + classes_in_use.weight[other], line[s]);
        }
    }
    return classify_bytes(line + s, n);
}

// Blanks the token [s, e) in text if it does not look like a word.
inline void test_token(const unsigned char *line, const LineMasks *m, unsigned char *text, std::size_t s, std::size_t e)
{
    // A token lies within the line and is never empty.
    if (e > s && classify_token_at(line, *m, s, e) != TOKEN_KEEP)
        std::memset(text + s, ' ', e - s);
}

// The first byte of the token that holds byte p.
inline std::size_t token_start(const LineMasks &m, std::size_t p)
{
    std::size_t w = p / 64;
    Mask below = ~m.token[w] & ((Mask{1} << (p % 64)) - 1);
    while (below == 0) {
        if (w == 0)
            return 0;
        below = ~m.token[--w];
    }
    return w * 64 + 64 - static_cast<std::size_t>(__builtin_clzll(below));
}

// A line of at most 250 bytes whose tokens lie in its first WORDS mask
// words (2 or all 4): only the tokens with a byte other than a word byte
// are looked at, found straight from the masks. Returns the output length.
template <std::size_t WORDS>
std::size_t clean_short_line(const unsigned char *line, LineMasks *m, unsigned char *text)
{
    // One past the last token byte, found without a branch on how many
    // mask words the line fills.
    std::size_t last_end = 0;
    for (std::size_t w = 0; w < WORDS; ++w) {
        const std::size_t high_bit = 63 - static_cast<std::size_t>(__builtin_clzll(m->token[w] | 1));
        last_end = m->token[w] ? w * 64 + high_bit + 1 : last_end;
    }
    const std::size_t length = last_end > 0 ? last_end + 1 : 0;
    // The masks were just stored word by word. Left to itself the compiler
    // would load token and word as one 16-byte vector to combine them, and
    // that load would wait for the 8-byte stores to retire (a failed store
    // forwarding); the empty asm keeps them in registers, loaded word by
    // word as they were stored.
    Mask mixed[MASK_WORDS + 1] = {};  // bits of tokens not yet looked at; a spare word for e = 256
    for (std::size_t w = 0; w < WORDS; ++w) {
        Mask token = m->token[w], word = m->word[w];
        __asm__("" : "+r"(token), "+r"(word));
        mixed[w] = token & ~word;
    }
    for (std::size_t w = 0; w < WORDS; ++w) {
        while (mixed[w]) {
            std::size_t p = w * 64 + static_cast<std::size_t>(__builtin_ctzll(mixed[w]));
            std::size_t s = token_start(*m, p);
            std::size_t e = s + token_length(*m, s);
            test_token(line, m, text, s, e);
            // Tokens come in order: no mixed bit before e is left to look at.
            for (std::size_t k = w; k < e / 64; ++k)
                mixed[k] = 0;
            mixed[e / 64] &= ~Mask{0} << (e % 64);
        }
    }
    return length;
}

// What clean_long_line returns for a line it hands back.
constexpr std::size_t HANDED_BACK = ~std::size_t{0};

// Any line: each token in turn, with the gap before it. Returns the
// output length, or HANDED_BACK at a gap over 250.
std::size_t clean_long_line(const unsigned char *line, LineMasks *m, unsigned char *text)
{
    Mask starts[MASK_WORDS];
    for (std::size_t w = 0; w < MASK_WORDS; ++w) {
        Mask t = m->token[w];
        starts[w] = t & ~((t << 1) | (w > 0 ? m->token[w - 1] >> 63 : 0));
    }
    std::size_t scan = 0;  // first byte not yet accounted for
    std::size_t length = 0;
    for (std::size_t w = 0; w < MASK_WORDS; ++w) {
        for (Mask start_bits = starts[w]; start_bits; start_bits &= start_bits - 1) {
            std::size_t s = w * 64 + static_cast<std::size_t>(__builtin_ctzll(start_bits));
            std::size_t e = s + token_length(*m, s);
            if (s - scan > static_cast<std::size_t>(RESERVOIR_SPACES))
                return HANDED_BACK;
            if (!only_word_bytes(*m, s, e))
                test_token(line, m, text, s, e);
            scan = e + 1;  // the delimiter after the token is its space
            length = e + 1;
        }
    }
    return length;
}

// The rest of the cleaning, for a line marked in m whose text, delimiters
// as spaces, stands in text (reserved in out).
int clean_masked(std::size_t n, std::size_t end, const unsigned char *line, LineMasks *m, unsigned char *text,
                 TextSink *out)
{
    std::size_t length;
    if (end <= 2 * GROUP_BYTES) {
        length = clean_short_line<2>(line, m, text);
    } else if (end <= static_cast<std::size_t>(RESERVOIR_SPACES)) {
        length = clean_short_line<MASK_WORDS>(line, m, text);
    } else {
        length = clean_long_line(line, m, text);
        if (length == HANDED_BACK)
            return LINE_HANDED_BACK;
    }
    // The output runs to the last token and the space, or extra blank,
    // after it. An LF can only be the line's last byte; if its token was
    // kept (not blanked), the line ends there.
    const bool kept_line_feed = end == n && n > 0 && text[n - 1] == TEXT_LF;
    if (length > 0)
        text[length - 1] = ' ';
    if (kept_line_feed)
        length = std::min(length, n - 1);
    // The text holds no LF now: it goes out as it is, then the line's end.
    text_commit(out, text_put(text + length, TEXT_LF));
    return LINE_CLEANED;
}

// A handed-back line, as clean_line wants it: zero-terminated.
unsigned char handed_line[BUFFER_SIZE];

}  // namespace

int clean_line_fast(const unsigned char *line, std::size_t n, TextSink *out)
{
    LineMasks m;
    // The text is made where it goes out and committed only when done; a
    // line handed back is not committed, so nothing of it goes out.
    unsigned char *text = text_reserve(out, LINE_OUT_ROOM);
    const std::size_t end = map_delimiters(line, n, &m, text);  // a NUL ends the line for the token search
    return clean_masked(n, end, line, &m, text, out);
}

void clean_read_line(const unsigned char *line, std::size_t n, TextSink *out)
{
    if (clean_line_fast(line, n, out) == LINE_CLEANED)
        return;
    std::memcpy(handed_line, line, n);
    handed_line[n] = 0;
    clean_line(handed_line, out);
}

namespace {

// The masks of the line of n bytes at bit at of the marked buffer,
// shifted from the buffer's to start at its first byte, in its first
// WORDS words; past the line they hold the next lines' marks, which no
// token of the line reaches. Returns the line's end for the token search.
template <std::size_t WORDS>
std::size_t take_marks(const BufferMarks *b, std::size_t at, std::size_t n, LineMasks *m)
{
    std::size_t end = n;
    Mask nul[WORDS];
    for (std::size_t w = 0; w < WORDS; ++w) {
        m->delimiter[w] = marks_from(b->delimiter, at + w * GROUP_BYTES);
        m->word[w] = marks_from(b->word, at + w * GROUP_BYTES);
        nul[w] = marks_from(b->nul, at + w * GROUP_BYTES);
    }
    for (std::size_t w = WORDS; w < MASK_WORDS; ++w) {
        m->delimiter[w] = ~Mask{0};
        m->word[w] = 0;
    }
    for (std::size_t w = 0; w < WORDS; ++w) {
        if (nul[w]) {
            end = std::min(end, w * GROUP_BYTES + static_cast<std::size_t>(__builtin_ctzll(nul[w])));
            break;
        }
    }
    find_tokens(m, end);
    return end;
}

}  // namespace

void clean_marked_line(const unsigned char *p, std::size_t at, std::size_t n, const BufferMarks *b, TextSink *out)
{
    // Two words for a line of up to 128 bytes, all four for a longer one.
    LineMasks m;
    const std::size_t end = n <= 2 * GROUP_BYTES ? take_marks<2>(b, at, n, &m) : take_marks<MASK_WORDS>(b, at, n, &m);
    const unsigned char *line = p + at;
    unsigned char *text = text_reserve(out, LINE_OUT_ROOM);
    if (chosen_charset() == CHARSET_CODE_PAGE)
        write_delimiters_spaced(p, at, n, b, text);
    else
        write_spaced(line, n, text, marking.form);
    if (clean_masked(n, end, line, &m, text, out) == LINE_CLEANED)
        return;
    std::memcpy(handed_line, line, n);
    handed_line[n] = 0;
    clean_line(handed_line, out);
}
