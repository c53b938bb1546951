// One pass over the file's bytes: each byte, each pair holding a byte
// 0x80-0xFF, where its NULs stand, and whether it is UTF-8.
#include "seqconv_guess.h"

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

}  // namespace

void start_counts(FileCounts *c)
{
    std::memset(c, 0, sizeof *c);
    c->utf8_valid = true;
}

void count_bytes(FileCounts *c, const unsigned char *p, std::size_t n)
{
    unsigned char previous = c->previous;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = p[i];
        const unsigned long long at = c->bytes + i;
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
        c->high += b >= 0x80;
        check_utf8(c, b);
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
