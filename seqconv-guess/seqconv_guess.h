// seqconv-guess: which of the shipped code pages a file is in, or what
// else it is (ASCII, UTF-8, UTF-16, binary), from one pass over its bytes.
#ifndef SEQCONV_GUESS_SEQCONV_GUESS_H
#define SEQCONV_GUESS_SEQCONV_GUESS_H

#include <cstddef>

// A-Z or a-z: the letters every page reads alike, and where ASCII words end.
inline bool ascii_letter(unsigned char b) { return static_cast<unsigned>((b | 0x20) - 'a') <= 'z' - 'a'; }

// Control bytes no text holds: not tab, LF, VT, FF, CR, 0x1A (the DOS end
// of text) or ESC (the colours of ANSI screens); NUL is counted apart.
constexpr unsigned TEXT_CONTROLS = 1u | 1u << '\t' | 1u << '\n' | 1u << 0x0B | 1u << 0x0C | 1u << '\r' | 1u << 0x1A | 1u << 0x1B;
constexpr bool stray_control(unsigned char b) { return b < 0x20 && !(TEXT_CONTROLS >> (b & 0x1F) & 1); }

// --- One pass over the file ---------------------------------------------

// UTF-8 text that was once read as a code page and saved as UTF-8 again
// (mojibake: "CafÃ©"), up to three times over: the characters, written
// back in the page, are UTF-8 again. A stage per time, each decoding the
// bytes the one before wrote. (The first stage decodes the file's own
// bytes, as the check of UTF-8 does: only its seen and possible count.)
constexpr unsigned long long ASCII_SAMPLE = 64 * 1024;  // bytes that tell the language by its ASCII letters
constexpr unsigned ASCII_LINE_PAIRS = 4096;  // the pairs of a line kept until it is known to hold a byte 0x80-0xFF
constexpr int MOJIBAKE_PAGES = 6;  // cp1252, iso-8859-1, cp437, cp850, koi8-r, mac-roman
constexpr int MOJIBAKE_TIMES = 3;
constexpr int ESCAPE_FINALS = 0x7F - 0x40;   // an escape sequence's last byte: 0x40-0x7E
constexpr unsigned ESCAPE_PARAMETERS = 32;  // bytes 0x20-0x3F between ESC [ and it, at most
constexpr int ESCAPE_NONE = 0, ESCAPE_BEGUN = 1, ESCAPE_PARAMETERS_READ = 2, ESCAPE_ENDED = 3;

// The state of an escape sequence (ESC [, at most ESCAPE_PARAMETERS bytes
// 0x20-0x3F, a last byte 0x40-0x7E) after byte b (from ESCAPE_ENDED or
// ESCAPE_NONE, ESCAPE_NONE); *length counts its parameter bytes.
inline int escape_after(int state, unsigned *length, unsigned char b)
{
    if (state == ESCAPE_BEGUN)
        return b == '[' ? (*length = 0, ESCAPE_PARAMETERS_READ) : ESCAPE_NONE;
    if (state != ESCAPE_PARAMETERS_READ)
        return ESCAPE_NONE;
    if (b >= 0x20 && b <= 0x3F)
        return ++*length > ESCAPE_PARAMETERS ? ESCAPE_NONE : ESCAPE_PARAMETERS_READ;
    return b >= 0x40 && b <= 0x7E ? ESCAPE_ENDED : ESCAPE_NONE;
}
struct MojibakeStage {
    unsigned code_point;     // of the character being decoded
    int need;                // its continuation bytes still due
    unsigned char lead;      // its lead byte, while the first is due
    bool possible;           // every character so far is one of the page's, and UTF-8 again
    bool seen;               // a character other than ASCII was written back
};

