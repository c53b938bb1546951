// classify_token: each test and its boundaries.
#include "txtclean.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// what names the case when it fails; token is written without its closing NUL.
struct TokenCase {
    const char *what;
    std::string token;
    int result;
};

// The expected results pin the limits. The punctuation quotient is a whole-number percentage of
// the token's length, passing up to 50: 102 of 201 bytes is 50.7, cut to 50 and kept, while 102 of
// 200 is 51 and refused. Other bytes refuse a token from exactly half: 1 of 2 in "a\n", but not 1
// of 3 in "ab\n". The order shows in "a~~", which has one word byte and 2 of 3 other bytes: the
// lone word byte decides first, giving TOKEN_NOT_WORDLIKE, unless an LF leads the token.
const TokenCase token_cases[] = {
    {"empty", "", TOKEN_NOT_WORDLIKE},
    {"LF alone", "\n", TOKEN_NOT_WORDLIKE},
    {"three full stops", "...", TOKEN_NOT_WORDLIKE},
    {"three asterisks", "***", TOKEN_NOT_WORDLIKE},
    {"five letters", "Hello", TOKEN_KEEP},
    {"digits", "2026", TOKEN_KEEP},
    {"one letter, LF: exactly half other", "a\n", TOKEN_MOSTLY_OTHER},
    {"two letters, LF", "ab\n", TOKEN_KEEP},
    {"letter, full stop: punctuation quotient 50 passes", "a.", TOKEN_KEEP},
    {"letter, two full stops", "a..", TOKEN_NOT_WORDLIKE},
    {"digit in square brackets", "[1]", TOKEN_NOT_WORDLIKE},
    {"abbreviation with comma", "e.g.,", TOKEN_NOT_WORDLIKE},
    {"99 letters, 101 full stops: quotient 50 passes",
     std::string(99, 'a') + std::string(101, '.'), TOKEN_KEEP},
    {"99 letters, 102 full stops: quotient 50 still passes",
     std::string(99, 'a') + std::string(102, '.'), TOKEN_KEEP},
    {"98 letters, 102 full stops: quotient 51",
     std::string(98, 'a') + std::string(102, '.'), TOKEN_NOT_WORDLIKE},
    {"letter, two tildes: one word byte among others", "a~~", TOKEN_NOT_WORDLIKE},
    {"LF first exempts the lone word byte", "\na~", TOKEN_MOSTLY_OTHER},
    {"two letters, two tildes: exactly half", "ab~~", TOKEN_MOSTLY_OTHER},
    {"two letters, one tilde", "ab~", TOKEN_KEEP},
    {"clock time: the colon is other", "12:30", TOKEN_KEEP},
    {"letter, colon", "C:", TOKEN_MOSTLY_OTHER},
    {"path", "C:\\dos", TOKEN_KEEP},
    {"two hyphens", "--", TOKEN_KEEP},
    {"letter in parentheses", "(a)", TOKEN_KEEP},
    {"four letters, CR, LF", "word\r\n", TOKEN_KEEP},
    {"two 0xFE, two letters", "\xfe\xfe" "ab", TOKEN_MOSTLY_OTHER},
    {"digit, full stop, LF: punctuation lifts the lone-byte test", "1.\n", TOKEN_KEEP},
    {"high bytes are other bytes", "ab\xe9", TOKEN_KEEP},
    {"high bytes only", "\xe9\xe8", TOKEN_NOT_WORDLIKE},
    {"letter among three high bytes", "\xe9" "a\xe9\xe9", TOKEN_NOT_WORDLIKE},
    {"each punctuation byte", "abcdefghij[]!\"\\/%&.,", TOKEN_KEEP},
    {"apostrophe, question mark, low line are other", "ab'?_", TOKEN_MOSTLY_OTHER},
};

TEST(ClassifyToken, ResultFollowsTheCountsInOrder)
{
    // c_str() supplies the NUL that ends each token, so a case cannot contain a NUL of its own. A
    // failing case does not stop those after it.
    for (const TokenCase &c : token_cases)
        EXPECT_EQ(c.result, classify_token(reinterpret_cast<const unsigned char *>(c.token.c_str())))
            << c.what;
}

TEST(ClassifyToken, ByteClassesHold65WordAnd10PunctuationBytes)
{
    // A one-byte token is kept exactly when it is a word byte. After a
    // letter, a punctuation byte is kept (quotient 50) and an other byte
    // is not (half other bytes).
    int word = 0, punctuation = 0;
    // Starts at 1 because a NUL would end the token at once and test the empty token instead.
    for (int c = 1; c < 256; ++c) {
        unsigned char one[2] = {static_cast<unsigned char>(c), 0};
        unsigned char after_letter[3] = {'a', static_cast<unsigned char>(c), 0};
        // A byte kept alone is not tried after the letter, where it would be kept as well and be
        // counted twice.
        if (classify_token(one) == TOKEN_KEEP)
            ++word;
        else if (classify_token(after_letter) == TOKEN_KEEP)
            ++punctuation;
    }
    // Of the 255 values tried, the remaining 180 pass neither test and are the other bytes.
    EXPECT_EQ(65, word);
    EXPECT_EQ(10, punctuation);
}

}  // namespace
