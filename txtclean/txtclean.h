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

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = -1;

// Whether a token looks like a word, by its counts of word bytes (ASCII
// letters and digits, '-', '(', ')'), punctuation bytes and other bytes.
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

// Reads lines of in (up to an LF, or 254 bytes), cleans and writes each,
// until in ends or out fails.
void clean_stream(TextSource *in, TextSink *out);

#endif
