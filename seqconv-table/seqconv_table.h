// seqconv-table: makes a seqconv conversion table from the C library's
// character set converters.
#ifndef SEQCONV_TABLE_SEQCONV_TABLE_H
#define SEQCONV_TABLE_SEQCONV_TABLE_H

#include <climits>
#include <cstddef>
#include <iconv.h>
#include <sys/stat.h>

#include "output_file.h"   // the file -o names, written as '>' would
#include "table_format.h"  // WORD_MAX, TABLE_CAPACITY, word_can_hold: what seqconv loads

constexpr int BYTE_VALUES = 256;
constexpr std::size_t CHAR_ROOM = 32; // one character's bytes, converted

// --- One character through a converter ---------------------------------

constexpr int CHAR_ABSENT = -1;      // the target lacks it, or the bytes are no character
constexpr int CHAR_INCOMPLETE = -2;  // the bytes only begin a character
constexpr int CHAR_TOO_LONG = -3;    // more than CHAR_ROOM bytes

// Converts the n bytes at in as one character on its own: the converter
// starts from its initial state and is flushed after it. Returns the
// number of bytes put at out (0 if the character gave none), or one of the
// results above. An approximation (a conversion the C library counts as
// not reversible) is CHAR_ABSENT.
int convert_char(iconv_t cd, const unsigned char *in, std::size_t n, unsigned char *out);

// --- What kind a charset is --------------------------------------------

constexpr int CHARSET_UNKNOWN = -1;
constexpr int CHARSET_CANNOT_LOAD = -2;  // its converter would not load: see errno
constexpr int CHARSET_SINGLE_BYTE = 1;  // every byte is a character or none
constexpr int CHARSET_MULTI_BYTE = 2;   // some byte only begins a character

int charset_kind(const char *name);

// Why the C library's converter would not open, just after iconv_open
// failed: EINVAL for a name it does not know, else the shortage (EMFILE,
// ENFILE, ENOMEM) that kept it from loading one. Leaves errno so.
int converter_error();

// True for a name with one of the C library's "//" suffixes (//TRANSLIT,
// //IGNORE), which change what a character converts to.
bool has_conversion_suffix(const char *name);

// False for a name the C library would take as the locale's charset: an
// empty one, or one with nothing before its first '/'.
bool names_a_charset(const char *name);

// True for a charset whose characters hold NUL bytes (UTF-16, UTF-32,
// UCS-2, UCS-4, with or without a byte-order mark): a table can neither
// match nor write them.
bool charset_is_wide(const char *name);

// The first byte of a single-byte charset that a table cannot carry over
// to or from ASCII's text-stream bytes: a byte that is white space, CR,
// 0x1A or NUL in ASCII but another character there, or the byte there of
// such a character that is another. Returns false if there is none.
struct SpecialFault {
    int byte;                  // the byte of the charset
    unsigned long code_point;  // its character
};
bool find_special_fault(const char *name, SpecialFault *fault);

// "space", "line feed", ... for a byte that a table cannot rewrite, or
// nullptr; and what it is to the table ("white space", "NUL", ...).
const char *special_name(unsigned long c);
const char *special_kind(unsigned long c);

// --- The table being made ----------------------------------------------

struct TablePair {
    unsigned char replacement[CHAR_ROOM];
    unsigned char pattern[CHAR_ROOM];
    int replacement_len, pattern_len;
};

// A table draft holds a pair for every byte value of the single-byte side,
// the one that cannot be stored (NUL) included, so that going past what
// seqconv loads is seen here rather than by the loader.
struct TableDraft {
    TablePair pair[BYTE_VALUES];
    int pair_count;
    int fault_byte;  // the single-byte side's byte that made the table fail, or -1
    int error;       // DRAFT_CANNOT_LOAD: the errno of the converter that would not load
};

constexpr int DRAFT_OK = 0;
constexpr int DRAFT_FROM_UNKNOWN = -1;
constexpr int DRAFT_TO_UNKNOWN = -2;
constexpr int DRAFT_NO_SINGLE_BYTE = -3;  // neither side is single-byte
constexpr int DRAFT_TOO_MANY = -4;        // more than TABLE_CAPACITY pairs
constexpr int DRAFT_WORD_TOO_LONG = -5;   // see long_word_byte
constexpr int DRAFT_FULL = -6;            // add_pair: no room left
constexpr int DRAFT_UNSTORABLE = -7;      // a character that differs is white space, CR, 0x1A or NUL
constexpr int DRAFT_FROM_WIDE = -8;       // see charset_is_wide
constexpr int DRAFT_TO_WIDE = -9;
constexpr int DRAFT_EMPTY = -10;          // every character has the same bytes on both sides
constexpr int DRAFT_CANNOT_LOAD = -11;    // see error

// True for a word seqconv can hold: no white space, CR, 0x1A or NUL.
bool storable_word(const unsigned char *word, int len);

// Adds (replacement, pattern) unless the two are equal. Returns DRAFT_OK
// (added or left out), DRAFT_UNSTORABLE (a word a table cannot hold: the
// character would pass unconverted), DRAFT_WORD_TOO_LONG (a word over
// WORD_MAX) or DRAFT_FULL.
int add_pair(TableDraft *draft, const unsigned char *replacement, int replacement_len,
             const unsigned char *pattern, int pattern_len);

// Sorts the pairs by pattern bytes, drops repeated patterns and checks
// that seqconv can load them all. Returns DRAFT_OK, DRAFT_TOO_MANY, or
// DRAFT_EMPTY where no pair is left (a table of no record is no
// conversion).
int finish_draft(TableDraft *draft);

// Fills draft with the table that converts charset from to charset to.
// Returns DRAFT_OK or a failure above.
int make_table(const char *from, const char *to, TableDraft *draft);

// --- The table file ----------------------------------------------------

// The table as text, one pair per line, replacement first; the last pair
// ends without a line break, so that seqconv loads no empty record.
// Returns the number of bytes put at text (room for TABLE_TEXT_MAX).
constexpr std::size_t TABLE_TEXT_MAX = BYTE_VALUES * (2 * WORD_MAX + 2);
std::size_t format_table(const TableDraft *draft, char *text);

// --- Listing charsets --------------------------------------------------

// Writes, one line each and sorted, the single-byte charsets the C
// library has converters for and both of whose tables (to and from UTF-8)
// can be made: the name users know first, the charset's other names after
// it. Returns the number of lines written.
int list_single_byte_charsets();

#endif
