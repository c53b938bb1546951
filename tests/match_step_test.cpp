// match_step: its result for each byte and the state it leaves behind.
#include "seqconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

MatchState m;

// Loads records directly, without the file format.
void set_table(const std::vector<std::pair<std::string, std::string>> &records)
{
    // Zeroing sets entry_count to 0 and fills the fields with NULs, which end the texts copied
    // below without a terminator.
    std::memset(&conversion_table, 0, sizeof conversion_table);
    // Each pair is replacement first, then pattern: {"X", "ab"} turns "ab" into "X".
    for (const auto &r : records) {
        TableEntry &e = conversion_table.entry[conversion_table.entry_count++];
        std::memcpy(e.replacement, r.first.data(), r.first.size());
        std::memcpy(e.pattern, r.second.data(), r.second.size());
    }
    // The eliminated marks go by record index, so marks left from an earlier table would be wrong
    // for this one.
    match_reset(&m);
}

// Gives the index of the record that fired, or MATCH_PENDING or MATCH_NONE.
int feed(unsigned char c) { return match_step(&m, c); }

// What a sequence's end leaves: nothing held, every record live.
bool fresh()
{
    for (unsigned char f : m.eliminated)
        if (f)
            return false;
    return m.pending_count == 0;
}

// The length comes from pending_count, so held NULs show up too.
std::string held() { return std::string(reinterpret_cast<const char *>(m.held.byte), static_cast<std::size_t>(m.pending_count)); }

TEST(MatchStep, CompletedPatternFiresAndResets)
{
    set_table({{"X", "ab"}, {"", ""}});
    EXPECT_EQ(MATCH_PENDING, feed('a'));
    EXPECT_EQ("a", held());
    EXPECT_EQ(0, m.eliminated[0]);
    EXPECT_EQ(1, m.eliminated[1]);  // the empty pattern wants a NUL
    EXPECT_EQ(0, feed('b'));
    EXPECT_TRUE(fresh());
}

TEST(MatchStep, NoneEndsTheSequence)
{
    set_table({{"X", "ab"}});
    EXPECT_EQ(MATCH_PENDING, feed('a'));
    EXPECT_EQ(MATCH_NONE, feed('c'));  // the caller writes 'a' 'c'
    EXPECT_TRUE(fresh());
    // The same table matches again with no match_reset in between.
    EXPECT_EQ(MATCH_PENDING, feed('a'));
    EXPECT_EQ(0, feed('b'));
}

TEST(MatchStep, ByteThatStartsNothingIsNone)
{
    set_table({{"X", "ab"}});
    EXPECT_EQ(MATCH_NONE, feed('z'));
    EXPECT_TRUE(fresh());
}

TEST(MatchStep, HighestLiveIndexDecides)
{
    set_table({{"1", "a"}, {"2", "ab"}});
    EXPECT_EQ(MATCH_PENDING, feed('a'));  // record 1 is incomplete, so wait
    EXPECT_EQ(1, feed('b'));

    // With the order swapped, "a" has the higher index and fires without waiting for "ab".
    set_table({{"2", "ab"}, {"1", "a"}});
    EXPECT_EQ(1, feed('a'));  // record 1 completes at once

    // Of two records with the same pattern, the later one wins.
    set_table({{"one", "first"}, {"two", "first"}});
    for (char c : std::string("firs"))
        EXPECT_EQ(MATCH_PENDING, feed(static_cast<unsigned char>(c)));
    EXPECT_EQ("firs", held());
    EXPECT_EQ(1, feed('t'));
}

TEST(MatchStep, ShorterLowerEntryDropsOutWhileLongerWaits)
{
    set_table({{"1", "a"}, {"2", "ab"}});
    EXPECT_EQ(MATCH_PENDING, feed('a'));
    // 'c' rules out "ab", and record 0 wants a NUL after its 'a', so the earlier full match of "a"
    // is not fired late.
    EXPECT_EQ(MATCH_NONE, feed('c'));
    EXPECT_TRUE(fresh());
}

TEST(MatchStep, SeventhHeldByteEndsTheSequence)
{
    set_table({{"Z", "abcdefg"}});
    for (char c : std::string("abcdef"))
        EXPECT_EQ(MATCH_PENDING, feed(static_cast<unsigned char>(c)));
    // Six bytes are held and the seventh completes the pattern, so a pattern of seven still fires.
    EXPECT_EQ(0, feed('g'));

    set_table({{"Z", "abcdefg"}, {"", ""}});
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(MATCH_PENDING, feed(0));  // the empty pattern stays live on NULs
    EXPECT_EQ(std::string(6, '\0'), held());
    // Here the seventh byte completes nothing, so the sequence ends although the empty pattern
    // still agrees.
    EXPECT_EQ(MATCH_NONE, feed(0));
    EXPECT_TRUE(fresh());
}

TEST(MatchStep, EndedPatternAgreesWithNulOnly)
{
    set_table({{"X", "a"}, {"Y", "abc"}});
    EXPECT_EQ(MATCH_PENDING, feed('a'));
    EXPECT_EQ(MATCH_PENDING, feed(0));  // record 0 ended at 'a' and agrees with NUL
    EXPECT_EQ(0, m.eliminated[0]);
    EXPECT_EQ(1, m.eliminated[1]);
    // The explicit length keeps the NUL, which would otherwise end the string after 'a'.
    EXPECT_EQ(std::string("a\0", 2), held());
    EXPECT_EQ(MATCH_NONE, feed('b'));
    EXPECT_TRUE(fresh());
}

TEST(MatchStep, WhiteSpaceAgreesWithNoPattern)
{
    set_table({{"X", "ab"}, {"", ""}});
    for (char ws_char : std::string(" \t\n\v\f\r")) {
        unsigned char ws = static_cast<unsigned char>(ws_char);
        EXPECT_EQ(MATCH_PENDING, feed('a'));
        EXPECT_EQ(MATCH_NONE, feed(ws));
        // The second one meets a fresh state, showing that white space cannot start a sequence
        // either.
        EXPECT_EQ(MATCH_NONE, feed(ws));
        EXPECT_TRUE(fresh());
    }
}

TEST(MatchStep, EmptyTableMatchesNothing)
{
    set_table({});
    EXPECT_EQ(MATCH_NONE, feed('a'));
    // With no record to stay live, even a NUL is not held, unlike with an empty pattern in the
    // table.
    EXPECT_EQ(MATCH_NONE, feed(0));
    EXPECT_TRUE(fresh());
}

}  // namespace
