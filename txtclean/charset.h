// The input's charset, named by TXTCLEANCHARSET: its letters and digits
// are word characters for the cleaner (charset.cpp).
#ifndef TXTCLEAN_CHARSET_H
#define TXTCLEAN_CHARSET_H

#include "txtclean.h"

// Cleans and writes line[0, n), which needs_stand_in says holds a letter,
// digit or UTF-8 character of the chosen charset, by a stand-in line with
// one byte a character.
void clean_stand_in(const unsigned char *line, std::size_t n, TextSink *out);

// Where a UTF-8 piece of n bytes cut at the most a line is read in
// pieces should end: before a character that would run past n, so that
// no character is cut; else n.
std::size_t utf8_piece_end(const unsigned char *line, std::size_t n);

#endif
