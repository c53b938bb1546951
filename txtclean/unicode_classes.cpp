// The code point classes: the Basic Multilingual Plane as a table of a
// byte each, made by the compiler from the generated ranges; past it, the
// ranges searched.
#include "unicode_classes.h"

namespace {

// Entries take one byte each, so the size of the array is also the first code point past the
// table.
constexpr unsigned BMP = sizeof plane_classes.of;

// ORs the bit in, so a code point listed in several range sets keeps all its classes. The test
// against BMP cuts off a range that runs past the table.
template <unsigned long N>
constexpr void add(PlaneClasses &t, const CodeRange (&ranges)[N], unsigned char bit)
{
    for (const CodeRange &r : ranges)
        for (unsigned cp = r.first; cp <= r.last && cp < BMP; ++cp)
            t.of[cp] = static_cast<unsigned char>(t.of[cp] | bit);
}

constexpr PlaneClasses make_plane_classes()
{
    PlaneClasses t{};
    add(t, UNICODE_WORD, CP_WORD);
    add(t, UNICODE_MARK, CP_MARK);
    add(t, UNICODE_ZERO_WIDTH, CP_ZERO_WIDTH);
    add(t, UNICODE_WIDE, CP_WIDE);
    return t;
}

// Binary search over the half-open span [lo, hi): the ranges must be in ascending order and not
// overlap, or a match can be missed.
template <unsigned long N>
bool in_ranges(const CodeRange (&ranges)[N], unsigned cp)
{
    unsigned long lo = 0, hi = N;
    while (lo < hi) {
        const unsigned long mid = (lo + hi) / 2;
        if (cp < ranges[mid].first)
            hi = mid;
        else if (cp > ranges[mid].last)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

// A row per lead byte, a bit per low six bits of the continuation byte: U+00E9 sets bit 41 of row
// 0xC3. Zero-width and wide word characters are left out.
constexpr TwoByteWords make_two_byte_words(const PlaneClasses &plane)
{
    TwoByteWords t{};
    for (unsigned cp = 0x80; cp < 0x800; ++cp)
        if ((plane.of[cp] & (CP_WORD | CP_ZERO_WIDTH | CP_WIDE)) == CP_WORD)
            t.row[0xC0 | cp >> 6] |= 1ull << (cp & 0x3F);
    return t;
}

}  // namespace

extern constexpr PlaneClasses plane_classes = make_plane_classes();
extern constexpr TwoByteWords two_byte_words = make_two_byte_words(plane_classes);

unsigned char classes_past_plane(unsigned cp)
{
    return static_cast<unsigned char>((in_ranges(UNICODE_WORD, cp) ? CP_WORD : 0) |
                                      (in_ranges(UNICODE_MARK, cp) ? CP_MARK : 0) |
                                      (in_ranges(UNICODE_ZERO_WIDTH, cp) ? CP_ZERO_WIDTH : 0) |
                                      (in_ranges(UNICODE_WIDE, cp) ? CP_WIDE : 0));
}