// What the guesses are made from: how often each byte and each pair of
// neighbouring bytes occurs (a pair is kept where a byte 0x80-0xFF is in
// it; a run of one byte three or more long counts as repeats of it, not
// as pairs: a frame's line, or no word), and whether the bytes are UTF-8.
struct FileCounts {
    unsigned long long bytes, high, nul_even, nul_odd, controls;
    // Of the first ASCII_SAMPLE bytes, the lines that hold a byte 0x80-0xFF
    // (a line ends at LF or CR; lines of ASCII alone tell nothing of the
    // page): the pairs of ASCII letters and edges (letters lower case, 26
    // an edge), the ASCII letters, the bytes 0x80-0xFF. The line being read
    // counts where it holds one: its pairs wait in line_pairs (27 * first +
    // second) until it ends, or are let go when there is no room.
    unsigned ascii_pairs[27][27];
    unsigned long long sample_letters, sample_high;
    unsigned char ascii_previous;      // the last byte of the sample, as an index above
    int sample_escape;                 // an escape sequence in the sample: ESCAPE_*
    unsigned sample_escape_length;
    bool line_high;
    unsigned line_letters, line_high_bytes, line_pair_count;
    unsigned short line_pairs[ASCII_LINE_PAIRS];
    unsigned long long byte[256];  // of the bytes 0x80-0xFF (others counted at some places only, read nowhere)
    unsigned pair[256][256];  // [first][second], saturating
    unsigned long long repeats[256];  // a byte 0x80-0xFF that is the third of a run or later
    unsigned long long lone[256];  // a byte 0x80-0xFF between ASCII that is no letter: a word of one
    bool lone_open;           // the last byte may be one: it is 0x80-0xFF after such ASCII
    unsigned long long inside[256];  // a byte 0x80-0xFF between ASCII letters: inside a word
    bool inside_open;         // the last byte may be one: it is 0x80-0xFF after an ASCII letter
    // Pairs of the last byte of an escape sequence (ESC [ ... final, as
    // ANSI art colours its screen) and a byte 0x80-0xFF after it:
    // [final - 0x40][byte - 0x80], saturating. The sequence is no letter
    // beside it.
    unsigned short escape_pairs[ESCAPE_FINALS][128];
    int escape_state;           // of a sequence the block's end cut: ESCAPE_*
    unsigned escape_length;     // its parameter bytes so far
    unsigned char escape_final; // its last byte, where it ended the block
    unsigned char first[2];   // the first two bytes, for a byte-order mark
    unsigned char previous, before_previous;  // the two bytes before the next block
    int utf8_need;            // continuation bytes the UTF-8 character still needs
    unsigned char utf8_lead;  // its lead byte, while its first is due
    unsigned utf8_code_point; // of the character so far
    bool utf8_valid;
    MojibakeStage mojibake[MOJIBAKE_PAGES][MOJIBAKE_TIMES + 1];
    unsigned mojibake_pages;   // bit m: page m's first stage is still possible
    unsigned mojibake_second;  // bit m: and its second stage
    unsigned mojibake_seen;    // bit m: its first stage wrote back a character other than ASCII
    unsigned mojibake_quiet;   // a character that changes no stage now (0 for none)
};

void start_counts(FileCounts *c);
// The sample's counts with the line still open where it holds a byte
// 0x80-0xFF: the pairs, the ASCII letters, the bytes 0x80-0xFF.
void sampled_ascii(const FileCounts *c, unsigned long long pairs[27][27], unsigned long long *letters,
                   unsigned long long *high);
// The next n bytes of the file: by the processor form's kernel, or
// plainly, every byte by the rule (for the tests).
void count_bytes(FileCounts *c, const unsigned char *p, std::size_t n);
void count_bytes_plainly(FileCounts *c, const unsigned char *p, std::size_t n);
// The next n bytes of a file that is UTF-8 so far, no character open,
// through the mojibake stages alone, those of the pages whose second
// stage is still possible: a piece at a time through each stage, to the
// stages' state the counts would give them byte by byte (mojibake_times
// reads it; the counts' page bits are left as they were). Whether the
// bytes are UTF-8 is for check_utf8 to say, beside it.
void count_mojibake_rest(FileCounts *c, const unsigned char *p, std::size_t n);

// --- The rest of a UTF-8 file --------------------------------------------

// Whether bytes that follow UTF-8 are UTF-8 and text too (no NUL, no
// control byte but TAB, LF, VT, FF, CR, 0x1A and ESC), at memory speed:
// for the bulk of a file once its counts can name nothing else (no
// mojibake page reads it). Where it fails the file is counted anew.
struct Utf8Check {
    unsigned char tail[3];     // the last three bytes checked, the latest last
    int need;                  // continuation bytes the character they leave open still needs
    unsigned char lead;        // its lead, while its first continuation is due
    bool failed;
    unsigned long long bytes;  // checked
};

void start_utf8_check(Utf8Check *k);
// The next n bytes: by the processor form's kernel, or plainly (for the tests).
void check_utf8(Utf8Check *k, const unsigned char *p, std::size_t n);
void check_utf8_plainly(Utf8Check *k, const unsigned char *p, std::size_t n);
// Whether every byte checked is so, and no character is left open.
bool utf8_check_passed(const Utf8Check *k);

// --- A file that is not UTF-8 as a whole, line by line ------------------

// Which of its lines are UTF-8 (with a character other than ASCII) and
// which hold bytes that are none, and (when asked: a second pass, for a
// file whose lines those are) the counts of those alone. A line
// ends at LF, CR LF or a lone CR; a line longer than the piece kept goes
// to the counts a piece at a time, from the piece its first stray byte is in.
constexpr std::size_t SURVEY_PIECE = 64 * 1024;
struct Utf8Lines {
    unsigned long long utf8_lines, other_lines;
    unsigned long long characters;  // of UTF-8 other than ASCII, in the UTF-8 lines
    unsigned long long longest;     // the most of them in one line
    unsigned long long stray;       // bytes that are no UTF-8
    unsigned long long first_line, first_column;  // of the first of them, from 1; columns count characters
    bool cut_at_end;                // the only stray bytes are a character the end of the file cut
    bool counting;                  // the lines with stray bytes go into other
    // The line being read.
    unsigned long long line, column, line_characters, line_stray;
    unsigned long long character_column;  // of the character begun
    int need, have;                       // its continuation bytes still due, its bytes so far
    unsigned char lead;
    bool after_cr;
    std::size_t kept;
    // Last, so that a look that does not count leaves them untouched (its
    // memory too; they hold what they held): the counts of the lines with
    // stray bytes, and the piece of the line kept for them.
    FileCounts other;
    unsigned char line_text[SURVEY_PIECE];
};

