// The input's charset, named by TXTCLEANCHARSET: its letters and digits
// are word characters for the cleaner (charset.cpp).
#ifndef TXTCLEAN_CHARSET_H
#define TXTCLEAN_CHARSET_H

#include "byte_classes.h"
#include "mark_group.h"

// For a code page: bit k set where byte k of the 64 at p is one of its
// letters or digits, looked up byte by byte; and the same set as rows by
// low nibble (bit h of row l: the byte 0x80 + 16 h + l), for a lookup by
// byte shuffles.
Mask code_page_letters_bytewise(const unsigned char *p);
const unsigned char *code_page_letter_rows();

// For a code page: writes its letters and digits of line[0, n), the set
// bits of letters (a word a group of 64), back into text, where the line
// was written with them as spaces.
void unspace_letters(const unsigned char *line, std::size_t n, const Mask *letters, unsigned char *text);

// With UTF-8 chosen: whether a code point is a letter or a number
// (Unicode's L or N), or a combining mark (M).
bool unicode_word(unsigned cp);
bool unicode_mark(unsigned cp);

// Cleans and writes the UTF-8 line[0, n), which needs_stand_in says holds
// a byte 0x80-0xFF, by a stand-in line with one byte a character. Up to
// STAND_IN_READ bytes past n are read.
constexpr std::size_t STAND_IN_READ = 16;
void clean_stand_in(const unsigned char *line, std::size_t n, TextSink *out);

// Where a UTF-8 piece of n bytes cut at the most a line is read in
// pieces should end: before a character that would run past n, so that
// no character is cut; else n.
std::size_t utf8_piece_end(const unsigned char *line, std::size_t n);

#endif
