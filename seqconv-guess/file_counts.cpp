// One pass over the file's bytes: each byte, each pair holding a byte
// 0x80-0xFF, where its NULs stand, and whether it is UTF-8.
#include "seqconv_guess.h"

#include "byte_masks.h"
#include "charset_classes.h"
#include "forms.h"
#include "utf8.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define GUESS_HAVE_AVX2 1
#include <immintrin.h>
#endif

namespace {


// The pages mojibake is made through, by the names of CODE_PAGES, in the
// order a tie names them.
const char *const MOJIBAKE_PAGE_NAMES[MOJIBAKE_PAGES] = {"cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r",
                                                         "mac-roman"};

// Each mojibake page's byte for a character other than ASCII, for writing
// it back: the characters in blocks of 256, each block the pages use
// numbered once (under 16 of them: the tests check every character).
constexpr int BACK_BLOCKS = 16;
struct PagesBack {
    int page[MOJIBAKE_PAGES];                            // index of CODE_PAGES
    unsigned char block[256];                            // of code point >> 8: 1 + its number, 0 for none
    unsigned char byte[MOJIBAKE_PAGES][BACK_BLOCKS][256];  // 0 for none
    unsigned char having[BACK_BLOCKS][256];                // bit m: page m has the character
    int blocks;
};
PagesBack pages_back;

void number_back_bytes()
{
    PagesBack &back = pages_back;
    for (int m = 0; m < MOJIBAKE_PAGES; ++m) {
        for (int i = 0; i < static_cast<int>(sizeof CODE_PAGES / sizeof CODE_PAGES[0]); ++i)
            if (std::strcmp(CODE_PAGES[i].name, MOJIBAKE_PAGE_NAMES[m]) == 0)
                back.page[m] = i;
        for (int b = 0x80; b < 256; ++b) {
            // A byte 0x80-0x9F that the page leaves undefined is read as
            // the C1 control of its number, as browsers and Windows read
            // it, and so written back.
            unsigned cp = CODE_PAGES[back.page[m]].character[b - 0x80];
            if (cp == NO_CHARACTER && b < 0xA0)
                cp = static_cast<unsigned>(b);
            if (cp == NO_CHARACTER)
                continue;
            if (back.block[cp >> 8] == 0 && back.blocks < BACK_BLOCKS)
                back.block[cp >> 8] = static_cast<unsigned char>(++back.blocks);
            const int block = back.block[cp >> 8] - 1;
            if (block >= 0) {
                back.byte[m][block][cp & 0xFF] = static_cast<unsigned char>(b);
                back.having[block][cp & 0xFF] = static_cast<unsigned char>(back.having[block][cp & 0xFF] | 1u << m);
            }
        }
    }
}

// The number of the block that holds a character, or -1 where no page of
// them has one there.
int block_of(unsigned cp) { return cp < 0x10000 ? pages_back.block[cp >> 8] - 1 : -1; }

// Page m's byte for a character 0x80 or over, or 0.
unsigned char back_byte(int m, unsigned cp)
{
    const int block = block_of(cp);
    return block < 0 ? 0 : pages_back.byte[m][block][cp & 0xFF];
}

// Byte b into the decoding of stage s: the character it ends (its code
// point), STAGE_OPEN while the character goes on, or STAGE_BROKEN where b
// is no UTF-8 there.
constexpr long STAGE_OPEN = -1, STAGE_BROKEN = -2;
inline long stage_step(MojibakeStage &s, unsigned char b)
{
    if (s.need > 0) {
        const bool fits = s.lead ? utf8_first_continuation(s.lead, b) : (b & 0xC0) == 0x80;
        s.lead = 0;
        if (!fits)
            return STAGE_BROKEN;
        s.code_point = s.code_point << 6 | (b & 0x3Fu);
        return --s.need > 0 ? STAGE_OPEN : static_cast<long>(s.code_point);
    }
    if (b < 0x80)
        return b;
    const int length = utf8_lead_length(b);
    if (length < 2)
        return STAGE_BROKEN;
    s.need = length - 1;
    s.lead = b;
    s.code_point = b & (0x7Fu >> length);
    return STAGE_OPEN;
}

// Byte b into stage t (1 or more) of page m: decoded as UTF-8, each
// character whole written back in the page and fed to the next stage.
void mojibake_byte(FileCounts *c, int m, int t, unsigned char b)
{
    MojibakeStage &s = c->mojibake[m][t];
    if (!s.possible)
        return;
    const long got = stage_step(s, b);
    if (got == STAGE_BROKEN)
        s.possible = false;
    if (got < 0)
        return;
    const unsigned cp = static_cast<unsigned>(got);
    s.seen = s.seen || cp >= 0x80;
    if (t == MOJIBAKE_TIMES)
        return;  // the last stage only decodes
    const unsigned char back = cp < 0x80 ? static_cast<unsigned char>(cp) : back_byte(m, cp);
    if (back == 0 && cp != 0) {
        // No character of the page: this text was never written through
        // it, so it was damaged no more times than this stage undoes.
        c->mojibake[m][t + 1].possible = false;
        return;
    }
    mojibake_byte(c, m, t + 1, back);
}

// A character of the file, decoded as UTF-8, through the first stage of
// each page still possible: written back in it, where it has the
// character, and on to the next stage where that is still possible too.
// (Mostly none is: a character then costs a look in the table.)
inline void mojibake_character(FileCounts *c, unsigned cp)
{
    const int block = block_of(cp);
    const unsigned having = block < 0 ? 0 : pages_back.having[block][cp & 0xFF];
    // Where every page still possible has the character, has seen one
    // before and has its second stage lost, nothing changes.
    if ((c->mojibake_pages & (~having | ~c->mojibake_seen | c->mojibake_second)) == 0) {
        c->mojibake_quiet = cp;  // and will not for it again
        return;
    }
    for (unsigned lost = c->mojibake_pages & ~having; lost != 0; lost &= lost - 1)
        c->mojibake[__builtin_ctz(lost)][0].possible = false;
    c->mojibake_pages &= having;
    for (unsigned fresh = c->mojibake_pages & ~c->mojibake_seen; fresh != 0; fresh &= fresh - 1)
        c->mojibake[__builtin_ctz(fresh)][0].seen = true;
    c->mojibake_seen |= c->mojibake_pages;
    for (unsigned going = c->mojibake_pages & c->mojibake_second; going != 0; going &= going - 1) {
        const int m = __builtin_ctz(going);
        mojibake_byte(c, m, 1, pages_back.byte[m][block][cp & 0xFF]);
        if (!c->mojibake[m][1].possible)
            c->mojibake_second &= ~(1u << m);
    }
}

// An ASCII byte after a character: through the stages after the first,
// where one may be inside a character.
void mojibake_ascii(FileCounts *c, unsigned char b)
{
    for (unsigned going = c->mojibake_pages & c->mojibake_second; going != 0; going &= going - 1) {
        const int m = __builtin_ctz(going);
        mojibake_byte(c, m, 1, b);
        if (!c->mojibake[m][1].possible)
            c->mojibake_second &= ~(1u << m);
    }
}

// --- The stages a piece at a time, for the rest of a file that is UTF-8

// Each mojibake page's byte for a character of two UTF-8 bytes, by those
// bytes ([lead - 0xC0][continuation - 0x80]): back_byte without its
// blocks, for the characters mojibake is mostly made of.
unsigned char back_of_two[MOJIBAKE_PAGES][32][64];

void number_two_byte_backs()
{
    for (int m = 0; m < MOJIBAKE_PAGES; ++m)
        for (unsigned lead = 0xC2; lead <= 0xDF; ++lead)
            for (unsigned next = 0x80; next <= 0xBF; ++next)
                back_of_two[m][lead - 0xC0][next - 0x80] = back_byte(m, (lead & 0x1Fu) << 6 | (next & 0x3Fu));
}

// A piece's bytes through stage t of page m, as mojibake_byte takes them
// one by one: what the stage writes back goes to out (room for n), its
// length returned (never more than n: a character writes back one byte
// at most). Where the page lacks a character, the next stage is not
// possible. (The counts have the first stage lost then; either way no
// mojibake of the page is left.)
std::size_t stage_piece(FileCounts *c, int m, int t, const unsigned char *in, std::size_t n, unsigned char *out)
{
    MojibakeStage s = c->mojibake[m][t];  // here, not where out may alias it
    const bool writing = t < MOJIBAKE_TIMES && c->mojibake[m][t + 1].possible;
    std::size_t k = 0, i = 0;
    while (i < n) {
        const unsigned char b = in[i];
        unsigned char back;
        if (s.need == 0 && b < 0x80) {
            const std::size_t end = end_of_ascii(in, i + 1, n);  // ASCII passes as it is
            if (writing)
                std::memcpy(out + k, in + i, end - i), k += end - i;
            i = end;
            continue;
        }
        if (s.need == 0 && i + 2 <= n && utf8_lead_length(b) == 2 && (in[i + 1] & 0xC0) == 0x80) {
            back = back_of_two[m][b - 0xC0][in[i + 1] - 0x80];
            i += 2;
        } else if (s.need == 0 && i + 3 <= n && utf8_lead_length(b) == 3 && utf8_first_continuation(b, in[i + 1]) &&
                   (in[i + 2] & 0xC0) == 0x80) {
            back = back_byte(m, utf8_code_point(in + i, 3));
            i += 3;
        } else {
            // A character cut by the piece's end, or one of four bytes.
            // (ASCII is taken above: what ends here is 0x80 or over.)
            const long got = stage_step(s, b);
            ++i;
            if (got == STAGE_BROKEN) {
                s.possible = false;
                break;
            }
            if (got == STAGE_OPEN)
                continue;
            back = back_byte(m, static_cast<unsigned>(got));
        }
        s.seen = true;
        if (writing && back == 0)
            c->mojibake[m][t + 1].possible = false;  // (what is written now is read by no stage)
        out[k] = back, k += writing;
    }
    c->mojibake[m][t] = s;
    return k;
}

}  // namespace

