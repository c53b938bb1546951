// txtclean: blanks the tokens of each line that do not look like words,
// keeping the words in their columns.
#ifndef TXTCLEAN_TXTCLEAN_H
#define TXTCLEAN_TXTCLEAN_H

#include "textstream.h"

constexpr int TOKEN_KEEP = 0;
constexpr int TOKEN_MOSTLY_OTHER = 1;  // half or more other bytes
constexpr int TOKEN_NOT_WORDLIKE = -1; // no word byte, too much punctuation,
                                       // or one word byte among other bytes

constexpr int BUFFER_SIZE = 256;       // each of the four line-sized buffers
constexpr int LINE_READ_MAX = 254;     // bytes taken into the line per read
constexpr int RESERVOIR_SPACES = 250;  // the longest run of spaces at hand
constexpr int DELIMITER_COUNT = 127;   // the space, then 0x80..0xFD

// What a byte adds to a token's counts: word bytes (ASCII letters and
// digits, '-', '(', ')') count in the low 16 bits, punctuation bytes
// ("[]!\"\\/%&.,") in the high 16 bits, other bytes nowhere.
constexpr unsigned WORD_BYTE = 1;
constexpr unsigned PUNCTUATION_BYTE = 1u << 16;

struct ByteWeights {
    unsigned of[256];
};

constexpr ByteWeights make_byte_weights()
{
    ByteWeights t{};
    for (int c = '0'; c <= '9'; ++c) t.of[c] = WORD_BYTE;
    for (int c = 'A'; c <= 'Z'; ++c) t.of[c] = WORD_BYTE;
    for (int c = 'a'; c <= 'z'; ++c) t.of[c] = WORD_BYTE;
    for (char c : "-()")
        if (c)
            t.of[static_cast<unsigned char>(c)] = WORD_BYTE;
    for (char c : "[]!\"\\/%&.,")
        if (c)
            t.of[static_cast<unsigned char>(c)] = PUNCTUATION_BYTE;
    return t;
}

inline constexpr ByteWeights byte_weight = make_byte_weights();

// The token test on a token's length, counts and first byte, in its order.
inline int classify_counts(int length, unsigned counts, unsigned char first)
{
    const int words = static_cast<int>(counts & 0xFFFF);
    const int punctuation = static_cast<int>(counts >> 16);
    if (words == 0)
        return TOKEN_NOT_WORDLIKE;
    // punctuation * 100 / (words + punctuation) > 50, without dividing
    if (100 * punctuation >= 51 * (words + punctuation))
        return TOKEN_NOT_WORDLIKE;
    // A lone word byte among other bytes, unless the token starts with the
    // line feed.
    if (length > 2 && words + punctuation < 2 && first != TEXT_LF)
        return TOKEN_NOT_WORDLIKE;
    // other * 100 / length < 50, without dividing
    int other = length - words - punctuation;
    return 2 * other < length ? TOKEN_KEEP : TOKEN_MOSTLY_OTHER;
}

// Whether a zero-terminated token looks like a word.
int classify_token(const unsigned char *token);

// The bytes that separate tokens, as a zero-terminated string.
struct DelimiterSet {
    unsigned char byte[BUFFER_SIZE];
};

// 250 spaces, zero-terminated: a run of k spaces is its last k bytes.
struct SpaceReservoir {
    unsigned char byte[BUFFER_SIZE];
};

extern DelimiterSet delimiter_set;
extern SpaceReservoir space_reservoir;

// Builds delimiter_set and space_reservoir; clean_line needs both.
void build_cleaner_tables();

// Cleans one zero-terminated line of at most 254 bytes (which it
// overwrites) and writes the result to out as one line.
void clean_line(unsigned char *line, TextSink *out);

// Gives clean_line's output for line[0..n), a line as text_gets reads it
// (an LF only as its last byte), by bit masks over the whole line instead
// of a byte loop per token; hands lines with a gap over 250 delimiters to
// clean_line. The line need not be zero-terminated, but LINE_SPAN bytes
// from its start must be readable.
constexpr std::size_t LINE_SPAN = BUFFER_SIZE;
void clean_line_fast(const unsigned char *line, std::size_t n, TextSink *out);

// Reads lines of in (up to an LF, or 254 bytes), cleans and writes each,
// until in ends or out fails.
void clean_stream(TextSource *in, TextSink *out);

#endif
