// The line cleaner by bit masks: one pass marks the delimiters and word
// bytes of the whole line and writes it, each delimiter as a space,
// straight into the output buffer; the tokens are then found through the
// masks. A token of word bytes only is kept as it stands, the others are
// counted and tested by classify_counts. In a line of up to 250 bytes no
// gap can pass 250, so only the tokens with some other byte are visited;
// a longer line is walked token by token and handed to clean_line if a
// gap passes 250. The result is clean_line's.
#include "txtclean.h"

#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

using Mask = unsigned long long;
constexpr int MASK_WORDS = BUFFER_SIZE / 64;

struct LineMasks {
    Mask delimiter[MASK_WORDS];
    Mask word[MASK_WORDS];       // word bytes: a token of only these is kept
    Mask token[MASK_WORDS + 1];  // a zero word after the line's last
};

#if defined(__SSE2__)
// 0xFF in each byte of v that lies in [lo, hi].
__m128i in_range(__m128i v, char lo, char hi)
{
    __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    __m128i width = _mm_set1_epi8(static_cast<char>(hi - lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, width), t);
}

// ASCII letters and digits, '-', '(' and ')'.
__m128i word_bytes(__m128i v)
{
    __m128i letter = in_range(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    __m128i digit = in_range(v, '0', '9');
    __m128i paren = in_range(v, '(', ')');
    __m128i minus = _mm_cmpeq_epi8(v, _mm_set1_epi8('-'));
    return _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(paren, minus));
}
#endif

// Marks the delimiters and word bytes of line[0..n) and writes the line
// to text with each delimiter as a space. Returns where the line ends for
// the token search: at its first NUL, or n. Works on whole 64-byte groups,
// two for a line of up to 128 bytes and all four for a longer one, so
// that the work does not hang on the line's exact length: up to
// BUFFER_SIZE bytes from the line's start are read and written.
std::size_t map_delimiters(const unsigned char *line, std::size_t n, LineMasks *m, unsigned char *text)
{
    const std::size_t groups = n <= 128 ? 2 : MASK_WORDS;
    Mask zero[MASK_WORDS] = {};
    for (std::size_t w = 0; w < MASK_WORDS; ++w)
        m->delimiter[w] = m->word[w] = 0;
    for (std::size_t w = 0; w < groups; ++w) {
        Mask delimiter = 0, word = 0, nul = 0;
#if defined(__SSE2__)
        for (std::size_t k = 0; k < 64; k += 16) {
            const std::size_t i = w * 64 + k;
            const __m128i space = _mm_set1_epi8(' ');
            const __m128i above_fd = _mm_set1_epi8(-2);  // 0x80..0xFD are -128..-3
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
            __m128i d = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmplt_epi8(v, above_fd));
            __m128i mapped = _mm_or_si128(_mm_and_si128(d, space), _mm_andnot_si128(d, v));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(text + i), mapped);
            auto bits = [k](__m128i flags) {
                return static_cast<Mask>(static_cast<unsigned>(_mm_movemask_epi8(flags))) << k;
            };
            delimiter |= bits(d);
            word |= bits(word_bytes(v));
            nul |= bits(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
        }
#else
        for (std::size_t k = 0; k < 64; ++k) {
            const unsigned char c = line[w * 64 + k];
            const bool d = c == ' ' || (c >= 0x80 && c <= 0xFD);
            text[w * 64 + k] = d ? ' ' : c;
            delimiter |= static_cast<Mask>(d) << k;
            word |= static_cast<Mask>(byte_weight.of[c] == WORD_BYTE) << k;
            nul |= static_cast<Mask>(c == 0) << k;
        }
#endif
        m->delimiter[w] = delimiter;
        m->word[w] = word;
        zero[w] = nul;
    }
    std::size_t end = n;
    for (std::size_t w = 0; w < groups; ++w) {
        if (zero[w]) {
            end = std::min(end, w * 64 + static_cast<std::size_t>(__builtin_ctzll(zero[w])));
            break;
        }
    }
    for (std::size_t w = 0; w < MASK_WORDS; ++w) {
        std::size_t first = w * 64;
        Mask valid = end >= first + 64 ? ~Mask{0} : end > first ? (Mask{1} << (end - first)) - 1 : 0;
        m->token[w] = ~m->delimiter[w] & valid;
    }
    m->token[MASK_WORDS] = 0;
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

// The bits of bytes s..e within their mask word (both in the same word).
inline Mask bits_of(std::size_t s, std::size_t e)
{
    return (~Mask{0} >> (63 - (e - s))) << (s % 64);
}

// Whether line[s..e] are all word bytes: such a token is kept.
bool only_word_bytes(const LineMasks &m, std::size_t s, std::size_t e)
{
    std::size_t w = s / 64;
    if (w != e / 64)
        return false;  // across two mask words: counted byte by byte
    return (m.word[w] & bits_of(s, e)) == bits_of(s, e);
}

inline int classify_bytes(const unsigned char *token, int n)
{
    unsigned counts = 0;
    for (int i = 0; i < n; ++i)
        counts += byte_weight.of[token[i]];
    return classify_counts(n, counts, token[0]);
}

