// UTF-8 as both programs read it: a character is well formed when its
// lead byte and continuation bytes agree, with no overlong form, no
// surrogate and nothing past U+10FFFF.
#ifndef TEXTSTREAM_UTF8_H
#define TEXTSTREAM_UTF8_H

#include <cstddef>
#include <cstring>

// The length of the character that lead byte c begins, or 0 where c
// begins none (a continuation byte, 0xC0, 0xC1, 0xF5-0xFF).
inline int utf8_lead_length(unsigned char c)
{
    return c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
}

// Whether c may follow lead as its first continuation byte.
inline bool utf8_first_continuation(unsigned char lead, unsigned char c)
{
    if ((c & 0xC0) != 0x80)
        return false;
    return !((lead == 0xE0 && c < 0xA0) || (lead == 0xED && c > 0x9F) || (lead == 0xF0 && c < 0x90) ||
             (lead == 0xF4 && c > 0x8F));
}

// The length of the well-formed UTF-8 character at p[0, n), or 0 where
// there is none.
inline int utf8_length(const unsigned char *p, std::size_t n)
{
    const int len = utf8_lead_length(p[0]);
    if (len == 0 || static_cast<std::size_t>(len) > n)
        return 0;
    if (len > 1 && !utf8_first_continuation(p[0], p[1]))
        return 0;
    for (int i = 2; i < len; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return len;
}

// The first byte 0x80-0xFF in p[i, n), or n: eight bytes at a time.
inline std::size_t end_of_ascii(const unsigned char *p, std::size_t i, std::size_t n)
{
    constexpr bool little_endian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    for (; i + 8 <= n; i += 8) {
        unsigned long long word;
        std::memcpy(&word, p + i, sizeof word);
        const unsigned long long high = word & 0x8080808080808080ull;
        if (high)  // the first high bit, in the order the bytes stand in memory
            return i + static_cast<std::size_t>(little_endian ? __builtin_ctzll(high) : __builtin_clzll(high)) / 8;
    }
    while (i < n && p[i] < 0x80)
        ++i;
    return i;
}

// Code point cp (at most U+10FFFF, no surrogate) as UTF-8 at out, which
// has room for 4 bytes; returns the bytes written.
inline int utf8_encode(unsigned long cp, unsigned char *out)
{
    if (cp < 0x80) {
        out[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    const int len = cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    for (int i = len - 1; i > 0; --i, cp >>= 6)
        out[i] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    out[0] = static_cast<unsigned char>((0xF00u >> len) | cp);  // the lead: len ones, then the rest of cp
    return len;
}

// The code point of the well-formed character of len bytes at p.
inline unsigned utf8_code_point(const unsigned char *p, int len)
{
    if (len == 1)
        return p[0];
    unsigned c = p[0] & (0x7Fu >> len);
    for (int i = 1; i < len; ++i)
        c = c << 6 | (p[i] & 0x3Fu);
    return c;
}

#endif
