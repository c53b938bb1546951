// One pass over the file's bytes: each byte, each pair holding a byte
// 0x80-0xFF, where its NULs stand, and whether it is UTF-8.
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "utf8.h"

#include <cstring>

namespace {

// Control bytes no text holds: not tab, LF, VT, FF, CR, 0x1A (the DOS end
// of text) or ESC (the colours of ANSI screens).
bool stray_control(unsigned char b)
{
    return b < 0x20 && b != 0 && b != '\t' && b != '\n' && b != 0x0B && b != 0x0C && b != '\r' && b != 0x1A &&
           b != 0x1B;
}

void check_utf8(FileCounts *c, unsigned char b)
{
    if (!c->utf8_valid)
        return;
    if (c->utf8_need > 0) {
        const bool fits = c->utf8_lead ? utf8_first_continuation(c->utf8_lead, b) : (b & 0xC0) == 0x80;
        c->utf8_lead = 0;
        c->utf8_valid = fits;
        --c->utf8_need;
        return;
    }
    if (b < 0x80)
        return;
    const int length = utf8_lead_length(b);
    c->utf8_valid = length > 1;
    c->utf8_need = length - 1;
    c->utf8_lead = b;
}

// The pages mojibake is made through, by the names of CODE_PAGES, in the
// order a tie names them.
const char *const MOJIBAKE_PAGE_NAMES[MOJIBAKE_PAGES] = {"cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r",
                                                         "mac-roman"};

// Each mojibake page's characters other than ASCII with their bytes,
// sorted by code point, for writing a character back.
struct PageBytes {
    unsigned short code_point[128];
    unsigned char byte[128];
    int count, page;
};
PageBytes page_bytes[MOJIBAKE_PAGES];

void sort_page_bytes()
{
    for (int m = 0; m < MOJIBAKE_PAGES; ++m) {
        PageBytes &p = page_bytes[m];
        p.count = 0;
        for (int i = 0; i < static_cast<int>(sizeof CODE_PAGES / sizeof CODE_PAGES[0]); ++i)
            if (std::strcmp(CODE_PAGES[i].name, MOJIBAKE_PAGE_NAMES[m]) == 0)
                p.page = i;
        for (int b = 0x80; b < 256; ++b) {
            const unsigned short cp = CODE_PAGES[p.page].character[b - 0x80];
            if (cp == NO_CHARACTER)
                continue;
            int at = p.count++;
            for (; at > 0 && p.code_point[at - 1] > cp; --at) {
                p.code_point[at] = p.code_point[at - 1];
                p.byte[at] = p.byte[at - 1];
            }
            p.code_point[at] = cp;
            p.byte[at] = static_cast<unsigned char>(b);
        }
    }
}

// The page's byte for a character, or -1.
int byte_for(const PageBytes &p, unsigned cp)
{
    int low = 0, high = p.count;
    while (low < high) {
        const int mid = (low + high) / 2;
        if (p.code_point[mid] < cp)
            low = mid + 1;
        else
            high = mid;
    }
    return low < p.count && p.code_point[low] == cp ? p.byte[low] : -1;
}

// Byte b into stage t of page m: decoded as UTF-8, each character whole
// written back in the page and fed to the next stage.
void mojibake_byte(FileCounts *c, int m, int t, unsigned char b)
{
    MojibakeStage &s = c->mojibake[m][t];
    if (!s.possible)
        return;
    unsigned cp;
    if (s.need > 0) {
        const bool fits = s.lead ? utf8_first_continuation(s.lead, b) : (b & 0xC0) == 0x80;
        s.lead = 0;
        if (!fits) {
            s.possible = false;
            return;
        }
        s.code_point = s.code_point << 6 | (b & 0x3Fu);
        if (--s.need > 0)
            return;
        cp = s.code_point;
    } else if (b < 0x80) {
        cp = b;
    } else {
        const int length = utf8_lead_length(b);
        if (length < 2) {
            s.possible = false;
            return;
        }
        s.need = length - 1;
        s.lead = b;
        s.code_point = b & (0x7Fu >> length);
        return;
    }
    if (t == MOJIBAKE_TIMES)
        return;  // the last stage only decodes
    const int back = cp < 0x80 ? static_cast<int>(cp) : byte_for(page_bytes[m], cp);
    if (back < 0) {
        s.possible = false;  // no character of the page: never written through it
        return;
    }
    s.seen = s.seen || cp >= 0x80;
    mojibake_byte(c, m, t + 1, static_cast<unsigned char>(back));
}

}  // namespace

void start_counts(FileCounts *c)
{
    std::memset(c, 0, sizeof *c);
    c->utf8_valid = true;
    if (page_bytes[0].count == 0)
        sort_page_bytes();
    for (auto &page : c->mojibake)
        for (MojibakeStage &s : page)
            s.possible = true;
}