void count_mojibake_rest(FileCounts *c, const unsigned char *p, std::size_t n)
{
    constexpr std::size_t PIECE = 4096;
    static unsigned char written[2][PIECE];
    for (std::size_t at = 0; at < n; at += PIECE) {
        const std::size_t piece = n - at < PIECE ? n - at : PIECE;
        for (int m = 0; m < MOJIBAKE_PAGES; ++m) {
            MojibakeStage *stages = c->mojibake[m];
            if (!(stages[0].possible && stages[1].possible))
                continue;  // no mojibake through this page, whatever follows
            const unsigned char *in = p + at;
            std::size_t length = piece;
            for (int t = 0; t <= MOJIBAKE_TIMES && stages[t].possible; ++t) {
                unsigned char *out = written[t % 2];
                length = stage_piece(c, m, t, in, length, out);
                in = out;
            }
        }
    }
}

void start_counts(FileCounts *c)
{
    std::memset(c, 0, sizeof *c);
    c->utf8_valid = true;
    if (pages_back.blocks == 0) {
        number_back_bytes();
        number_two_byte_backs();
    }
    for (auto &page : c->mojibake)
        for (MojibakeStage &s : page)
            s.possible = true;
    c->mojibake_pages = c->mojibake_second = (1u << MOJIBAKE_PAGES) - 1;
}

