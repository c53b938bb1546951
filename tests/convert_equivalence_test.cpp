// The conversion by kept decisions must give exactly the output of the
// conversion that calls match_step for every byte, for any table and input.
#include "seqconv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

TextSource source;
TextSink sink;
unsigned char area[8 << 20];

std::string run(void (*convert)(TextSource *, TextSink *), const std::string &in)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(in.data()), in.size());
    text_sink_mem(&sink, area, sizeof area);
    convert(&source, &sink);
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(area), sink.mem_len);
}

// Small alphabets make patterns overlap and share prefixes; NUL, 0xFF and
// the white space, CR and 0x1A of the input test the edges.
const std::string word_bytes("abcA\0\xff", 6);
const std::string input_bytes("abcAabc\0\xff \n\r", 12);

void random_table(std::mt19937 &rng)
{
    std::memset(&conversion_table, 0, sizeof conversion_table);
    int shape = static_cast<int>(rng() % 4);
    int records = shape == 0 ? static_cast<int>(rng() % 4) : shape == 1 ? static_cast<int>(rng() % 20)
                                                                         : static_cast<int>(rng() % 256);
    for (int r = 0; r < records && r < TABLE_CAPACITY; ++r) {
        TableEntry &e = conversion_table.entry[r];
        std::size_t rl = 1 + rng() % WORD_MAX, pl = rng() % (WORD_MAX + 1);
        if (shape == 3)
            pl = 1 + rng() % 3;  // short patterns: many complete matches
        for (std::size_t i = 0; i < rl; ++i)
            e.replacement[i] = static_cast<unsigned char>(word_bytes[rng() % word_bytes.size()]);
        for (std::size_t i = 0; i < pl; ++i)
            e.pattern[i] = static_cast<unsigned char>(word_bytes[rng() % word_bytes.size()]);
    }
    conversion_table.entry_count = records;
}

std::string random_input(std::mt19937 &rng, std::size_t size)
{
    std::string in;
    for (std::size_t i = 0; i < size; ++i)
        in += rng() % 5000 == 0 ? '\x1a' : input_bytes[rng() % input_bytes.size()];
    return in;
}

TEST(ConvertEquivalence, RandomTablesAndInputs)
{
    std::mt19937 rng(20261222);
    for (int t = 0; t < 400; ++t) {
        random_table(rng);
        for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{17}, std::size_t{300},
                                 std::size_t{5000}, std::size_t{t % 10 == 0 ? 150000u : 20000u}}) {
            std::string in = random_input(rng, size);
            ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in))
                << "table " << t << " with " << conversion_table.entry_count << " records, input of " << size;
        }
    }
}

TEST(ConvertEquivalence, LongRunsWithoutWhiteSpace)
{
    // One lane then takes the whole chunk; the others have nothing.
    std::mt19937 rng(7);
    for (int t = 0; t < 50; ++t) {
        random_table(rng);
        std::string in;
        for (int i = 0; i < 70000; ++i)
            in += word_bytes[rng() % 4];
        in += " tail\n";
        ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << "table " << t;
    }
}

// Patterns that start with a high byte, as code-page tables have, and
// input without white space: lanes then split after the bytes that always
// lead back to state 0, which such tables make of most bytes.
TEST(ConvertEquivalence, HighFirstBytesWithoutWhiteSpace)
{
    std::mt19937 rng(874);
    const std::string high("\x80\x82\xc3\xe9\xff", 5), rest("ab\x80\xc3\xa9\0", 6), text("abcz.,\x80\x82\xc3\xa9\xff\0", 12);
    for (int t = 0; t < 60; ++t) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        conversion_table.entry_count = 1 + static_cast<int>(rng() % (t % 3 == 0 ? 255 : 12));
        for (int r = 0; r < conversion_table.entry_count; ++r) {
            TableEntry &e = conversion_table.entry[r];
            e.replacement[0] = static_cast<unsigned char>('A' + r % 26);
            e.pattern[0] = static_cast<unsigned char>(high[rng() % high.size()]);
            for (std::size_t i = 1, n = rng() % (t % 2 == 0 ? 2 : 4); i <= n; ++i)
                e.pattern[i] = static_cast<unsigned char>(rest[rng() % rest.size()]);
        }
        std::string in;
        for (int i = 0; i < 60000; ++i)
            in += text[rng() % text.size()];
        ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << "table " << t;
    }
}

