// The line cleaner by bit masks: one pass marks the delimiters of the
// whole line and writes it with each delimiter as a space, one pass sums
// the byte classes, and the tokens are then visited through the masks,
// so no loop runs per byte of a token. The result is clean_line's.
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
    Mask token[MASK_WORDS + 1];  // a zero word after the line's last
};

// The line with its delimiters as spaces; blanked tokens are then
// overwritten. Room for a 16-byte store past the last byte.
unsigned char fast_text[BUFFER_SIZE + 16];
// counts_before[i]: the byte_weight sum of line[0..i)
unsigned counts_before[BUFFER_SIZE + 1];

// Marks the delimiters of line[0..n) and writes the line to fast_text with
// each delimiter as a space. Returns where the line ends for the token
// search: at its first NUL, or n. Reads and writes whole 16-byte blocks:
// the line buffer has BUFFER_SIZE bytes.
std::size_t map_delimiters(const unsigned char *line, std::size_t n, LineMasks *m)
{
    std::memset(m, 0, sizeof *m);
    std::size_t end = n;
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i above_fd = _mm_set1_epi8(-2);  // 0x80..0xFD are -128..-3
    for (std::size_t i = 0; i < end; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + i));
        __m128i d = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmplt_epi8(v, above_fd));
        __m128i mapped = _mm_or_si128(_mm_and_si128(d, space), _mm_andnot_si128(d, v));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(fast_text + i), mapped);
        Mask bits = static_cast<unsigned>(_mm_movemask_epi8(d));
        m->delimiter[i / 64] |= bits << (i % 64);
        if (unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()))))
            end = std::min(end, i + static_cast<std::size_t>(__builtin_ctz(nul)));
    }
#else
    for (std::size_t i = 0; i < end; ++i) {
        if (line[i] == 0)
            end = i;
        bool d = line[i] == ' ' || (line[i] >= 0x80 && line[i] <= 0xFD);
        fast_text[i] = d ? ' ' : line[i];
        m->delimiter[i / 64] |= static_cast<Mask>(d) << (i % 64);
    }
#endif
    n = end;
    for (std::size_t w = 0; w < MASK_WORDS; ++w) {
        std::size_t first = w * 64;
        Mask valid = n >= first + 64 ? ~Mask{0} : n > first ? (Mask{1} << (n - first)) - 1 : 0;
        m->token[w] = ~m->delimiter[w] & valid;
    }
    return end;
}

void sum_counts(const unsigned char *line, std::size_t n)
{
    unsigned sum = 0;
    counts_before[0] = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sum += byte_weight.of[line[i]];
        counts_before[i + 1] = sum;
    }
}

}  // namespace

void clean_line_fast(unsigned char *line, std::size_t n, TextSink *out)
{
    LineMasks m;
    n = map_delimiters(line, n, &m);  // a NUL ends the line for the token search
    sum_counts(line, n);

    Mask starts[MASK_WORDS], ends[MASK_WORDS];
    for (int w = 0; w < MASK_WORDS; ++w) {
        Mask t = m.token[w];
        Mask before = (t << 1) | (w > 0 ? m.token[w - 1] >> 63 : 0);
        Mask after = (t >> 1) | (m.token[w + 1] << 63);
        starts[w] = t & ~before;
        ends[w] = t & ~after;
    }

    std::size_t scan = 0;      // first byte not yet accounted for
    std::size_t length = 0;    // of the output text
    int end_word = 0;
    Mask end_bits = ends[0];
    for (int w = 0; w < MASK_WORDS; ++w) {
        for (Mask start_bits = starts[w]; start_bits; start_bits &= start_bits - 1) {
            std::size_t s = static_cast<std::size_t>(w) * 64 + static_cast<std::size_t>(__builtin_ctzll(start_bits));
            while (end_bits == 0)
                end_bits = ends[++end_word];
            std::size_t e = static_cast<std::size_t>(end_word) * 64 + static_cast<std::size_t>(__builtin_ctzll(end_bits));
            end_bits &= end_bits - 1;
            if (s - scan > static_cast<std::size_t>(RESERVOIR_SPACES)) {
                clean_line(line, out);  // such a gap adds nothing: columns move
                return;
            }
            int n_token = static_cast<int>(e - s + 1);
            if (classify_counts(n_token, counts_before[e + 1] - counts_before[s], line[s]) != TOKEN_KEEP)
                std::memset(fast_text + s, ' ', static_cast<std::size_t>(n_token));
            scan = e + 2;
            length = e + 2;
        }
    }
    if (length > 0)
        fast_text[length - 1] = ' ';  // the space, or extra blank, after the last token
    if (const void *lf = std::memchr(fast_text, TEXT_LF, length))
        length = static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - fast_text);
    // The text holds no LF now: it goes out as it is, then CR LF.
    unsigned char *q = text_reserve(out, length + 2);
    std::memcpy(q, fast_text, length);
    q[length] = TEXT_CR;
    q[length + 1] = TEXT_LF;
    text_commit(out, q + length + 2);
}
