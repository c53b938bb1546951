// The table maker's routines: one character through a converter, what
// kind a charset is, and the draft's rules for what goes in.
#include "seqconv_table.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const unsigned char *bytes(const char *s) { return reinterpret_cast<const unsigned char *>(s); }
// Counts up to the first NUL, so a word that holds a NUL byte has to be passed with its size
// written out.
int length(const char *s) { return static_cast<int>(std::strlen(s)); }

// Opens a new converter on each call, so no shift state passes from one call to the next. The byte
// count or the CHAR_ code goes to *result, and the string is empty for both zero and negative
// results: callers must look at *result to tell them apart.
std::string convert(const char *to, const char *from, const std::string &in, int *result)
{
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(reinterpret_cast<iconv_t>(-1), cd);
    unsigned char out[CHAR_ROOM];
    *result = convert_char(cd, bytes(in.c_str()), in.size(), out);
    iconv_close(cd);
    return *result > 0 ? std::string(reinterpret_cast<char *>(out), static_cast<std::size_t>(*result)) : "";
}

TEST(ConvertChar, GivesTheCharactersBytes)
{
    int n;
    EXPECT_EQ("\xc3\xa9", convert("UTF-8", "CP437", "\x82", &n));
    EXPECT_EQ(2, n);
    EXPECT_EQ("\x82", convert("CP437", "UTF-8", "\xc3\xa9", &n));
}

TEST(ConvertChar, TellsAbsentFromIncomplete)
{
    int n;
    convert("CP437", "UTF-8", "\xe2\x82\xac", &n);  // the euro sign: CP437 has none
    EXPECT_EQ(CHAR_ABSENT, n);
    // 0xC3 opens a two-byte UTF-8 sequence, so more input could still complete it. The 0x80 below
    // is a continuation byte that can't start a character, and no further input would help.
    convert("UTF-8", "UTF-8", "\xc3", &n);
    EXPECT_EQ(CHAR_INCOMPLETE, n);
    convert("UTF-8", "UTF-8", "\x80", &n);
    EXPECT_EQ(CHAR_ABSENT, n);
}

// A converter that is not reset would carry the shift state of one
// character into the next.
TEST(ConvertChar, StartsEachCharacterAfresh)
{
    iconv_t cd = iconv_open("UTF-8", "UTF-7");
    ASSERT_NE(reinterpret_cast<iconv_t>(-1), cd);
    unsigned char out[CHAR_ROOM];
    // In UTF-7 '+' enters base64 and "AOk" encodes U+00E9. With no closing '-', the converter is
    // still in base64 afterwards, where a following "A" would be taken as a digit, not as the
    // letter.
    convert_char(cd, bytes("+AOk"), 4, out);  // left in base64 by the caller
    EXPECT_EQ(1, convert_char(cd, bytes("A"), 1, out));
    EXPECT_EQ('A', out[0]);
    iconv_close(cd);
}

TEST(CharsetKind, SingleByteMultiByteUnknown)
{
    EXPECT_EQ(CHARSET_SINGLE_BYTE, charset_kind("CP437"));
    EXPECT_EQ(CHARSET_SINGLE_BYTE, charset_kind("ISO-8859-1"));
    EXPECT_EQ(CHARSET_SINGLE_BYTE, charset_kind("KOI8-R"));
    EXPECT_EQ(CHARSET_MULTI_BYTE, charset_kind("UTF-8"));
    EXPECT_EQ(CHARSET_MULTI_BYTE, charset_kind("UTF-16"));
    EXPECT_EQ(CHARSET_MULTI_BYTE, charset_kind("UTF-7"));  // '+' only shifts
    EXPECT_EQ(CHARSET_UNKNOWN, charset_kind("NO-SUCH-CHARSET"));
}

TEST(StorableWord, NoWhiteSpaceCrSubOrNul)
{
    EXPECT_TRUE(storable_word(bytes("\xc3\xa9"), 2));
    EXPECT_TRUE(storable_word(bytes("\x7f\xff"), 2));
    for (const char *c : {"\t", "\n", "\v", "\f", "\r", " ", "\x1a"})
        EXPECT_FALSE(storable_word(bytes(c), 1)) << int(c[0]);
    // The size is given as 3 because strlen would stop at 1 and hide the NUL.
    EXPECT_FALSE(storable_word(bytes("a\0b"), 3));
    EXPECT_FALSE(storable_word(bytes(""), 0));
}

// GoogleTest builds a new fixture object for each test, so each one starts with a zeroed draft.
class Draft : public testing::Test {
protected:
    TableDraft draft{};
    // The replacement comes first and the pattern second, the same order as in a line of the
    // table's text.
    int add(const char *replacement, const char *pattern)
    {
        return add_pair(&draft, bytes(replacement), length(replacement), bytes(pattern), length(pattern));
    }
    // The string is built from the length format_table returns, so it doesn't depend on a closing
    // NUL. It copies the static buffer, so an earlier result survives the next call.
    std::string text()
    {
        static char buf[TABLE_TEXT_MAX];
        return std::string(buf, format_table(&draft, buf));
    }
};

