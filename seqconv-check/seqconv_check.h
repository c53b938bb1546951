// seqconv-check: reports what a seqconv table leaves unconverted in its
// inputs, where, and the traps in the table file itself. It loads and
// matches with seqconv's own routines.
#ifndef SEQCONV_CHECK_SEQCONV_CHECK_H
#define SEQCONV_CHECK_SEQCONV_CHECK_H

#include "seqconv.h"
#include "utf8.h"

#include <cstddef>
#include <cstdio>

// How findings are shown: each on a line, nothing, or only the names of
// the inputs with one.
constexpr int SHOW_ALL = 0;
constexpr int SHOW_NOTHING = 1;
constexpr int SHOW_NAMES = 2;

// --- The table -----------------------------------------------------------

// A word of the table file, where it stands (as the text stream delivers
// the file: lines counted by LF from 1, columns in bytes from 1).
constexpr int WORD_KEPT = WORD_MAX + 1;  // bytes kept of a word: enough to tell one over 7
struct TableWord {
    unsigned char byte[WORD_KEPT];
    int length;  // all of its bytes, kept or not
    int line, column;
    bool starts_line;  // no word before it on its line
};

// What the words of a table file are, up to the first that seqconv would
// refuse.
constexpr int WORDS_MAX = 2 * TABLE_CAPACITY + 1;
struct TableWords {
    TableWord word[WORDS_MAX];
    int count;
    bool ends_in_white;            // white space after the last word
    int white_line, white_column;  // where that white space starts
    int refused_word;              // the word seqconv refuses (over 7 bytes, or a 256th record), or -1
};

constexpr int TABLE_READ_OK = 0;
constexpr int TABLE_READ_ERROR = -1;

// Reads the words of a table stream. Returns TABLE_READ_OK or
// TABLE_READ_ERROR.
int read_table_words(TextSource *table, TableWords *words);

// Whether every non-empty field of one kind (patterns, or replacements)
// of conversion_table is whole UTF-8 characters, and some holds a byte
// 0x80-0xFF.
bool fields_are_utf8(bool patterns);

// Whether every replacement is whole UTF-8 characters, ASCII included:
// the output is then meant to be UTF-8.
bool replacements_are_utf8();

// Where conversion_table converts a code page to UTF-8 (each pattern one
// byte 0x80-0xFF, each replacement one character): the character each
// byte 0x80-0xFF becomes (NO_CHARACTER where no record has it), and true.
bool table_reading(unsigned short *character);

// Whether the loader stores an empty record after the words: they end in
// white space, are complete pairs, and leave room for one more record.
bool loads_empty_last_record(const TableWords *words);

// Whether each record of conversion_table can fire on some input, found
// by asking match_step about every byte in every state the table can
// reach. fires[r] for r below entry_count.
void find_firing_records(bool *fires);

// The record whose decision stops record r from firing when r's pattern
// is fed from state 0: the later record that waits for more bytes, fires
// first or has the same pattern. -1 if r fires.
int shadowing_record(int r, int *how);
constexpr int SHADOW_BEGINS_WITH = 1;  // the later pattern begins with r's and waits
constexpr int SHADOW_SAME = 2;         // the same pattern, later
constexpr int SHADOW_FIRES_FIRST = 3;  // a later pattern that r's begins with fires first

// Prints the table's findings, "TABLE:LINE:COLUMN: warning: ..." (or
// "error:" for what seqconv refuses). Returns the number printed.
int report_table(const char *name, const TableWords *words, int loaded, int show);

// --- The inputs ----------------------------------------------------------

struct InputReport {
    unsigned long long unconverted;  // sequences that went out as they came
    int distinct;
    bool other_findings;             // a 0x1A with bytes after it, lone CRs, invalid output
};

// Converts in as seqconv would and reports on it, under name. Needs
// conversion_table loaded. utf8_patterns: the table's patterns are UTF-8
// (group by character, columns in characters); utf8_output: every
// replacement is UTF-8 (check the output is). fd: in's descriptor, to
// count the bytes after a 0x1A (-1: none to count).
// reading: the table's reading of a code page (table_reading), for
// telling where the text reads better through another page, or nullptr.
void check_input(const char *name, TextSource *in, int fd, bool utf8_patterns, bool utf8_output,
                 const unsigned short *reading, int show, InputReport *report);

// Whether check_input passes over the bytes that cannot be reported (the
// default), or takes every byte by its decision: for the tests, which
// compare the two.
void check_passes_over(bool on);

// --- Reporting -------------------------------------------------------------

// Whether what report writes goes to standard output or nowhere.
void report_to(bool shown);
void report(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Where what report writes goes: standard output, or f (for the tests).
void report_into(std::FILE *f);

// Reports bytes for a reader: printable ASCII and whole UTF-8 characters
// as they are, anything else as \xHH, in double quotes.
void show_bytes(const unsigned char *p, std::size_t n);

// Reports word as one word a POSIX shell reads back as it is: in single
// quotes unless it holds only bytes no shell takes apart.
void show_shell_word(const char *word);


#endif