// Text that is mostly plain bytes (each written as it is), with stops
// scattered through it, now and then a run of them, as a code page's frame
// lines are: the conversion then copies runs of plain bytes a block at a
// time. Patterns start with high bytes or one of a few ASCII bytes, and
// some are longer than one byte, so that a stop may open a sequence.
TEST(ConvertEquivalence, SparseStopsInPlainText)
{
    std::mt19937 rng(437);
    const std::string starters("\x80\x82\xc3\xcd\xffqz#", 8), rest("ab\x80\xa9\xcd\0", 6);
    const std::string plain("abcdefghijklmnoprstuvwy ,.0123456789");
    for (int t = 0; t < 80; ++t) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        conversion_table.entry_count = 1 + static_cast<int>(rng() % (t % 4 == 0 ? 255 : 20));
        const std::size_t low_starters = static_cast<std::size_t>(t % 3);  // how many of q, z, # start patterns
        for (int r = 0; r < conversion_table.entry_count; ++r) {
            TableEntry &e = conversion_table.entry[r];
            for (std::size_t i = 0, n = 1 + rng() % 3; i < n; ++i)
                e.replacement[i] = static_cast<unsigned char>('A' + rng() % 26);
            e.pattern[0] = static_cast<unsigned char>(starters[rng() % (5 + low_starters)]);
            for (std::size_t i = 1, n = rng() % (t % 2 == 0 ? 2 : 4); i <= n; ++i)
                e.pattern[i] = static_cast<unsigned char>(rest[rng() % rest.size()]);
        }
        std::string in;
        while (in.size() < 40000) {
            std::string line;
            if (rng() % 30 == 0) {  // a frame line
                line.assign(1 + rng() % 70, starters[rng() % starters.size()]);
            } else {
                for (std::size_t i = 0, n = rng() % 90; i < n; ++i)
                    line += plain[rng() % plain.size()];
                for (std::size_t k = 0, stops = rng() % 3; k < stops && !line.empty(); ++k)
                    line[rng() % line.size()] = starters[rng() % starters.size()];
                if (rng() % 4 == 0 && !line.empty())
                    line[rng() % line.size()] = rest[rng() % rest.size()];
            }
            in += line + (rng() % 5 == 0 ? "\r\n" : "\n");
        }
        in.resize(in.size() - rng() % 40);  // an end inside a block
        ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << "table " << t;
    }
}

// Without white space, lanes start in state 0 by a guess. With patterns
// that overlap in a cycle, the true run and the guessed one can stay out
// of step to the lane's end: then the lane's whole output is the true run's.
TEST(ConvertEquivalence, GuessedLanesThatNeverMeetTheTrueRun)
{
    const std::vector<std::vector<std::string>> tables = {
        {"ab", "ba"}, {"abc", "bca", "cab"}, {"ab", "ba", "a"}, {"aab", "ab", "b"}};
    for (const std::vector<std::string> &patterns : tables) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        for (const std::string &p : patterns) {
            TableEntry &e = conversion_table.entry[conversion_table.entry_count++];
            std::memcpy(e.pattern, p.data(), p.size());
            e.replacement[0] = static_cast<unsigned char>('A' + conversion_table.entry_count);
        }
        const std::string cycle = patterns[0];
        for (std::size_t shift = 0; shift < 4; ++shift) {
            std::string in(shift, 'x');
            while (in.size() < 50000)
                in += cycle;
            ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << patterns[0] << " shifted by " << shift;
        }
    }
}