TEST_F(Draft, LeavesOutEqualPairsAndRefusesUnstorableOnes)
{
    EXPECT_EQ(DRAFT_OK, add("a", "a"));
    // A space can't be stored, yet this pair is fine: equal words need no conversion, so equality
    // has to be decided before storability.
    EXPECT_EQ(DRAFT_OK, add(" ", " "));
    EXPECT_EQ(0, draft.pair_count);
    // Each would leave a character unconverted without a word.
    EXPECT_EQ(DRAFT_UNSTORABLE, add(" ", "\xa0"));
    EXPECT_EQ(DRAFT_UNSTORABLE, add("x", "\x1a"));
    EXPECT_EQ(DRAFT_UNSTORABLE, add("\xe2\xa0\x80", " "));
    EXPECT_EQ(0, draft.pair_count);
    EXPECT_EQ(DRAFT_OK, add("e", "\xe9"));
    EXPECT_EQ(1, draft.pair_count);
}

// CP1258 writes most Vietnamese letters as a base letter and a tone mark:
// no byte of its own gives them, so they come from the alphabet's list.
TEST_F(Draft, VietnameseLettersIntoTheirBaseAndToneMark)
{
    ASSERT_EQ(DRAFT_OK, make_table("UTF-8", "CP1258", &draft));
    std::string t = text();
    EXPECT_NE(std::string::npos, t.find("\xea\xec \xe1\xba\xbf")) << "U+1EBF: e circumflex, acute";
    EXPECT_NE(std::string::npos, t.find("\xdd\xde \xe1\xbb\xae")) << "U+1EEE: U horn, tilde";
    EXPECT_NE(std::string::npos, t.find("a\xde \xc3\xa3")) << "U+00E3: a, tilde";
    EXPECT_NE(std::string::npos, t.find("\xe0 \xc3\xa0")) << "U+00E0 has a byte of its own";
    // A letter with its own byte must not also be listed as base and mark, here a plus the grave
    // 0xCC.
    EXPECT_EQ(std::string::npos, t.find("a\xcc \xc3\xa0"));
    // CP1258 assigns 119 of its 128 upper bytes. Vietnamese has 12 vowels with 5 tone marks in 2
    // cases, 120 letters; 16 of them have a byte of their own, which leaves 104 to compose.
    EXPECT_EQ(119 + 104, draft.pair_count);
    // Tables of charsets that do not compose stay one character per byte.
    ASSERT_EQ(DRAFT_OK, make_table("UTF-8", "CP1252", &draft));
    EXPECT_EQ(std::string::npos, text().find("\xe1\xba\xbf"));
}

TEST(CharsetChecks, EmptyAndDefaultNamesAreNoCharset)
{
    // A suffix such as //TRANSLIT doesn't count as a name by itself; something must stand before
    // the slashes.
    for (const char *name : {"", "/", "//", "//TRANSLIT"})
        EXPECT_FALSE(names_a_charset(name)) << name;
    for (const char *name : {"CP437", "ASCII//TRANSLIT"})
        EXPECT_TRUE(names_a_charset(name)) << name;
}

TEST(CharsetChecks, WideCharsetsHoldNulBytes)
{
    // In these, an ASCII letter carries zero bytes: 'A' is 41 00 in UTF-16LE. A word can't store
    // NUL, so being wide is a separate question from being multi-byte, as UTF-8 and SHIFT_JIS
    // below show.
    for (const char *name : {"UTF-16", "UTF-16LE", "UTF-16BE", "UTF-32", "UTF-32LE", "UCS-2", "UCS-4"})
        EXPECT_TRUE(charset_is_wide(name)) << name;
    for (const char *name : {"UTF-8", "UTF-7", "CP437", "SHIFT_JIS"})
        EXPECT_FALSE(charset_is_wide(name)) << name;
}

TEST(CharsetChecks, SpecialFaultNamesWhereTheCharacterIs)
{
    SpecialFault f{};
    ASSERT_TRUE(find_special_fault("IBM037", &f));  // EBCDIC: the space first, where it stands
    EXPECT_EQ(0x40, f.byte);
    EXPECT_EQ(0x20u, f.code_point);
    ASSERT_TRUE(find_special_fault("BRF", &f));  // braille: byte 0x20 is a braille cell
    EXPECT_EQ(0x20, f.byte);
    EXPECT_EQ(0x2800u, f.code_point);
    ASSERT_TRUE(find_special_fault("IBM856", &f));  // 0x1A moved to 0x7F
    EXPECT_EQ(0x7F, f.byte);
    EXPECT_EQ(0x1Au, f.code_point);
    for (const char *name : {"CP437", "ISO-8859-1", "KOI8-R", "UTF-8", "CP1258"})
        EXPECT_FALSE(find_special_fault(name, &f)) << name;
}