void start_utf8_lines(Utf8Lines *s, bool counting);
void survey_utf8_lines(Utf8Lines *s, const unsigned char *p, std::size_t n);
void finish_utf8_lines(Utf8Lines *s);

// --- What the file is ------------------------------------------------------

constexpr int KIND_ASCII = 0;      // no byte 0x80-0xFF
constexpr int KIND_UTF8 = 1;       // valid UTF-8 with a character other than ASCII
constexpr int KIND_UTF16LE = 2;    // a byte-order mark, or NULs in odd places
constexpr int KIND_UTF16BE = 3;
constexpr int KIND_BINARY = 4;     // NULs or control bytes no text has
constexpr int KIND_CODE_PAGE = 5;  // text in one of the code pages

int file_kind(const FileCounts *c);

// For a UTF-8 file: how many times over it was read as a code page and
// saved again, and as which (*page: an index of CODE_PAGES); 0 for none.
int mojibake_times(const FileCounts *c, int *page);
const char *kind_name(int kind);

// --- The code pages, ranked ------------------------------------------------

constexpr int PAGES_MAX = 64;

// Why a page scores as it does, in things a user can check.
struct PageScore {
    int page;              // index of CODE_PAGES
    long long score;       // in eighths of a bit: higher is likelier
    int language;          // index of LANGUAGES whose pairs fit best, or -1
    unsigned long long letter_pairs, undefined, controls, frames, boxes_by_boxes, boxes_by_letters,
        case_breaks, mixed_scripts, repeated_letters, other_script_letters, signs_in_words, listed_letters;
};

// Scores every code page for the file's bytes, best first. Returns the
// number of pages.
int rank_pages(const FileCounts *c, PageScore *out);

// Scores a reading of the bytes 0x80-0xFF that is no page of ours (a
// table's: character[b - 0x80], NO_CHARACTER where none) as a page.
void score_reading(const FileCounts *c, const unsigned short *character, PageScore *out);

// A text's score for a page is its likeliest language's: the weights of
// its letter pairs through the page (UNSEEN_PAIR for a pair the language
// never writes) and an ASCII_SHARE-th of its ASCII pairs' weights (the
// sample's), less the costs of what reads as no text (signs beside
// letters, boxes, bytes the page has no character for, ...).
constexpr long long UNSEEN_PAIR = -18 * 8;
constexpr long long ASCII_SHARE = 4;

// The weight, in eighths of a bit, language l gives the pair of letters
// (lower case; U+0020 for a word's edge): by the index the scores look
// pairs up in; UNSEEN_PAIR's where the language never writes it.
long long letter_pair_weight(int l, unsigned first, unsigned second);

// Whether that reading and a page read every byte 0x80-0xFF the file holds
// as the same character.
bool reads_alike(const FileCounts *c, const unsigned short *character, int page);

// Whether two pages read every byte 0x80-0xFF the file holds as the same
// character.
bool same_text(const FileCounts *c, int page_a, int page_b);

// Of pages that read the file alike, the one named: the first of ISO
// 8859, KOI8, Windows, DOS and Mac pages, each in order of number.
int preference(int page);

// The least difference of scores, in eighths of a bit, between the best
// page and the next that reads the file otherwise, for a guess.
constexpr long long DECIDING_MARGIN = 2 * 8;
// For a list of letters (a keymap, an alphabet), a bit a listed letter.
constexpr long long LISTED_MARGIN = 1 * 8;

// Whether the best of count ranked pages is told from the rest, as
// seqconv-guess is sure of a page: no page reads the file otherwise, or
// the best scores DECIDING_MARGIN above the first that does
// (ranked[*other], *other == count where none does); LISTED_MARGIN a
// letter, where more, for a list of letters.
bool best_is_told(const FileCounts *c, const PageScore *ranked, int count, int *other);

// The folder of the shipped tables (tables_folder.cpp), or nullptr where
// it cannot be told.
const char *tables_folder();

// --- What a file is (file_verdict.cpp) -----------------------------------

// A file as seqconv-guess names it.
struct Verdict {
    const char *kind;   // ascii, utf-8, ..., code-page, mojibake, utf-8-cut, utf-8-stray, mixed
    int page;           // index of CODE_PAGES, or -1
    int times;          // of mojibake
    bool sure;
    char what[320];     // the line after "FILE: "
    char repair[512];   // after it: the tables that put mojibake right
    char reason[224];   // why it is not sure, or what is not UTF-8 in it
    const FileCounts *ranked_by;  // where pages were ranked: the counts they read alike by, else nullptr
    int ranked_count;             // and how many (verdict_candidates)
};

// Reads fd from where it stands to its end and says what the file is. A
// file of UTF-8 lines beside others is looked at again: a regular file
// read again from where it began, other input kept in a file of no name
// in TMPDIR while it is read. Returns 0, or the errno of a failed read.
int file_verdict(int fd, Verdict *out);

// The pages the last verdict ranked, best first (ranked_count of them).
const PageScore *verdict_candidates();

#endif