int mojibake_times(const FileCounts *c, int *page)
{
    int best = 0;
    for (int m = 0; m < MOJIBAKE_PAGES && c->utf8_valid; ++m) {
        int times = 0;
        // Stage t + 1 decodes what stage t wrote back: it is UTF-8 again,
        // and held a character other than ASCII.
        while (times < MOJIBAKE_TIMES && c->mojibake[m][times].possible && c->mojibake[m][times].seen &&
               c->mojibake[m][times + 1].possible && c->mojibake[m][times + 1].need == 0)
            ++times;
        if (times > best) {
            best = times;
            *page = pages_back.page[m];
        }
    }
    return best;
}

namespace {

// An ASCII byte that is no letter: where a word ends.
bool word_edge(unsigned char b) { return b < 0x80 && !ascii_letter(b); }

// The line read so far into the sample's counts; its pairs let go.
void keep_line(FileCounts *c)
{
    for (unsigned k = 0; k < c->line_pair_count; ++k)
        ++c->ascii_pairs[c->line_pairs[k] / 27][c->line_pairs[k] % 27];
    c->sample_letters += c->line_letters, c->sample_high += c->line_high_bytes;
    c->line_pair_count = c->line_letters = c->line_high_bytes = 0;
}

void end_sample_line(FileCounts *c)
{
    if (c->line_high)
        keep_line(c);
    c->line_pair_count = c->line_letters = c->line_high_bytes = 0;
    c->line_high = false;
}

}  // namespace

void sampled_ascii(const FileCounts *c, unsigned long long pairs[27][27], unsigned long long *letters,
                   unsigned long long *high)
{
    for (int a = 0; a < 27; ++a)
        for (int b = 0; b < 27; ++b)
            pairs[a][b] = c->ascii_pairs[a][b];
    *letters = c->sample_letters, *high = c->sample_high;
    if (!c->line_high)
        return;
    for (unsigned k = 0; k < c->line_pair_count; ++k)
        ++pairs[c->line_pairs[k] / 27][c->line_pairs[k] % 27];
    *letters += c->line_letters, *high += c->line_high_bytes;
}

