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
constexpr int RESERVOIR_SPACES = 250;  // the longest run of spaces at hand, and gap
// A UTF-8 piece is at most 254 characters (a letter or digit with the
// marks that join it is one), and is read from at most UTF8_PIECE_BYTES
// bytes: 254 characters of four bytes and some marks.
constexpr std::size_t UTF8_PIECE_BYTES = 1024;

// Whether a zero-terminated token looks like a word: TOKEN_KEEP, or why
// not.
int classify_token(const unsigned char *token);

// Cleans one zero-terminated line of at most 254 bytes (which it
// overwrites) and writes the result to out as one line.
void clean_line(unsigned char *line, TextSink *out);

// Gives clean_line's output for line[0..n), a line as text_gets reads it
// (an LF only as its last byte), by bit masks over the whole line instead
// of a byte loop per token. A line with a gap over 250 delimiters is
// handed back unwritten: the gap adds nothing and the columns after it
// move, which clean_line does. The line need not be zero-terminated, but
// LINE_SPAN bytes from its start must be readable.
constexpr std::size_t LINE_SPAN = BUFFER_SIZE;
constexpr int LINE_CLEANED = 0;
constexpr int LINE_HANDED_BACK = -1;
int clean_line_fast(const unsigned char *line, std::size_t n, TextSink *out);

// Cleans and writes line[0..n) as read: by clean_line_fast, or by
// clean_line where the fast cleaner hands it back.
void clean_read_line(const unsigned char *line, std::size_t n, TextSink *out);

// The input's charset (TXTCLEANCHARSET): none (the bytes as they are
// classed by default), a code page whose tables ship, or UTF-8.
constexpr int CHARSET_NONE = 0;
constexpr int CHARSET_CODE_PAGE = 1;
constexpr int CHARSET_UTF8 = 2;
constexpr int CHARSET_UNKNOWN = -1;

// Chooses the charset by name (ASCII case ignored; null or empty: none).
// Returns its kind, or CHARSET_UNKNOWN (and none is chosen).
int choose_charset(const char *name);
extern int charset_in_use;  // set by choose_charset only

// The names of the charsets choose_charset knows, as their tables are
// named ("cp437, cp737, ..., utf-8"); each has the C library's other
// names too.
const char *known_charsets();
inline int chosen_charset() { return charset_in_use; }

// Whether line[0, n) is UTF-8 input with a byte 0x80-0xFF: then it is
// cleaned by a stand-in line.
bool needs_stand_in(const unsigned char *line, std::size_t n);

// Reads lines of in (up to an LF, or 254 bytes), cleans and writes each,
// until in ends or out fails: each input buffer marked whole, its lines
// found and cleaned by the marks.
void clean_stream(TextSource *in, TextSink *out);

// The same, every line read and marked on its own: the plain loop.
void clean_stream_by_lines(TextSource *in, TextSink *out);

// The plain loop for UTF-8 input, every line gathered: lines read in
// pieces of at most 254 bytes that end before a character, never inside
// one (as clean_stream reads them when UTF-8 is chosen).
void clean_stream_utf8(TextSource *in, TextSink *out);

#endif
