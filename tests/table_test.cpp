// Loading the conversion table: how words become records.
#include "seqconv.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <utility>
#include <vector>

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

struct LoadCase {
    const char *what;
    std::string file;
    int result;
    Records records;  // checked when result is LOAD_OK
};

// Gives back the word in a zero-filled field by cutting the zeros at its end: 61 00 62 and fill
// gives three bytes. A word that itself ended in NUL would lose it, so no case below has one.
std::string field(const unsigned char *f)
{
    // Fields may hold NUL bytes inside a word: keep all bytes up to the
    // zero fill, so the test sees what matching compares.
    int n = FIELD_SIZE;
    while (n > 0 && f[n - 1] == 0)
        --n;
    return std::string(reinterpret_cast<const char *>(f), static_cast<std::size_t>(n));
}

// Copies the global table that load_table fills, replacement first, so it shows the latest load
// only.
Records loaded()
{
    Records r;
    for (int i = 0; i < conversion_table.entry_count; ++i)
        r.emplace_back(field(conversion_table.entry[i].replacement), field(conversion_table.entry[i].pattern));
    return r;
}

std::string repeat(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// White space after a pair opens the next record even if no word follows: "X ab\n" gives two
// records, "X ab" one. An empty file still gives one empty record. After 255 pairs white space
// opens nothing more, and only a further word brings LOAD_TOO_MANY. The length limit counts bytes,
// a NUL among them.
const LoadCase load_cases[] = {
    {"pair and line break leave an empty record", "X ab\n", LOAD_OK, {{"X", "ab"}, {"", ""}}},
    {"pair without line break", "X ab", LOAD_OK, {{"X", "ab"}}},
    {"CR LF lines load as LF lines", "X ab\r\nY cd\r\n", LOAD_OK, {{"X", "ab"}, {"Y", "cd"}, {"", ""}}},
    {"lone CR joins its neighbours", "X a\rb", LOAD_OK, {{"X", "ab"}}},
    {"CR CR leaves a CR that separates", "X a\r\rb", LOAD_OK, {{"X", "a"}, {"b", ""}}},
    {"pairs span lines", "A\nb c d\n", LOAD_OK, {{"A", "b"}, {"c", "d"}, {"", ""}}},
    {"odd word count", "X ab Y", LOAD_OK, {{"X", "ab"}, {"Y", ""}}},
    {"odd word count, white space after", "X ab Y\n", LOAD_OK, {{"X", "ab"}, {"Y", ""}}},
    {"0x1A right after a pair", "X ab\x1a" "Q rs\n", LOAD_OK, {{"X", "ab"}}},
    {"0x1A after a line break", "X ab\n\x1a" "Q rs\n", LOAD_OK, {{"X", "ab"}, {"", ""}}},
    {"CR before 0x1A makes it a word byte", "X a\r\x1a", LOAD_OK, {{"X", "a\x1a"}}},
    {"empty file", "", LOAD_OK, {{"", ""}}},
    {"white space only", " \t\r\n\v\f ", LOAD_OK, {{"", ""}}},
    {"every white-space byte separates", "a\tb\vc\fd", LOAD_OK, {{"a", "b"}, {"c", "d"}}},
    {"NUL and high bytes are word bytes", std::string("\x80\xff a\0b", 6), LOAD_OK, {{"\x80\xff", std::string("a\0b", 3)}}},
    {"seven-byte words", "1234567 abcdefg", LOAD_OK, {{"1234567", "abcdefg"}}},
    {"eight-byte replacement", "12345678 a", LOAD_WORD_TOO_LONG, {}},
    {"eight-byte pattern", "X abcdefgh\n", LOAD_WORD_TOO_LONG, {}},
    {"eight bytes with a NUL", std::string("X abc\0efgh", 10), LOAD_WORD_TOO_LONG, {}},
    {"255 pairs and a line break", repeat("r p\n", 255), LOAD_OK, Records(255, {"r", "p"})},
    {"255 pairs, then only white space", repeat("r p\n", 255) + " \n\n", LOAD_OK, Records(255, {"r", "p"})},
    {"254 pairs and a lone word", repeat("r p\n", 254) + "w", LOAD_OK, [] {
         Records r(254, {"r", "p"});
         r.emplace_back("w", "");
         return r;
     }()},
    {"a word starting record 256", repeat("r p\n", 255) + "w", LOAD_TOO_MANY, {}},
    {"record 256 after a full table without line break", repeat("r p ", 255) + "w x", LOAD_TOO_MANY, {}},
};

TEST(LoadTable, RecordsFollowFromTheWordsAndHowTheFileEnds)
{
    // All cases load into the same global table one after another, so a case also fails if
    // something of the one before it stays behind.
    for (const LoadCase &c : load_cases) {
        static TextSource in;
        text_open_mem(&in, reinterpret_cast<const unsigned char *>(c.file.data()), c.file.size());
        EXPECT_EQ(c.result, load_table(&in)) << c.what;
        // After a refusal only the result code is checked; what the table then holds is left open.
        if (c.result == LOAD_OK) {
            EXPECT_EQ(c.records, loaded()) << c.what;
        }
    }
}

TEST(LoadTable, ReloadStartsFromAZeroTable)
{
    static TextSource in;
    // The first load fills both fields of record 0 with seven bytes. If the second only wrote over
    // them, "X" would read back as "XBCDEFG" and "a" as "abcdefg".
    std::string big = "ABCDEFG abcdefg\n", small = "X a";
    text_open_mem(&in, reinterpret_cast<const unsigned char *>(big.data()), big.size());
    ASSERT_EQ(LOAD_OK, load_table(&in));
    text_open_mem(&in, reinterpret_cast<const unsigned char *>(small.data()), small.size());
    ASSERT_EQ(LOAD_OK, load_table(&in));
    EXPECT_EQ((Records{{"X", "a"}}), loaded());
    EXPECT_EQ(0, conversion_table.entry[1].pattern[0]);
}

TEST(LoadTable, ReadErrorIsNotTheEnd)
{
    // A descriptor open for writing only: every read of it fails.
    std::FILE *f = std::fopen("load_table_read_error.tmp", "wb");
    ASSERT_NE(nullptr, f);
    static TextSource in;
    text_open_fd(&in, fileno(f));
    // An empty file loads as LOAD_OK with one empty record, so a failed read taken for the end of
    // the file would pass for a valid table.
    EXPECT_EQ(LOAD_READ_ERROR, load_table(&in));
    // The descriptor still belongs to f, so it is closed here, once the load is done with it.
    std::fclose(f);
    std::remove("load_table_read_error.tmp");
}

}  // namespace