namespace {

// The pairs of ASCII letters and word edges of the file's first bytes,
// for its language, of the lines that hold a byte 0x80-0xFF. A byte
// 0x80-0xFF is an edge here.
void count_ascii_pairs(FileCounts *c, const unsigned char *p, std::size_t n)
{
    const std::size_t room = c->bytes < ASCII_SAMPLE ? static_cast<std::size_t>(ASCII_SAMPLE - c->bytes) : 0;
    unsigned char last = c->bytes == 0 ? 26 : c->ascii_previous;
    for (std::size_t i = 0; i < n && i < room; ++i) {
        const unsigned char b = p[i];
        // The bytes of an escape sequence after ESC [ (its parameters and
        // the one that ends it, often m) are no letters of the text.
        const bool escaped = c->sample_escape == ESCAPE_PARAMETERS_READ || (c->sample_escape == ESCAPE_BEGUN && b == '[');
        c->sample_escape = b == 0x1B ? ESCAPE_BEGUN : escape_after(c->sample_escape, &c->sample_escape_length, b);
        const unsigned char at = !escaped && ascii_letter(b) ? static_cast<unsigned char>((b | 0x20) - 'a') : 26;
        if (at != 26 || last != 26) {
            // A long line: kept so far where it holds a high byte, else
            // its start let go.
            if (c->line_pair_count == ASCII_LINE_PAIRS && c->line_high)
                keep_line(c);
            else if (c->line_pair_count == ASCII_LINE_PAIRS)
                c->line_pair_count = c->line_letters = 0;
            c->line_pairs[c->line_pair_count++] = static_cast<unsigned short>(27 * last + at);
        }
        c->line_letters += at != 26;
        if (b >= 0x80)
            c->line_high = true, ++c->line_high_bytes;
        if (b == '\n' || b == '\r')
            end_sample_line(c);
        last = at;
    }
    c->ascii_previous = last;
}

// The counts every byte may add to, kept in registers through a block.
struct Running {
    unsigned long long high, controls, nul_even, nul_odd;
    bool lone_open, inside_open, utf8_valid;
};

Running running_of(const FileCounts *c)
{
    return Running{c->high, c->controls, c->nul_even, c->nul_odd, c->lone_open, c->inside_open, c->utf8_valid};
}

void keep_running(FileCounts *c, const Running &r)
{
    c->high = r.high, c->controls = r.controls, c->nul_even = r.nul_even, c->nul_odd = r.nul_odd;
    c->lone_open = r.lone_open, c->inside_open = r.inside_open;
}

// A byte of a file that is UTF-8 so far, after previous: whether it still
// is. Each character other than ASCII goes through the mojibake stages;
// ASCII passes them as it is, and needs passing only where a stage may be
// inside a character: after a byte 0x80-0xFF.
bool count_utf8(FileCounts *c, unsigned char b, unsigned char previous)
{
    if (c->utf8_need > 0) {
        const bool fits = c->utf8_lead ? utf8_first_continuation(c->utf8_lead, b) : (b & 0xC0) == 0x80;
        c->utf8_lead = 0;
        c->utf8_valid = fits;
        c->utf8_code_point = c->utf8_code_point << 6 | (b & 0x3Fu);
        if (fits && --c->utf8_need == 0 && c->mojibake_pages != 0)
            mojibake_character(c, c->utf8_code_point);
        return fits;
    }
    if (b < 0x80) {
        if (previous >= 0x80 && c->mojibake_pages != 0)
            mojibake_ascii(c, b);
        return true;
    }
    const int length = utf8_lead_length(b);
    c->utf8_valid = length > 1;
    c->utf8_need = length - 1;
    c->utf8_lead = b;
    c->utf8_code_point = b & (0x7Fu >> length);
    return c->utf8_valid;
}

// One byte's counts, all but whether it is an ASCII letter: b at place at
// of the file, after the bytes previous and before_previous. A byte of
// printable ASCII after ASCII counts nothing here, so the kernels call
// this only where the byte or the one before is 0x80-0xFF, the byte is a
// control byte, or it is one of the file's first two.
inline void count_byte(FileCounts *c, Running &r, unsigned char b, unsigned char previous,
                       unsigned char before_previous, unsigned long long at)
{
    // A byte 0x80-0xFF with ASCII that is no letter on both sides.
    if (r.lone_open && word_edge(b))
        ++c->lone[previous];
    r.lone_open = b >= 0x80 && (at == 0 || word_edge(previous));
    // And one between ASCII letters.
    if (r.inside_open && ascii_letter(b))
        ++c->inside[previous];
    r.inside_open = b >= 0x80 && ascii_letter(previous);
    if (at < 2)
        c->first[at] = b;
    ++c->byte[b];
    if (b >= 0x80 && b == previous && b == before_previous && at >= 2)
        ++c->repeats[b];  // the third of a run or later
    else if ((b | previous) >= 0x80 && at > 0 && c->pair[previous][b] != ~0u)
        ++c->pair[previous][b];
    if (b < 0x20) {
        if (b == 0)
            ++(at % 2 ? r.nul_odd : r.nul_even);
        r.controls += stray_control(b);
    }
    r.high += b >= 0x80;
    if (r.utf8_valid)
        r.utf8_valid = count_utf8(c, b, previous);
}

// An escape sequence, from p[k] on in a block of n bytes: its state as
// it goes, and where it ends, the pair of its last byte and a byte
// 0x80-0xFF after it. A sequence the block's end cuts goes on in the next
// (continue_escape at its start).
void continue_escape(FileCounts *c, const unsigned char *p, std::size_t k, std::size_t n)
{
    for (; k < n && c->escape_state != ESCAPE_NONE; ++k) {
        const unsigned char b = p[k];
        if (c->escape_state == ESCAPE_ENDED) {
            if (b >= 0x80) {
                unsigned short &pair = c->escape_pairs[c->escape_final - 0x40][b - 0x80];
                if (pair != 0xFFFF)
                    ++pair;
            }
            c->escape_state = ESCAPE_NONE;
            continue;
        }
        c->escape_state = escape_after(c->escape_state, &c->escape_length, b);
        c->escape_final = b;
    }
}

void begin_escape(FileCounts *c, const unsigned char *p, std::size_t j, std::size_t n)
{
    c->escape_state = ESCAPE_BEGUN;
    continue_escape(c, p, j + 1, n);
}

// The plain pass: every byte by the rule, from p[from] to p[to] (an
// escape sequence read on to the block's end, p[n]).
void count_plainly(FileCounts *c, const unsigned char *p, std::size_t from, std::size_t to, std::size_t n)
{
    const unsigned long long base = c->bytes;
    Running r = running_of(c);
    for (std::size_t i = from; i < to; ++i) {
        const unsigned char previous = i > 0 ? p[i - 1] : c->previous;
        const unsigned char before = i > 1 ? p[i - 2] : i == 1 ? c->previous : c->before_previous;
        count_byte(c, r, p[i], previous, before, base + i);
        if (p[i] == 0x1B)
            begin_escape(c, p, i, n);
    }
    keep_running(c, r);
}

// What the next block reads of this one.
void end_block(FileCounts *c, const unsigned char *p, std::size_t n)
{
    c->bytes += n;
    if (n >= 2) {
        c->previous = p[n - 1], c->before_previous = p[n - 2];
    } else if (n == 1) {
        c->before_previous = c->previous, c->previous = p[0];
    }
}

// The kernels: for each 64 bytes from p[i] (i >= 2), the places to count,
// a bit each, and the bytes 0x80-0xFF among them; each kind of place adds
// only what it can, as count_byte would. (64 bytes at a time: a loop over
// the bits ends at a branch no processor foresees, once a kind per 64.)
constexpr std::size_t GROUP = 64;
struct Places {
    unsigned long long repeat;   // 0x80-0xFF, the third of a run or later
    unsigned long long high;     // other bytes 0x80-0xFF
    unsigned long long after;    // ASCII after a byte 0x80-0xFF
    unsigned long long control;  // control bytes
};

std::size_t place(std::size_t i, unsigned long long bits) { return i + static_cast<std::size_t>(__builtin_ctzll(bits)); }

// The file's UTF-8 so far, at its bytes 0x80-0xFF and the ASCII after
// them (which mojibake stages may be waiting on): a character whole
// before end (where the kernel stops) at once, the rest a byte at a time.
// The places before resume are the rest of a character counted.
void count_utf8_places(FileCounts *c, Running &r, const unsigned char *p, std::size_t i, unsigned long long m,
                       std::size_t end, std::size_t &resume)
{
    for (; m != 0 && r.utf8_valid; m &= m - 1) {
        const std::size_t j = place(i, m);
        if (j < resume)
            continue;
        const int length = c->utf8_need == 0 && p[j] >= 0x80 ? utf8_length(p + j, end - j) : 0;
        if (length == 0) {
            r.utf8_valid = count_utf8(c, p[j], p[j - 1]);  // ASCII, a character begun or cut, or no UTF-8
            continue;
        }
        if (c->mojibake_pages != 0) {
            const unsigned cp = utf8_code_point(p + j, length);
            if (cp != c->mojibake_quiet)
                mojibake_character(c, cp);
        }
        // Its continuation bytes are passed over: in this group by their
        // bits, in the next by resume.
        const unsigned k = static_cast<unsigned>(j - i), rest = static_cast<unsigned>(length) - 1;
        if (k + rest < 64)
            m &= ~(((1ull << rest) - 1) << (k + 1));
        else
            resume = j + static_cast<std::size_t>(length);
    }
}

inline void count_places(FileCounts *c, Running &r, const unsigned char *p, std::size_t i, const Places &at,
                         std::size_t end, std::size_t n, std::size_t &resume)
{
    if (r.utf8_valid)
        count_utf8_places(c, r, p, i, at.repeat | at.high | at.after, end, resume);
    // Repeats side by side are of one byte: a run of bits at once.
    for (unsigned long long m = at.repeat; m != 0;) {
        const unsigned first = static_cast<unsigned>(__builtin_ctzll(m));
        const unsigned long long run = m >> first;
        const unsigned length = ~run == 0 ? 64 - first : static_cast<unsigned>(__builtin_ctzll(~run));
        const unsigned char b = p[i + first];
        c->byte[b] += length, c->repeats[b] += length;
        m = length + first >= 64 ? 0 : m & (~0ull << (first + length));
    }
    for (unsigned long long m = at.high; m != 0; m &= m - 1) {
        const std::size_t j = place(i, m);
        const unsigned char b = p[j];
        ++c->byte[b];
        unsigned &pair = c->pair[p[j - 1]][b];
        pair += pair != ~0u;
    }
    for (unsigned long long m = at.after; m != 0; m &= m - 1) {
        const std::size_t j = place(i, m);
        const unsigned char b = p[j], previous = p[j - 1];
        unsigned &pair = c->pair[previous][b];
        pair += pair != ~0u;
        // A byte 0x80-0xFF with ASCII that is no letter on both sides.
        c->lone[previous] += unsigned{word_edge(b)} & unsigned{word_edge(p[j - 2])};
        c->inside[previous] += unsigned{ascii_letter(b)} & unsigned{ascii_letter(p[j - 2])};
    }
    for (unsigned long long m = at.control; m != 0; m &= m - 1) {
        const std::size_t j = place(i, m);
        const unsigned char b = p[j];
        if (b == 0)
            ++((c->bytes + j) % 2 ? r.nul_odd : r.nul_even);
        r.controls += stray_control(b);
        if (b == 0x1B)
            begin_escape(c, p, j, n);
    }
}

// Where a kernel stops, the place after it by the rule: whether the byte
// before may be a word of one (0x80-0xFF after ASCII that is no letter),
// or inside a word (after an ASCII letter).
void end_kernel(Running &r, const unsigned char *p, std::size_t i)
{
    r.lone_open = p[i - 1] >= 0x80 && word_edge(p[i - 2]);
    r.inside_open = p[i - 1] >= 0x80 && ascii_letter(p[i - 2]);
}

constexpr unsigned long long ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;

unsigned long long word_at(const unsigned char *p)
{
    unsigned long long w;
    std::memcpy(&w, p, 8);
    return w;
}

// The top bits of the 8 bytes of m (nothing else set) as 8 bits: each
// lands in the top byte of the product, no two terms meeting.
unsigned long long top_bits(unsigned long long m) { return ((m >> 7) * 0x0102040810204080ull) >> 56; }

// Where a word's bytes equal those of another: a byte is 0 in their XOR.
unsigned long long same_bytes(unsigned long long a, unsigned long long b)
{
    const unsigned long long x = a ^ b;
    return ~(((x & ~HIGH) + ~HIGH) | x) & HIGH;
}

// Portable: 8 bytes a word, 8 words a group.
void count_by_words(FileCounts *c, const unsigned char *p, std::size_t *from, std::size_t n)
{
    Running r = running_of(c);
    std::size_t i = *from, resume = 0;
    const std::size_t end = i + (n - i) / GROUP * GROUP;  // where the groups stop
    for (; i < end; i += GROUP) {
        Places at{};
        for (std::size_t k = 0; k < GROUP; k += 8) {
            const unsigned long long w = word_at(p + i + k), high = w & HIGH, ascii = ~w & HIGH;
            // Bytes under 0x80 with 0x80 added lose it by taking 0x20
            // away only where they are under 0x20; none borrows.
            const unsigned long long control = ~((w | HIGH) - 0x20 * ONES) & ascii;
            r.high += ((high >> 7) * ONES) >> 56;
            const unsigned long long before = word_at(p + i + k - 1);
            const unsigned long long repeat = high & same_bytes(w, before) & same_bytes(w, word_at(p + i + k - 2));
            at.repeat |= top_bits(repeat) << k;
            at.high |= top_bits(high & ~repeat) << k;
            at.after |= top_bits(before & HIGH & ascii) << k;
            at.control |= top_bits(control) << k;
        }
        if ((at.high | at.repeat | at.after | at.control) != 0)
            count_places(c, r, p, i, at, end, n, resume);
    }
    if (i > *from)
        end_kernel(r, p, i);
    keep_running(c, r);
    *from = i;
}

// The vector passes: one source, compiled for each form's registers
// (16 bytes a compare by SSE2, 32 by AVX2). V marks V::WIDTH bytes at a
// time and counts their bytes 0x80-0xFF by lanes of bytes, which the pass
// gathers before a lane can pass 255. (Registers stay inside V's members:
// none is passed or returned across a call of the generic code.)
struct WidthMarks {
    unsigned long long high, repeat, after, control;  // bit k: byte k of the WIDTH
};

template <typename V>
__attribute__((always_inline)) inline void count_by_vectors(FileCounts *c, const unsigned char *p, std::size_t *from,
                                                            std::size_t n)
{
    constexpr int GROUPS_GATHERED = 255 / static_cast<int>(GROUP / V::WIDTH);
    Running r = running_of(c);
    V pass;
    pass.start();
    std::size_t i = *from, resume = 0;
    const std::size_t end = i + (n - i) / GROUP * GROUP;  // where the groups stop
    while (i < end) {
        for (int g = 0; g < GROUPS_GATHERED && i < end; ++g, i += GROUP) {
            Places at{};
            for (std::size_t k = 0; k < GROUP; k += V::WIDTH) {
                const WidthMarks m = pass.marks(p + i + k);
                at.repeat |= m.repeat << k;
                at.high |= m.high << k;
                at.after |= m.after << k;
                at.control |= m.control << k;
            }
            if ((at.high | at.repeat | at.after | at.control) != 0)
                count_places(c, r, p, i, at, end, n, resume);
        }
        r.high += pass.gathered();
    }
    if (i > *from)
        end_kernel(r, p, i);
    keep_running(c, r);
    *from = i;
}

#if defined(__SSE2__)
struct Sse2Pass {
    static constexpr std::size_t WIDTH = 16;
    __m128i lanes, space;
    void start()
    {
        lanes = _mm_setzero_si128();
        space = _mm_set1_epi8(0x20);
    }
    static unsigned long long bits(__m128i v) { return Sse2Bytes64::bits(v); }
    WidthMarks marks(const unsigned char *p)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 1));
        const __m128i before2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 2));
        lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(v, _mm_setzero_si128()));
        const unsigned long long high = bits(v);
        const unsigned long long repeat =
            high & bits(_mm_and_si128(_mm_cmpeq_epi8(v, before), _mm_cmpeq_epi8(v, before2)));
        return {high & ~repeat, repeat, bits(before) & ~high, bits(_mm_cmplt_epi8(v, space)) & ~high};
    }
    unsigned long long gathered()
    {
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        lanes = _mm_setzero_si128();
        return static_cast<unsigned long long>(_mm_cvtsi128_si64(sums)) +
               static_cast<unsigned long long>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
};

