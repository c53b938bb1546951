// The marks of a whole input buffer, made 64 bytes at a time across line
// ends: a bit per byte for delimiters, word bytes, NULs and LFs. A line
// takes its masks from them (shifted to its start) and is found from the
// LF marks, so that a line costs what its bytes cost.
#ifndef TXTCLEAN_BUFFER_MARKS_H
#define TXTCLEAN_BUFFER_MARKS_H

#include "mark_group.h"
#include "txtclean.h"

// Words of marks for a buffer, and zero words after its last: a line's
// masks are read up to UTF8_PIECE_BYTES bits past its start.
constexpr std::size_t MARKS_AFTER = UTF8_PIECE_BYTES / GROUP_BYTES + 1;
constexpr std::size_t MARKED_WORDS = (TEXT_BLOCK + GROUP_BYTES - 1) / GROUP_BYTES + MARKS_AFTER;

struct BufferMarks {
    Mask delimiter[MARKED_WORDS], word[MARKED_WORDS], nul[MARKED_WORDS], lf[MARKED_WORDS];
    Mask letter[MARKED_WORDS];  // a code page's bytes made word bytes, when one is chosen
    Mask spaced[MARKED_WORDS];  // and those it makes delimiters
    // When UTF-8 is chosen: the bytes 0x80-0xFF and the continuation
    // bytes 0x80-0xBF; the first byte of every character, where the
    // continuation bytes of the box drawing, blocks and shapes
    // U+2500-U+25BF (the frames of a screen) are none; and the first bytes
    // of the other characters that are not ASCII, each to be read. The
    // delimiters are then the spaces and every byte of a frame.
    Mask high[MARKED_WORDS], cont[MARKED_WORDS], start[MARKED_WORDS], other[MARKED_WORDS];
    Mask e2[MARKED_WORDS], frame_second[MARKED_WORDS];  // 0xE2 and 0x94-0x96, while marking
};

// Marks p[0, n), n at most TEXT_BLOCK; reads up to 63 bytes past n (the
// stream's slack), whose marks the lines never take: a line ends by n.
void mark_buffer(const unsigned char *p, std::size_t n, BufferMarks *b);

// The chosen code page's bytes made word bytes (its letters, numbers and
// marks), and those made delimiters, among the 64 bytes at p, a bit each,
// in the marking's form (AVX2 byte shuffles, or byte by byte).
Mask code_page_letters(const unsigned char *p);
Mask code_page_spaced(const unsigned char *p);

// Writes the line p[at, at + n) of a buffer marked for a code page to
// text, each delimiter of its marks as a space (its letters are none):
// the AVX2 form by the marks themselves, the other by the bytes and the
// letter marks. Up to 63 bytes past n are read and written.
void write_delimiters_spaced(const unsigned char *p, std::size_t at, std::size_t n, const BufferMarks *b,
                             unsigned char *text);

// The 64 marks from bit at on.
inline Mask marks_from(const Mask *m, std::size_t at)
{
    const std::size_t w = at / 64, shift = at % 64;
    return shift == 0 ? m[w] : m[w] >> shift | m[w + 1] << (64 - shift);
}

// One past the end of the line that starts at s, as text_getline reads
// it: after its LF, or LINE_READ_MAX bytes on; 0 where it runs past the
// buffer's n bytes (its end is not known yet).
inline std::size_t line_end(const BufferMarks *b, std::size_t s, std::size_t n)
{
    const std::size_t cap = s + static_cast<std::size_t>(LINE_READ_MAX);
    for (std::size_t at = s; at < cap && at < n; at += 64) {
        const Mask lf = marks_from(b->lf, at);
        if (lf) {
            const std::size_t e = at + static_cast<std::size_t>(__builtin_ctzll(lf)) + 1;
            if (e <= cap && e <= n)
                return e;
            break;
        }
    }
    return cap <= n ? cap : 0;
}

// Cleans and writes the line p[at, at + n) of the marked buffer: by its
// masks, or by clean_line where the fast cleaner hands it back.
void clean_marked_line(const unsigned char *p, std::size_t at, std::size_t n, const BufferMarks *b, TextSink *out);

// Whether the line p[at, at + n) of a buffer marked for UTF-8 holds a
// byte 0x80-0xFF.
inline bool marked_high(const BufferMarks *b, std::size_t at, std::size_t n)
{
    Mask any = 0;
    for (std::size_t k = 0; k < n; k += GROUP_BYTES)
        any |= marks_from(b->high, at + k) & (n - k >= GROUP_BYTES ? ~Mask{0} : (Mask{1} << (n - k)) - 1);
    return any != 0;
}

// Cleans and writes the first piece of the UTF-8 line p[at, at + n) of a
// buffer marked for UTF-8 (n at most UTF8_PIECE_BYTES; more: the line
// goes on past n), as its stand-in line would be cleaned (clean_stand_in),
// by its characters' masks; sets *taken to the piece's bytes. A piece
// that may hold a gap over 250 characters, one with a character of other
// than one column, and one whose end n may cut, is handed back unwritten
// (LINE_HANDED_BACK), for clean_stand_in. Reads up to 16 bytes past n.
int clean_marked_utf8_line(const unsigned char *p, std::size_t at, std::size_t n, bool more, const BufferMarks *b,
                           TextSink *out, std::size_t *taken);

#endif
