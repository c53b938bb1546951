// The token test: word bytes, punctuation bytes and other bytes counted,
// then four tests in a fixed order.
#include "txtclean.h"

namespace {

enum ByteClass : unsigned char { OTHER_BYTE, WORD_BYTE, PUNCTUATION_BYTE };

struct ClassTable {
    unsigned char of[256];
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
    int length = 0, words = 0, punctuation = 0;
    for (const unsigned char *p = token; *p; ++p) {
        ++length;
        words += byte_class.of[*p] == WORD_BYTE;
        punctuation += byte_class.of[*p] == PUNCTUATION_BYTE;
    }
    if (words == 0)
        return TOKEN_NOT_WORDLIKE;
    if (punctuation * 100 / (words + punctuation) > 50)
        return TOKEN_NOT_WORDLIKE;
    // A lone word byte among other bytes, unless the token starts with the
    // line feed.
    if (length > 2 && words + punctuation < 2 && token[0] != TEXT_LF)
        return TOKEN_NOT_WORDLIKE;
    int other = length - words - punctuation;
    return other * 100 / length < 50 ? TOKEN_KEEP : TOKEN_MOSTLY_OTHER;
}