void count_by_sse2(FileCounts *c, const unsigned char *p, std::size_t *from, std::size_t n)
{
    count_by_vectors<Sse2Pass>(c, p, from, n);
}
#endif

#if defined(GUESS_HAVE_AVX2)
struct Avx2Pass {
    static constexpr std::size_t WIDTH = 32;
    __m256i lanes, space;
    __attribute__((target("avx2"))) void start()
    {
        lanes = _mm256_setzero_si256();
        space = _mm256_set1_epi8(0x20);
    }
    __attribute__((target("avx2"))) static unsigned long long bits(__m256i v) { return Avx2Bytes64::bits(v); }
    __attribute__((target("avx2"))) WidthMarks marks(const unsigned char *p)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p - 1));
        const __m256i before2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p - 2));
        lanes = _mm256_sub_epi8(lanes, _mm256_cmpgt_epi8(_mm256_setzero_si256(), v));
        const unsigned long long high = bits(v);
        const unsigned long long repeat =
            high & bits(_mm256_and_si256(_mm256_cmpeq_epi8(v, before), _mm256_cmpeq_epi8(v, before2)));
        return {high & ~repeat, repeat, bits(before) & ~high, bits(_mm256_cmpgt_epi8(space, v)) & ~high};
    }
    __attribute__((target("avx2"))) unsigned long long gathered()
    {
        const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
        lanes = _mm256_setzero_si256();
        return static_cast<unsigned long long>(_mm256_extract_epi64(sums, 0)) +
               static_cast<unsigned long long>(_mm256_extract_epi64(sums, 1)) +
               static_cast<unsigned long long>(_mm256_extract_epi64(sums, 2)) +
               static_cast<unsigned long long>(_mm256_extract_epi64(sums, 3));
    }
};

