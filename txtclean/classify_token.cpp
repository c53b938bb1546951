// The token test: word bytes, punctuation bytes and other bytes counted,
// then four tests in a fixed order.
#include "txtclean.h"

namespace {

// What a byte adds to the counts: word bytes count in the low 16 bits,
// punctuation bytes in the high 16 bits, other bytes nowhere.
constexpr unsigned WORD_BYTE = 1;
constexpr unsigned PUNCTUATION_BYTE = 1u << 16;

struct ClassTable {
    unsigned of[256];
};

constexpr ClassTable make_class_table()
{
    ClassTable t{};
    for (int c = '0'; c <= '9'; ++c) t.of[c] = WORD_BYTE;
    for (int c = 'A'; c <= 'Z'; ++c) t.of[c] = WORD_BYTE;
    for (int c = 'a'; c <= 'z'; ++c) t.of[c] = WORD_BYTE;
    for (char c : "-()")
        if (c)
            t.of[static_cast<unsigned char>(c)] = WORD_BYTE;
    for (char c : "[]!\"\\/%&.,")
        if (c)
            t.of[static_cast<unsigned char>(c)] = PUNCTUATION_BYTE;
    return t;
}

constexpr ClassTable byte_class = make_class_table();

}  // namespace

int classify_token(const unsigned char *token)
{
    unsigned counts = 0;
    const unsigned char *p = token;
    for (; *p; ++p)
        counts += byte_class.of[*p];
    const int length = static_cast<int>(p - token);
    const int words = static_cast<int>(counts & 0xFFFF);
    const int punctuation = static_cast<int>(counts >> 16);
    if (words == 0)
        return TOKEN_NOT_WORDLIKE;
    // punctuation * 100 / (words + punctuation) > 50, without dividing
    if (100 * punctuation >= 51 * (words + punctuation))
        return TOKEN_NOT_WORDLIKE;
    // A lone word byte among other bytes, unless the token starts with the
    // line feed.
    if (length > 2 && words + punctuation < 2 && token[0] != TEXT_LF)
        return TOKEN_NOT_WORDLIKE;
    // other * 100 / length < 50, without dividing
    int other = length - words - punctuation;
    return 2 * other < length ? TOKEN_KEEP : TOKEN_MOSTLY_OTHER;
}
