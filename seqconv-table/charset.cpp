// One character at a time through the C library's converters, and what
// kind of charset a name stands for.
#include "seqconv_table.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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
        return converter_error() == EINVAL ? CHARSET_UNKNOWN : CHARSET_CANNOT_LOAD;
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

int converter_error()
{
    const int error = errno;
    if (error != EINVAL)
        return error;
    // The C library says EINVAL, "no such converter", also where it could
    // not load one: out of descriptors or memory. A descriptor asked for
    // now tells those apart.
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int shortage = probe < 0 && (errno == EMFILE || errno == ENFILE || errno == ENOMEM) ? errno : 0;
    if (probe >= 0)
        close(probe);
    errno = shortage ? shortage : EINVAL;
    return errno;
}

bool names_a_charset(const char *name) { return name[0] != '\0' && name[0] != '/'; }

bool has_conversion_suffix(const char *name) { return std::strstr(name, "//") != nullptr; }

bool charset_is_wide(const char *name)
{
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    unsigned char letter = 'A', out[CHAR_ROOM];
    int n = convert_char(cd, &letter, 1, out);
    iconv_close(cd);
    return n > 0 && std::memchr(out, 0, static_cast<std::size_t>(n)) != nullptr;
}

const char *special_name(unsigned long c)
{
    switch (c) {
    case 0x00: return "NUL";
    case 0x09: return "tab";
    case 0x0A: return "line feed";
    case 0x0B: return "vertical tab";
    case 0x0C: return "form feed";
    case 0x0D: return "carriage return";
    case 0x1A: return "0x1A";
    case 0x20: return "space";
    default: return nullptr;
    }
}

const char *special_kind(unsigned long c)
{
    if (c == 0x00)
        return "NUL";
    return c == 0x1A ? "0x1A, which ends the input" : "white space";
}

namespace {

// The code point of one whole UTF-8 character of n bytes.
unsigned long decode_utf8(const unsigned char *s, int n)
{
    if (n == 1)
        return s[0];
    unsigned long c = s[0] & (0x7Fu >> n);
    for (int i = 1; i < n; ++i)
        c = c << 6 | (s[i] & 0x3Fu);
    return c;
}

}  // namespace

namespace {

// Of several faults, the one a reader sees first: the space, then the line
// feed, and so on.
int fault_rank(unsigned long c)
{
    const char order[] = " \n\t\r\v\f\x1a";
    const char *at = c < 0x80 && c != 0 ? std::strchr(order, static_cast<int>(c)) : nullptr;
    return at ? static_cast<int>(at - order) : static_cast<int>(sizeof order);
}

}  // namespace

bool find_special_fault(const char *name, SpecialFault *fault)
{
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    int best = -1;
    unsigned char out[CHAR_ROOM];
    for (int b = 0; b < BYTE_VALUES; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        int n = convert_char(cd, &byte, 1, out);
        unsigned long c = n > 0 ? decode_utf8(out, n) : static_cast<unsigned long>(b);
        const bool char_unwritable = c < 0x80 && !word_can_hold(static_cast<unsigned char>(c));
        if (c == static_cast<unsigned long>(b) || !(char_unwritable || !word_can_hold(byte)))
            continue;
        // On a tie, where the character is rather than what the byte is.
        int rank = special_name(c) ? 2 * fault_rank(c) : 2 * fault_rank(byte) + 1;
        if (best < 0 || rank < best) {
            best = rank;
            fault->byte = b;
            fault->code_point = c;
        }
    }
    iconv_close(cd);
    return best >= 0;
}