__attribute__((target("avx2"))) void count_by_avx2(FileCounts *c, const unsigned char *p, std::size_t *from,
                                                   std::size_t n)
{
    count_by_vectors<Avx2Pass>(c, p, from, n);
}
#endif

using CountPass = void (*)(FileCounts *, const unsigned char *, std::size_t *, std::size_t);
constexpr CountPass COUNT_PASSES[FORM_COUNT] = {
    count_by_words,
#if defined(__SSE2__)
    count_by_sse2,
#else
    nullptr,
#endif
    nullptr,
#if defined(GUESS_HAVE_AVX2)
    count_by_avx2,
#else
    nullptr,
#endif
};
Routine count_passes{"seqconv-guess's pass", forms_of(COUNT_PASSES), FORM_PORTABLE, nullptr};
[[maybe_unused]] const int count_passes_added = add_routine(&count_passes);

}  // namespace

void count_bytes(FileCounts *c, const unsigned char *p, std::size_t n)
{
    if (c->bytes < ASCII_SAMPLE)
        count_ascii_pairs(c, p, n);
    if (c->escape_state != ESCAPE_NONE)
        continue_escape(c, p, 0, n);
    // The first two bytes by the rule: the kernels read the two before.
    std::size_t i = n < 2 ? n : 2;
    count_plainly(c, p, 0, i, n);
    COUNT_PASSES[count_passes.form](c, p, &i, n);
    count_plainly(c, p, i, n, n);  // the rest, under a kernel's width
    end_block(c, p, n);
}

