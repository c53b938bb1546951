// The conversion table file, as seqconv loads it and seqconv-table writes
// it: its limits and the bytes a word can hold. The names in the messages
// are spelled from the same numbers.
#ifndef SEQCONV_TABLE_FORMAT_H
#define SEQCONV_TABLE_FORMAT_H

#include "textstream.h"

#define TABLE_WORD_MAX 7        // bytes of a replacement or pattern
#define TABLE_RECORDS_MAX 255   // records of a table
#define TABLE_SPELLED(n) TABLE_SPELLED_(n)
#define TABLE_SPELLED_(n) #n

constexpr int WORD_MAX = TABLE_WORD_MAX;
constexpr int FIELD_SIZE = WORD_MAX + 1;  // a word and its NUL
constexpr int TABLE_CAPACITY = TABLE_RECORDS_MAX;

// A word is a run of bytes other than white space. Of the other bytes, a
// CR is dropped and 0x1A ends the file as the text stream reads it, and a
// NUL ends the word for matching and writing: a word that must carry any
// of these cannot be written in a table.
inline bool word_can_hold(unsigned char c)
{
    return c != 0x00 && c != TEXT_SUB && !is_white(c);
}

#endif
