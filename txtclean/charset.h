// The input's charset, named by TXTCLEANCHARSET: for a code page, the
// bytes whose class it changes (charset.cpp); for UTF-8, the cleaner by a
// stand-in line (stand_in.cpp).
#ifndef TXTCLEAN_CHARSET_H
#define TXTCLEAN_CHARSET_H

#include "byte_classes.h"
#include "mark_group.h"

// For the code page chosen: bit k set where byte k of the 64 at p is made
// a word byte (one of its letters, numbers or marks), or made a delimiter
// (0xFE or 0xFF standing for a character of neither kind), looked up byte
// by byte; and the same sets as rows by low nibble (bit h of row l: the
// byte 0x80 + 16 h + l), for a lookup by byte shuffles. No code page
// chosen: no such bytes.
Mask code_page_letters_bytewise(const unsigned char *p);
Mask code_page_spaced_bytewise(const unsigned char *p);
const unsigned char *code_page_letter_rows();
const unsigned char *code_page_spaced_rows();
bool code_page_spaces_any();

// For a code page: where line[0, n) was written to text with the default
// delimiters as spaces, writes its letters (the set bits of letters, a
// word a group of 64) back and its bytes made delimiters (spaced) as
// spaces.
void put_right_spaced(const unsigned char *line, std::size_t n, const Mask *letters, const Mask *spaced,
                      unsigned char *text);

constexpr std::size_t STAND_IN_READ = 16;

// Cleans and writes the first piece of the UTF-8 line[0, n), which holds a
// byte 0x80-0xFF, by a stand-in line with one byte a character: its
// characters up to the 254th with the marks that join it, and, where the
// line may go on past n (more), none that n does not hold whole. Returns
// the bytes the piece took. Up to STAND_IN_READ bytes past n are read.
std::size_t clean_stand_in(const unsigned char *line, std::size_t n, bool more, TextSink *out);

#endif
