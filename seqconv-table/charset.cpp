// One character at a time through the C library's converters, and what
// kind of charset a name stands for.
#include "seqconv_table.h"

#include <cerrno>

int convert_char(iconv_t cd, const unsigned char *in, std::size_t n, unsigned char *out)
{
    // iconv takes non-const input for historical reasons; it does not write it.
    char *src = const_cast<char *>(reinterpret_cast<const char *>(in));
    char *dst = reinterpret_cast<char *>(out);
    std::size_t src_left = n, dst_left = CHAR_ROOM;

    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::size_t inexact = iconv(cd, &src, &src_left, &dst, &dst_left);
    if (inexact == static_cast<std::size_t>(-1)) {
        if (errno == EINVAL)
            return CHAR_INCOMPLETE;
        return errno == E2BIG ? CHAR_TOO_LONG : CHAR_ABSENT;
    }
    // A stateful or combining converter may still hold the character.
    if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<std::size_t>(-1))
        return errno == E2BIG ? CHAR_TOO_LONG : CHAR_ABSENT;
    if (inexact != 0)
        return CHAR_ABSENT;
    return static_cast<int>(CHAR_ROOM - dst_left);
}

// A charset is single-byte when each byte on its own is a character or is
// none: no byte merely begins one, and none is swallowed as a shift.
int charset_kind(const char *name)
{
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return CHARSET_UNKNOWN;
    int kind = CHARSET_SINGLE_BYTE;
    unsigned char out[CHAR_ROOM];
    for (int b = 0; b < BYTE_VALUES && kind == CHARSET_SINGLE_BYTE; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        int n = convert_char(cd, &byte, 1, out);
        if (n == CHAR_INCOMPLETE || n == 0)
            kind = CHARSET_MULTI_BYTE;
    }
    iconv_close(cd);
    return kind;
}