int mojibake_times(const FileCounts *c, int *page)
{
    int best = 0;
    for (int m = 0; m < MOJIBAKE_PAGES; ++m) {
        int times = 0;
        // Stage t + 1 decodes what stage t wrote back: it is UTF-8 again,
        // and held a character other than ASCII.
        while (times < MOJIBAKE_TIMES && c->mojibake[m][times].possible && c->mojibake[m][times].seen &&
               c->mojibake[m][times + 1].possible && c->mojibake[m][times + 1].need == 0)
            ++times;
        if (times > best) {
            best = times;
            *page = page_bytes[m].page;
        }
    }
    return best;
}

namespace {

// An ASCII byte that is no letter: where a word ends.
bool word_edge(unsigned char b) { return b < 0x80 && !ascii_letter(b); }

// How many of the 8 bytes of word, all under 0x80, are ASCII letters.
int letters_in(unsigned long long word)
{
    constexpr unsigned long long ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    const unsigned long long x = word | 0x20 * ONES;  // lower case, and more that is no letter either
    const unsigned long long from_a = x + (0x80 - 'a') * ONES, past_z = x + (0x80 - 'z' - 1) * ONES;
    return __builtin_popcountll(from_a & ~past_z & HIGH);
}

// Whether the 8 bytes of word are all printable ASCII (0x20-0x7F): none
// 0x80-0xFF, none a control byte, counted or not.
bool printable_ascii(unsigned long long word)
{
    constexpr unsigned long long ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    const unsigned long long below_space = (word - 0x20 * ONES) & ~word & HIGH;  // a byte under 0x20
    return ((word & HIGH) | below_space) == 0;
}

// The pairs of ASCII letters and word edges of the file's first bytes,
// for its language. A byte 0x80-0xFF is an edge here.
void count_ascii_pairs(FileCounts *c, const unsigned char *p, std::size_t n)
{
    const std::size_t room = c->bytes < ASCII_SAMPLE ? static_cast<std::size_t>(ASCII_SAMPLE - c->bytes) : 0;
    unsigned char last = c->bytes == 0 ? 26 : c->ascii_previous;
    for (std::size_t i = 0; i < n && i < room; ++i) {
        const unsigned char b = p[i];
        const unsigned char at = ascii_letter(b) ? static_cast<unsigned char>((b | 0x20) - 'a') : 26;
        if (at != 26 || last != 26)
            ++c->ascii_pairs[last][at];
        last = at;
    }
    c->ascii_previous = last;
}

}  // namespace

void count_bytes(FileCounts *c, const unsigned char *p, std::size_t n)
{
    if (c->bytes < ASCII_SAMPLE)
        count_ascii_pairs(c, p, n);
    unsigned char previous = c->previous;
    for (std::size_t i = 0; i < n; ++i) {
        // Printable ASCII after a byte under 0x80 counts nothing but
        // itself: passed over 8 bytes at a time.
        if (previous < 0x80 && !c->mojibake_open && c->bytes + i >= 2) {
            unsigned long long word;
            std::size_t skipped = 0;
            while (i + skipped + 8 <= n && (std::memcpy(&word, p + i + skipped, 8), printable_ascii(word))) {
                c->ascii_letters += static_cast<unsigned>(letters_in(word));
                skipped += 8;
            }
            if (skipped > 0) {
                i += skipped;  // (only the bytes 0x80-0xFF are counted one by one)
                previous = p[i - 1];
                if (i == n)
                    break;
            }
        }
        const unsigned char b = p[i];
        const unsigned long long at = c->bytes + i;
        // A byte 0x80-0xFF with ASCII that is no letter on both sides.
        if (c->lone_open && word_edge(b))
            ++c->lone[previous];
        c->lone_open = b >= 0x80 && (at == 0 || word_edge(previous));
        if (at < 2)
            c->first[at] = b;
        ++c->byte[b];
        c->run = at > 0 && b == previous ? c->run + 1 : 1;
        if (c->run >= 3 && b >= 0x80)
            ++c->repeats[b];
        else if ((b | previous) >= 0x80 && at > 0 && c->pair[previous][b] != ~0u)
            ++c->pair[previous][b];
        if (b == 0)
            ++(at % 2 ? c->nul_odd : c->nul_even);
        c->controls += stray_control(b);
        c->ascii_letters += ascii_letter(b);
        c->high += b >= 0x80;
        check_utf8(c, b);
        // ASCII passes every stage as it is, where none is inside a character.
        if (c->utf8_valid && (b >= 0x80 || c->mojibake_open)) {
            bool open = false;
            for (int m = 0; m < MOJIBAKE_PAGES; ++m) {
                mojibake_byte(c, m, 0, b);
                for (const MojibakeStage &s : c->mojibake[m])
                    open = open || (s.possible && s.need > 0);
            }
            c->mojibake_open = open;
        }
        previous = b;
    }
    c->bytes += n;
    c->previous = previous;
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