TEST(ConvertEquivalence, EveryByteValue)
{
    std::mt19937 rng(11);
    std::string in;
    for (int i = 0; i < 100000; ++i)
        in += static_cast<char>(rng() % 256);
    for (int t = 0; t < 30; ++t) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        conversion_table.entry_count = 1 + static_cast<int>(rng() % 255);
        for (int r = 0; r < conversion_table.entry_count; ++r) {
            TableEntry &e = conversion_table.entry[r];
            e.replacement[0] = static_cast<unsigned char>('A' + r % 26);
            for (std::size_t i = 0, n = rng() % 4; i < n; ++i) {
                unsigned char b;
                do
                    b = static_cast<unsigned char>(rng() % 256);
                while (b == ' ' || (b >= 0x09 && b <= 0x0D));
                e.pattern[i] = b;
            }
        }
        ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << "table " << t;
    }
}

// 255 records of 7-byte patterns, first bytes drawn from first_bytes and
// the rest from rest_bytes, all patterns distinct; returns them.
std::vector<std::string> seven_byte_table(std::mt19937 &rng, const std::string &first_bytes,
                                          const std::string &rest_bytes)
{
    std::memset(&conversion_table, 0, sizeof conversion_table);
    std::set<std::string> seen;
    std::vector<std::string> patterns;
    for (std::size_t r = 0; patterns.size() < static_cast<std::size_t>(TABLE_CAPACITY); ++r) {
        std::string p(1, first_bytes[r < first_bytes.size() ? r : rng() % first_bytes.size()]);
        while (p.size() < static_cast<std::size_t>(WORD_MAX))
            p += rest_bytes[rng() % rest_bytes.size()];
        if (!seen.insert(p).second)
            continue;
        TableEntry &e = conversion_table.entry[patterns.size()];
        std::memcpy(e.pattern, p.data(), p.size());
        e.replacement[0] = static_cast<unsigned char>('A' + patterns.size() % 26);
        patterns.push_back(p);
    }
    conversion_table.entry_count = TABLE_CAPACITY;
    return patterns;
}

// Every proper prefix of a 7-byte pattern is an open sequence, so a state:
// the empty one and one per distinct prefix of 1 to 6 bytes.
int states_of(const std::vector<std::string> &patterns)
{
    std::set<std::string> prefixes;
    for (const std::string &p : patterns)
        for (std::size_t k = 1; k < p.size(); ++k)
            prefixes.insert(p.substr(0, k));
    return 1 + static_cast<int>(prefixes.size());
}

// Input without white space that reaches every state: each pattern's first
// six bytes, then a byte that no pattern holds, which ends the sequence;
// in a shuffled order, so that states are made in every order.
std::string visit_every_state(std::mt19937 &rng, std::vector<std::string> patterns, char breaker)
{
    std::string in;
    for (int round = 0; round < 3; ++round) {
        std::shuffle(patterns.begin(), patterns.end(), rng);
        for (const std::string &p : patterns)
            in += p.substr(0, 6) + breaker;
        for (const std::string &p : patterns)
            in += p;
    }
    return in + "\n";
}

TEST(ConvertEquivalence, EveryStateOfASmallAlphabet)
{
    std::mt19937 rng(1531);
    std::vector<std::string> patterns = seven_byte_table(rng, "abc", "abc");
    std::string in = visit_every_state(rng, patterns, 'z');
    for (int i = 0; i < 100000; ++i)
        in += "abc"[rng() % 3];
    ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in));
    EXPECT_EQ(states_of(patterns), states_made());
}

// Patterns with distinct first bytes wherever the bytes allow (not white
// space, not the 0x1A that would end the input) share no prefix: the table
// makes nearly as many states as the cache holds.
TEST(ConvertEquivalence, NearlyEveryStateTheCacheHolds)
{
    std::string first_bytes;
    for (int b = 1; b < 256; ++b)
        if (!is_white(static_cast<unsigned char>(b)) && b != 'z' && b != TEXT_SUB)
            first_bytes += static_cast<char>(b);
    std::mt19937 rng(1525);
    std::vector<std::string> patterns = seven_byte_table(rng, first_bytes, "abcdefgh");
    std::string in = visit_every_state(rng, patterns, 'z');
    ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in));
    EXPECT_EQ(states_of(patterns), states_made());
    EXPECT_GT(states_made(), 1500);
}

}  // namespace