TEST(MakeTable, RefusesWhatATableCannotCarry)
{
    // One draft serves all the calls, so the last must succeed whatever the refused ones left in
    // it.
    static TableDraft d;
    EXPECT_EQ(DRAFT_UNSTORABLE, make_table("IBM037", "UTF-8", &d));
    EXPECT_EQ(DRAFT_UNSTORABLE, make_table("UTF-8", "IBM037", &d));
    EXPECT_EQ(DRAFT_UNSTORABLE, make_table("BRF", "UTF-8", &d));
    EXPECT_EQ(DRAFT_FROM_WIDE, make_table("UTF-16LE", "CP1253", &d));
    EXPECT_EQ(DRAFT_TO_WIDE, make_table("CP1253", "UTF-32", &d));
    EXPECT_EQ(DRAFT_OK, make_table("IBM037", "IBM500", &d));  // both EBCDIC: white space agrees
}

TEST_F(Draft, RefusesAWordOverSevenBytes)
{
    EXPECT_EQ(DRAFT_OK, add("1234567", "x"));
    EXPECT_EQ(DRAFT_WORD_TOO_LONG, add("12345678", "x"));
    EXPECT_EQ(DRAFT_WORD_TOO_LONG, add("x", "12345678"));
    // Only the seven-byte word went in; a refused pair leaves the count alone.
    EXPECT_EQ(1, draft.pair_count);
}

TEST_F(Draft, SortsByPatternBytesAndDropsRepeats)
{
    add("b", "\xc3\xa9");
    add("c", "\x82");
    add("b", "\xc3\xa9");
    add("d", "\xc3");
    add("a", "Z");
    EXPECT_EQ(DRAFT_OK, finish_draft(&draft));
    // Bytes compare as unsigned, 5A < 82 < C3, and a prefix sorts before the longer word, C3
    // before C3 A9. Five pairs went in and four lines come out, with no newline after the last.
    EXPECT_EQ("a Z\nc \x82\nd \xc3\nb \xc3\xa9", text());
}

TEST_F(Draft, HoldsEveryByteButRefusesMoreThanSeqconvLoads)
{
    for (int i = 0; i < TABLE_CAPACITY; ++i) {
        // Each i gives its own two letters: 0 is "aa", 17 is "bb". The second never goes past 'p',
        // so "zz" below can't be a repeat.
        const unsigned char pattern[2] = {static_cast<unsigned char>('a' + i / 16),
                                          static_cast<unsigned char>('a' + i % 16)};
        ASSERT_EQ(DRAFT_OK, add_pair(&draft, bytes("r"), 1, pattern, 2));
    }
    EXPECT_EQ(DRAFT_OK, finish_draft(&draft));
    EXPECT_EQ(TABLE_CAPACITY, draft.pair_count);
    // The draft has room for one pair beyond TABLE_CAPACITY. Adding it succeeds, finish_draft then
    // refuses the total, and the next add finds no room.
    EXPECT_EQ(DRAFT_OK, add("r", "zz"));
    EXPECT_EQ(DRAFT_TOO_MANY, finish_draft(&draft));
    EXPECT_EQ(DRAFT_FULL, add("r", "zzz"));
}

TEST_F(Draft, AnEmptyTableIsRefused)
{
    // Each character has the same bytes on both sides, so each pair is left out and nothing
    // remains.
    EXPECT_EQ(DRAFT_EMPTY, make_table("ISO-8859-1", "ISO-8859-1", &draft));
    EXPECT_EQ(DRAFT_EMPTY, make_table("UTF-8", "ASCII", &draft));
}

// Out of descriptors, the C library says "no such converter" (EINVAL) for
// a name it knows: the table is refused for the shortage, not the name.
TEST_F(Draft, AConverterThatCannotLoadIsNoUnknownName)
{
    // The descriptors are used up in a child process, so the parent can still open converters
    // afterwards.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        while (open("/dev/null", O_RDONLY) >= 0) {
        }
        static TableDraft out;
        const int result = make_table("CP850", "UTF-8", &out);
        // _exit skips the exit handlers and stream buffers inherited from the parent, which would
        // otherwise run or be flushed twice. On failure the status is 10 - result, which shows the
        // code that came back.
        _exit(result == DRAFT_CANNOT_LOAD && out.error == EMFILE ? 0 : 10 - result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(DRAFT_OK, make_table("CP850", "UTF-8", &draft));  // with descriptors to spare
    EXPECT_EQ(DRAFT_FROM_UNKNOWN, make_table("NO-SUCH-CHARSET", "UTF-8", &draft));
}

TEST_F(Draft, MadeFromUtf8IntoASingleByteCharset)
{
    ASSERT_EQ(DRAFT_OK, make_table("UTF-8", "CP437", &draft));
    // The lower 128 bytes are the same in UTF-8 and are left out; each of the upper 128 gives one
    // pair.
    EXPECT_EQ(128, draft.pair_count);
    std::string t = text();
    EXPECT_NE(std::string::npos, t.find("\x82 \xc3\xa9\n"));
    EXPECT_NE('\n', t.back());
}

}  // namespace