void count_bytes_plainly(FileCounts *c, const unsigned char *p, std::size_t n)
{
    if (c->bytes < ASCII_SAMPLE)
        count_ascii_pairs(c, p, n);
    if (c->escape_state != ESCAPE_NONE)
        continue_escape(c, p, 0, n);
    count_plainly(c, p, 0, n, n);
    end_block(c, p, n);
}

int file_kind(const FileCounts *c)
{
    if (c->bytes >= 2 && c->first[0] == 0xFF && c->first[1] == 0xFE)
        return KIND_UTF16LE;
    if (c->bytes >= 2 && c->first[0] == 0xFE && c->first[1] == 0xFF)
        return KIND_UTF16BE;
    // UTF-16 text of Latin letters holds a NUL in every other place.
    const unsigned long long half = c->bytes / 2;
    if (half >= 4 && c->nul_odd * 4 > half && c->nul_even * 8 < c->nul_odd)
        return KIND_UTF16LE;
    if (half >= 4 && c->nul_even * 4 > half && c->nul_odd * 8 < c->nul_even)
        return KIND_UTF16BE;
    if (c->nul_even + c->nul_odd > 0 || c->controls * 100 > c->bytes)
        return KIND_BINARY;
    if (c->high == 0)
        return KIND_ASCII;
    if (c->utf8_valid && c->utf8_need == 0)
        return KIND_UTF8;
    return KIND_CODE_PAGE;
}

const char *kind_name(int kind)
{
    static const char *const NAMES[] = {"ascii", "utf-8", "utf-16le", "utf-16be", "binary", "code page"};
    return NAMES[kind];
}
