// What a code point is to the UTF-8 cleaner: a word character (a letter
// or number), a combining mark, and how many columns it takes. One table,
// made when the program is compiled from the generated ranges
// (charset_classes.h), read by the stand-in line and by the cleaner by
// masks alike; nothing to set up.
#ifndef TXTCLEAN_UNICODE_CLASSES_H
#define TXTCLEAN_UNICODE_CLASSES_H

constexpr unsigned char CP_WORD = 1;        // a letter or number (L, N)
constexpr unsigned char CP_MARK = 2;        // a combining mark (M)
constexpr unsigned char CP_ZERO_WIDTH = 4;  // takes no column
constexpr unsigned char CP_WIDE = 8;        // takes two columns

// The classes of the Basic Multilingual Plane, a byte a code point (0 for
// ASCII, which the byte classes class), and of the code points past it.
struct PlaneClasses {
    unsigned char of[0x10000];
};
extern const PlaneClasses plane_classes;
unsigned char classes_past_plane(unsigned cp);

// The two-byte characters (U+0080-U+07FF: Latin, Greek, Cyrillic,
// Armenian, Hebrew, Arabic, ...) that are word characters of one column,
// as a row of bits by lead byte (bit k of row[lead]: the character of
// lead and 0x80 + k; no bit for a byte that leads no such character):
// made from the plane's table, for the cleaner by masks to tell the
// commonest letters with one look-up.
struct TwoByteWords {
    unsigned long long row[256];
};
extern const TwoByteWords two_byte_words;

// The classes of a code point from U+0080 on.
inline unsigned char code_point_class(unsigned cp)
{
    return cp < 0x10000 ? plane_classes.of[cp] : classes_past_plane(cp);
}

inline bool unicode_word(unsigned cp) { return code_point_class(cp) & CP_WORD; }

// The columns a character of these classes takes.
inline int display_width(unsigned char classes)
{
    return classes & CP_ZERO_WIDTH ? 0 : classes & CP_WIDE ? 2 : 1;
}

// A combining mark right after a letter or digit (or after such a
// character's marks) is part of that character; anywhere else a mark is a
// character of its own, and no word character.
inline bool joins_previous(bool after_word, unsigned char classes) { return after_word && (classes & CP_MARK); }

// The frames of a screen (box drawing, blocks, geometric shapes) by their
// UTF-8 bytes, which are all the cleaner needs to tell them: a lead byte
// and a second byte in a range, then any continuation byte.
#include "charset_classes.h"
constexpr unsigned char FRAME_LEAD = static_cast<unsigned char>(0xE0 | FRAME_FIRST >> 12);
constexpr unsigned char FRAME_SECOND_FIRST = static_cast<unsigned char>(0x80 | (FRAME_FIRST >> 6 & 0x3F));
constexpr unsigned char FRAME_SECOND_LAST = static_cast<unsigned char>(0x80 | (FRAME_LAST >> 6 & 0x3F));
static_assert(FRAME_FIRST >> 12 == FRAME_LAST >> 12 && (FRAME_FIRST & 0x3F) == 0 && (FRAME_LAST & 0x3F) == 0x3F,
              "the frames are whole rows of 64 code points under one lead byte");

inline bool frame_bytes(unsigned char lead, unsigned char second, unsigned char third)
{
    return lead == FRAME_LEAD && static_cast<unsigned char>(second - FRAME_SECOND_FIRST) <=
                                     FRAME_SECOND_LAST - FRAME_SECOND_FIRST &&
           (third & 0xC0) == 0x80;
}

#endif
