// --include and --exclude's patterns, held to the C library's fnmatch
// (no flags, the C locale) on patterns and names made at random from the
// bytes and sets that mean something in them, and on the cases a user
// writes. (Its own readings of ill-formed sets are not copied: a range
// whose ends are reversed, or a class or a set cut by the end; a set
// here holds its ranges whole.)
#include "pattern.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

bool libc_matches(const std::string &pattern, const std::string &text)
{
    return fnmatch(pattern.c_str(), text.c_str(), 0) == 0;
}

TEST(Pattern, AsUsersWriteThem)
{
    struct Case {
        const char *pattern, *text;
        bool matches;
    } const cases[] = {
        {"*.txt", "notes.txt", true},
        {"*.txt", "sub/notes.txt", true},  // * takes / too
        {"*.txt", "notes.txt.orig", false},
        {"*.[tT][xX][tT]", "README.TXT", true},
        {"sub/*", "sub/deeper/a.doc", true},
        {"?.c", "ab.c", false},
        {"[!a-m]*", "notes", true},
        {"[!a-m]*", "letters", false},
        {"[[:upper:]]*", "Old.txt", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"*.txt", ".hidden.txt", true},
        {"[", "[", true},
        {"a\\", "a\\", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pattern_matches(c.pattern, c.text), c.matches) << c.pattern << " on " << c.text;
        EXPECT_EQ(libc_matches(c.pattern, c.text), c.matches) << c.pattern << " on " << c.text << " (fnmatch)";
    }
}

TEST(Pattern, AsTheCLibraryHasThem)
{
    static const char *const PIECES[] = {"a", "b", "z", "[a-z]", "[!b-y]", "[^0-9]", "[]-a]", "[.-a]", "]", "[",
                                         "!", "^", "\\", "*", "?", "/", ".", ":",
                                         "[:alpha:]", "[:digit:]", "[:punct:]", "[=a=]", "[.b.]",
                                         "[.a", "\xC3", "\xA9", "A", "0", " "};
    static const char TEXT_BYTES[] = "abz-][!^\\*?/.:A0 \xC3\xA9";
    std::mt19937 random(20270101);
    const std::size_t piece_count = sizeof PIECES / sizeof *PIECES;
    int compared = 0;
    for (int round = 0; round < 200000; ++round) {
        std::string pattern, text;
        const int pieces = 1 + static_cast<int>(random() % 7);
        for (int i = 0; i < pieces; ++i)
            pattern += PIECES[random() % piece_count];
        const int length = static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i)
            text += TEXT_BYTES[random() % (sizeof TEXT_BYTES - 1)];
        // Half the names made from the pattern itself, so that matches are
        // as common as misses.
        if (round % 2 == 0)
            for (char &c : text = pattern)
                if (c == '*' || c == '?')
                    c = TEXT_BYTES[random() % (sizeof TEXT_BYTES - 1)];
        ASSERT_EQ(pattern_matches(pattern.c_str(), text.c_str()), libc_matches(pattern, text))
            << "pattern \"" << pattern << "\" on \"" << text << "\"";
        compared += libc_matches(pattern, text);
    }
    EXPECT_GT(compared, 20000);  // matches seen, not only misses
}

}  // namespace
