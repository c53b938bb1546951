// The cleaner's byte classes and fixed texts, all made when the program
// is compiled: nothing to set up, nothing to forget.
#ifndef TXTCLEAN_BYTE_CLASSES_H
#define TXTCLEAN_BYTE_CLASSES_H

#include "txtclean.h"

// The bytes that separate tokens, as a zero-terminated string: the space,
// then 0x80 to 0xFD.
struct DelimiterSet {
    unsigned char byte[BUFFER_SIZE];
};

constexpr DelimiterSet make_delimiter_set()
{
    DelimiterSet d{};
    int n = 0;
    d.byte[n++] = ' ';
    for (int c = 0x80; c <= 0xFD; ++c)
        d.byte[n++] = static_cast<unsigned char>(c);
    return d;
}

inline constexpr DelimiterSet delimiter_set = make_delimiter_set();

// 250 spaces, zero-terminated: a run of k spaces is its last k bytes.
struct SpaceReservoir {
    unsigned char byte[BUFFER_SIZE];
};

constexpr SpaceReservoir make_space_reservoir()
{
    SpaceReservoir r{};
    for (int i = 0; i < RESERVOIR_SPACES; ++i)
        r.byte[i] = ' ';
    return r;
}

inline constexpr SpaceReservoir space_reservoir = make_space_reservoir();

// What a byte adds to a token's counts: word bytes (ASCII letters and
// digits, '-', '(', ')') count in the low 16 bits, punctuation bytes
// ("[]!\"\\/%&.,") in the high 16 bits, other bytes nowhere.
constexpr unsigned WORD_BYTE = 1;
constexpr unsigned PUNCTUATION_BYTE = 1u << 16;

// What a byte is to the token search.
enum ScanClass : unsigned char { LINE_END, DELIMITER, TOKEN_BYTE };

// Every byte's classes, by role, as OpenBSD tr keeps its tables.
struct ByteClasses {
    unsigned weight[256];      // WORD_BYTE, PUNCTUATION_BYTE, or 0: an other byte
    unsigned char scan[256];   // a ScanClass
};

constexpr ByteClasses make_byte_classes()
{
    ByteClasses t{};
    for (int c = '0'; c <= '9'; ++c) t.weight[c] = WORD_BYTE;
    for (int c = 'A'; c <= 'Z'; ++c) t.weight[c] = WORD_BYTE;
    for (int c = 'a'; c <= 'z'; ++c) t.weight[c] = WORD_BYTE;
    for (char c : "-()")
        if (c)
            t.weight[static_cast<unsigned char>(c)] = WORD_BYTE;
    for (char c : "[]!\"\\/%&.,")
        if (c)
            t.weight[static_cast<unsigned char>(c)] = PUNCTUATION_BYTE;
    for (int c = 1; c < 256; ++c)
        t.scan[c] = TOKEN_BYTE;
    t.scan[0] = LINE_END;
    for (const unsigned char *d = delimiter_set.byte; *d; ++d)
        t.scan[*d] = DELIMITER;
    return t;
}

inline constexpr ByteClasses byte_class = make_byte_classes();

// The classes in use: byte_class, with the letters and digits of the
// input's code page made word bytes when TXTCLEANCHARSET names one
// (charset.cpp). The marking by compares knows byte_class only; the
// code page's letters are put right in its marks afterwards.
extern ByteClasses classes_in_use;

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

#endif
