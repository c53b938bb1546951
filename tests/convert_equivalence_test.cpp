// The conversion by kept decisions must give exactly the output of the
// conversion that calls match_step for every byte, for any table and input.
#include "seqconv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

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

}  // namespace