// The token test on line[s..e]. Most tokens that are not all word bytes
// hold just one other byte (a word with a comma, the line's last word
// with its LF): their counts follow from the word mask.
inline int classify_token_at(const unsigned char *line, const LineMasks &m, std::size_t s, std::size_t e)
{
    const int n = static_cast<int>(e - s) + 1;
    const std::size_t w = s / 64;
    if (w == e / 64) {
        const Mask others = ~m.word[w] & bits_of(s, e);
        if (others != 0 && (others & (others - 1)) == 0) {
            const unsigned char other = line[w * 64 + static_cast<std::size_t>(__builtin_ctzll(others))];
            return classify_counts(n, static_cast<unsigned>(n - 1) * WORD_BYTE + byte_weight.of[other], line[s]);
        }
    }
    return classify_bytes(line + s, n);
}

// Blanks the token s..e in text if it does not look like a word.
inline void test_token(const unsigned char *line, const LineMasks *m, unsigned char *text, std::size_t s, std::size_t e)
{
    // A token lies within the line: e < BUFFER_SIZE and s <= e.
    const int n = static_cast<int>(e - s) + 1;
    if (n > 0 && classify_token_at(line, *m, s, e) != TOKEN_KEEP)
        std::memset(text + s, ' ', static_cast<unsigned>(n));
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

// A line of at most 250 bytes has no gap over 250, so every token stays in
// its column: only tokens with a byte other than a word byte need a look,
// and they are found straight from the masks. Returns the output length.
std::size_t clean_short_line(const unsigned char *line, LineMasks *m, unsigned char *text)
{
    // One past the last token byte, found without a branch on how many
    // mask words the line fills.
    std::size_t last = 0;
    for (int w = 0; w < MASK_WORDS; ++w) {
        const std::size_t high_bit = 63 - static_cast<std::size_t>(__builtin_clzll(m->token[w] | 1));
        last = m->token[w] ? static_cast<std::size_t>(w) * 64 + high_bit + 1 : last;
    }
    const std::size_t length = last > 0 ? last + 1 : 0;
    // The masks were just stored word by word: read back the same way (a
    // wider read of them would wait for the stores).
    Mask mixed[MASK_WORDS];
    for (int w = 0; w < MASK_WORDS; ++w) {
        Mask token = m->token[w], word = m->word[w];
        __asm__("" : "+r"(token), "+r"(word));
        mixed[w] = token & ~word;
    }
    for (int w = 0; w < MASK_WORDS; ++w) {
        while (mixed[w]) {
            std::size_t p = static_cast<std::size_t>(w) * 64 + static_cast<std::size_t>(__builtin_ctzll(mixed[w]));
            std::size_t s = token_start(*m, p);
            std::size_t e = s + token_length(*m, s) - 1;
            test_token(line, m, text, s, e);
            // Tokens come in order: no mixed bit up to e is left to look at.
            for (std::size_t k = static_cast<std::size_t>(w); k < e / 64; ++k)
                mixed[k] = 0;
            mixed[e / 64] &= e % 64 == 63 ? 0 : ~Mask{0} << (e % 64 + 1);
        }
    }
    return length;
}

// A line with a gap over 250, as clean_line wants it: zero-terminated.
unsigned char handed_line[BUFFER_SIZE];

// Any line: each token in turn, with the gap before it. Returns the
// output length, or 0 after handing the line to clean_line.
std::size_t clean_long_line(const unsigned char *line, std::size_t n, LineMasks *m, unsigned char *text, TextSink *out,
                            bool *done)
{
    Mask starts[MASK_WORDS];
    for (int w = 0; w < MASK_WORDS; ++w) {
        Mask t = m->token[w];
        starts[w] = t & ~((t << 1) | (w > 0 ? m->token[w - 1] >> 63 : 0));
    }
    std::size_t scan = 0;  // first byte not yet accounted for
    std::size_t length = 0;
    for (int w = 0; w < MASK_WORDS; ++w) {
        for (Mask start_bits = starts[w]; start_bits; start_bits &= start_bits - 1) {
            std::size_t s = static_cast<std::size_t>(w) * 64 + static_cast<std::size_t>(__builtin_ctzll(start_bits));
            std::size_t e = s + token_length(*m, s) - 1;
            if (s - scan > static_cast<std::size_t>(RESERVOIR_SPACES)) {
                std::memcpy(handed_line, line, n);
                handed_line[n] = 0;
                clean_line(handed_line, out);  // such a gap adds nothing: columns move
                *done = true;
                return 0;
            }
            if (!only_word_bytes(*m, s, e))
                test_token(line, m, text, s, e);
            scan = e + 2;
            length = e + 2;
        }
    }
    return length;
}

}  // namespace

void clean_line_fast(const unsigned char *line, std::size_t n, TextSink *out)
{
    LineMasks m;
    // The text is made where it goes out; it is committed only when done.
    unsigned char *text = text_reserve(out, BUFFER_SIZE + 16);
    const std::size_t end = map_delimiters(line, n, &m, text);  // a NUL ends the line for the token search
    std::size_t length;
    if (end <= static_cast<std::size_t>(RESERVOIR_SPACES)) {
        length = clean_short_line(line, &m, text);
    } else {
        bool done = false;
        length = clean_long_line(line, n, &m, text, out, &done);
        if (done)
            return;
    }
    // The output runs to the last token and the space, or extra blank,
    // after it. An LF can only be the line's last byte; if its token was
    // kept (not blanked), the line ends there.
    const bool kept_line_feed = end == n && n > 0 && text[n - 1] == TEXT_LF;
    if (length > 0)
        text[length - 1] = ' ';
    if (kept_line_feed)
        length = std::min(length, n - 1);
    // The text holds no LF now: it goes out as it is, then CR LF.
    text[length] = TEXT_CR;
    text[length + 1] = TEXT_LF;
    text_commit(out, text + length + 2);
}
