// The conversion by kept decisions must give exactly the output of the
// conversion that calls match_step for every byte, for any table and
// input: by the dispatcher's choice and by every kernel forced on every
// chunk.
#include "plan.h"  // RUN_STOPS_MAX, the stops the SSE2 runs allow
#include "seqconv.h"
#include "every_form.h"
#include "guarded_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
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

// The output of kernel on in, or "unusable" when the table does not allow
// it or it is not built.
std::string run_kernel(int kernel, const std::string &in, bool *usable)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(in.data()), in.size());
    text_sink_mem(&sink, area, sizeof area);
    *usable = convert_stream_with(&source, &sink, kernel) == CONVERT_OK;
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(area), sink.mem_len);
}

// The kernels every table allows: the chosen one, steps, the three lane
// forms and the portable runs.
constexpr int KERNELS_ALWAYS = KERNEL_RUNS + 1;

// Every kernel that the loaded table allows against one match_step per
// byte, the six every table allows among them. Returns the number of
// kernels that could run.
int expect_every_kernel(const std::string &in, const std::string &what)
{
    const std::string want = run(convert_stepwise, in);
    int usable_count = 0;
    for (int k = 0; k < KERNEL_COUNT; ++k) {
        bool usable;
        const std::string got = run_kernel(k, in, &usable);
        if (!usable) {
            EXPECT_GE(k, KERNELS_ALWAYS) << what << ": kernel " << kernel_name(k) << " did not run";
            continue;
        }
        ++usable_count;
        if (got != want) {
            std::size_t at = 0;
            while (at < got.size() && at < want.size() && got[at] == want[at])
                ++at;
            ADD_FAILURE() << what << ": kernel " << kernel_name(k) << " differs at output byte " << at << " of "
                          << want.size();
            return usable_count;
        }
    }
    return usable_count;
}

template <typename... Parts>
std::string text_of(const Parts &...parts)
{
    std::ostringstream o;
    (o << ... << parts);
    return o.str();
}

#if defined(__SSE2__)
constexpr int KERNELS_BUILT = KERNEL_COUNT;
#else
constexpr int KERNELS_BUILT = KERNEL_COUNT - 4;  // runs, map, pairs and wide runs by SSE2
#endif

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
            expect_every_kernel(in, text_of("table ", t, " with ", conversion_table.entry_count, " records, input of ", size));
        }
    }
}

// Every kernel on pieces whose bytes (and the PIECE_READ_SLACK after
// them) end, or start, right at a page the process may not touch, writing
// into room that does the same: a byte read past the slack or before the
// piece, or written past piece_room, kills the test. Random tables of every shape and a code page's (the map and
// the pairs), pieces of every length up to a few blocks and about a
// chunk's; the input holds no CR and no 0x1A, which only the stream
// treats otherwise.
TEST(ConvertEquivalence, KernelsReadAndWriteNoByteOutsideTheirPieces)
{
    const std::size_t longest = CHUNK + 70;
    GuardedBytes in_room(longest + PIECE_READ_SLACK), out_room(piece_room(longest));
    ASSERT_TRUE(in_room.ready() && out_room.ready());
    std::mt19937 rng(4096);
    const std::string bytes("abcAabc\0\xff \n", 11);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 200; ++n)
        sizes.push_back(n);
    for (std::size_t n : {CHUNK - 1, CHUNK, CHUNK + 1, longest})
        sizes.push_back(n);
    for (int t = 0; t < 13; ++t) {
        if (t < 12) {
            random_table(rng);
        } else {  // every high byte by one to three bytes: no sequence, pairs allowed
            std::memset(&conversion_table, 0, sizeof conversion_table);
            for (unsigned b = 0x80; b <= 0xFF; ++b) {
                TableEntry &e = conversion_table.entry[b - 0x80];
                e.pattern[0] = static_cast<unsigned char>(b);
                for (std::size_t i = 0, n = 1 + b % 3; i < n; ++i)
                    e.replacement[i] = static_cast<unsigned char>(0xA0 + b % 32);
            }
            conversion_table.entry_count = 128;
        }
        for (int k = 0; k < KERNEL_COUNT; ++k) {
            start_pieces();
            for (std::size_t n : sizes) {
                std::string in;
                for (std::size_t i = 0; i < n; ++i)
                    in += t == 12 && rng() % 2 ? static_cast<char>(0x80 + rng() % 128) : bytes[rng() % bytes.size()];
                const std::string want = run(convert_stepwise, in);
                const std::string where = text_of("table ", t, ", kernel ", kernel_name(k), ", ", n, " bytes");
                std::size_t written = 0;
                unsigned char *out = out_room.ending(piece_room(n));
                const unsigned char *piece = in_room.ending_with(in + std::string(PIECE_READ_SLACK, 's'));
                if (convert_piece_with(piece, n, out, k, &written) != CONVERT_OK) {
                    EXPECT_GE(k, KERNELS_ALWAYS) << where;
                    break;
                }
                ASSERT_EQ(want, std::string(reinterpret_cast<char *>(out), written)) << where << ", at the end";
                out = out_room.starting();
                ASSERT_EQ(CONVERT_OK, convert_piece_with(in_room.starting_with(in), n, out, k, &written)) << where;
                ASSERT_EQ(want, std::string(reinterpret_cast<char *>(out), written)) << where << ", at the start";
            }
        }
    }
}

// The dispatcher's choice in each processor form: the SSE2 runs and map
// only where their form is in use.
class ConvertInForms : public EveryForm {};
EVERY_FORM(ConvertInForms);

TEST_P(ConvertInForms, TheChosenKernelGivesWhatStepsGive)
{
    std::mt19937 rng(31);
    for (int t = 0; t < 100; ++t) {
        random_table(rng);
        const std::string in = random_input(rng, t % 10 == 0 ? 100000 : 3000);
        ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << "table " << t << form();
    }
    // Plain text through a table of a few one-byte patterns: the runs.
    std::memset(&conversion_table, 0, sizeof conversion_table);
    conversion_table.entry_count = 2;
    conversion_table.entry[0].replacement[0] = 'X';
    conversion_table.entry[0].pattern[0] = 0x7F;
    conversion_table.entry[1].replacement[0] = 'Y';
    conversion_table.entry[1].pattern[0] = 0xE9;
    std::string in;
    for (int k = 0; k < 5000; ++k)
        in += k % 97 == 0 ? "\x7f" : k % 89 == 0 ? "\xe9" : "plain text ";
    ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << form();
}

// A code page's table: every high byte and a few low ones by 1 to 3
// bytes (the longest a pair takes), or by 4 now and then (no pairs); text
// mostly of high bytes in CR LF lines of odd lengths, long enough that the
// dispatcher turns to the pairs partway and meets spans of odd lengths.
TEST_P(ConvertInForms, CodePageTablesLongerThanThePairsWait)
{
    std::mt19937 rng(866);
    for (int t = 0; t < 6; ++t) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        int r = 0;
        for (unsigned b = 0x80; b <= 0xFF; ++b, ++r) {
            TableEntry &e = conversion_table.entry[r];
            e.pattern[0] = static_cast<unsigned char>(b);
            const std::size_t n = t % 3 == 2 && b == 0xC8 ? 4 : 1 + rng() % 3;
            for (std::size_t i = 0; i < n; ++i)
                e.replacement[i] = static_cast<unsigned char>(0x80 + rng() % 128);
        }
        for (const char *low = "t!#\t"; *low; ++low, ++r) {
            conversion_table.entry[r].pattern[0] = static_cast<unsigned char>(*low);
            conversion_table.entry[r].replacement[0] = 'X';
            conversion_table.entry[r].replacement[1] = 'Y';
        }
        conversion_table.entry_count = t % 2 == 0 ? 128 : r;  // the low ones too: more stops than SSE2 takes
        std::string in;
        while (in.size() < 3 * PAIRS_AFTER + 1001) {
            for (std::size_t i = 0, n = 1 + rng() % 90; i < n; ++i)
                in += rng() % 5 == 0 ? " tab!\t."[rng() % 7] : static_cast<char>(0x80 + rng() % 128);
            in += "\r\n";
        }
        ASSERT_EQ(run(convert_stepwise, in), run(convert_stream, in)) << "table " << t << form();
        EXPECT_EQ(t % 3 != 2, conversion_plan.pairs_made) << "table " << t << form();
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
        expect_every_kernel(in, text_of("table ", t));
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
        expect_every_kernel(in, text_of("table ", t));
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
            // Now and then a replacement of 4 bytes, too long for a pair.
            const std::size_t longest = t % 4 == 0 ? 4 : 3;
            for (std::size_t i = 0, n = 1 + rng() % longest; i < n; ++i)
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
        expect_every_kernel(in, text_of("table ", t));
    }
}

// The shapes that the runs depend on: tables whose patterns start with a
// few low bytes (each a stop of the runs, beside the LF) or high bytes,
// with or without an empty last record (NUL then opens a sequence), so
// that the low stops number exactly RUN_STOPS_MAX, one more, or fewer; and
// plain lines with stops, NULs before pattern bytes among them, placed
// right at and around the 16-byte blocks, the lanes' shares and the chunks.
TEST(ConvertEquivalence, RunStopShapes)
{
    std::mt19937 rng(1616);
    const std::string low_starters("qz#%!", 5);
    const std::string high_starters("\x80\xc3\xcd\xff", 4), rest("abq\x80\xc3", 5);
    const std::string plain("abcdefghijklmnoprstuvwy ,.0123456789");
    for (int t = 0; t < 90; ++t) {
        const std::size_t lows = static_cast<std::size_t>(t % 5);
        const bool empty_record = t % 2 == 1;
        const bool one_byte = t % 3 == 0;  // only one-byte patterns
        std::memset(&conversion_table, 0, sizeof conversion_table);
        int records = static_cast<int>(lows) + 1 + static_cast<int>(rng() % 20);
        for (int r = 0; r < records; ++r) {
            TableEntry &e = conversion_table.entry[r];
            // Now and then a replacement of 4 bytes, too long for a pair.
            const std::size_t longest = t % 4 == 0 ? 4 : 3;
            for (std::size_t i = 0, n = 1 + rng() % longest; i < n; ++i)
                e.replacement[i] = static_cast<unsigned char>('A' + rng() % 26);
            bool low = static_cast<std::size_t>(r) < lows || (lows > 0 && rng() % 2 == 0);
            e.pattern[0] = static_cast<unsigned char>(
                low ? low_starters[static_cast<std::size_t>(r) < lows ? static_cast<std::size_t>(r) : rng() % lows]
                    : high_starters[rng() % high_starters.size()]);
            for (std::size_t i = 1, n = one_byte ? 0 : rng() % 3; i <= n; ++i)
                e.pattern[i] = static_cast<unsigned char>(rest[rng() % rest.size()]);
        }
        conversion_table.entry_count = records + (empty_record ? 1 : 0);
        // With only one-byte patterns no byte opens a sequence, unless the
        // empty record makes NUL open one.
        bool no_sequences = !empty_record;
        for (int r = 0; r < records; ++r)
            no_sequences = no_sequences && conversion_table.entry[r].pattern[1] == 0;
        const int low_stops = 1 + static_cast<int>(lows) + (empty_record ? 1 : 0);  // the LF too
        // Pairs: no sequences, and no replacement longer than 3 bytes
        // where a byte is replaced (by the last record of its pattern).
        bool pairs = no_sequences, replaced[256] = {};
        for (int r = records; r-- > 0;) {
            const TableEntry &e = conversion_table.entry[r];
            pairs = pairs && (replaced[e.pattern[0]] || field_length(e.replacement) <= 3);
            replaced[e.pattern[0]] = true;
        }

        std::string in;
        while (in.size() < 3 * 4096 + 700) {
            for (std::size_t i = 0, n = 40 + rng() % 60; i < n; ++i)
                in += plain[rng() % plain.size()];
            in += '\n';
        }
        const std::string stops = low_starters.substr(0, lows) + high_starters + std::string(1, '\0');
        for (std::size_t at = 16; at + 2 < in.size(); at += at % 1024 == 0 ? 16 : 16 * (1 + rng() % 40)) {
            for (std::size_t d = 0; d < 3; ++d)
                if (rng() % 3 == 0)
                    in[at - 1 + d] = stops[rng() % stops.size()];
            if (rng() % 4 == 0) {  // a NUL before a pattern's first byte
                in[at - 1] = '\0';
                in[at] = static_cast<char>(conversion_table.entry[rng() % static_cast<unsigned>(records)].pattern[0]);
            }
        }
        for (std::size_t at : {std::size_t{1023}, std::size_t{1024}, std::size_t{2047}, std::size_t{3072},
                               std::size_t{4095}, std::size_t{4096}, std::size_t{8191}, std::size_t{8192}})
            in[at] = stops[rng() % stops.size()];
        const int usable = expect_every_kernel(in, text_of("table ", t, " with ", low_stops, " low stops"));
        int allowed = KERNELS_BUILT;
#if defined(__SSE2__)
        // Each SSE2 form only where its plain one runs and the low stops
        // are few enough.
        const bool sse2_stops = low_stops <= RUN_STOPS_MAX;
        allowed -= sse2_stops ? 0 : 2;                              // the runs, of 16 and of 64
        allowed -= !no_sequences ? 2 : sse2_stops ? 0 : 1;          // the maps
        allowed -= !pairs ? 2 : sse2_stops ? 0 : 1;                 // the pairs
#else
        allowed -= (no_sequences ? 0 : 1) + (pairs ? 0 : 1);
#endif
        EXPECT_EQ(allowed, usable) << "table " << t;
        EXPECT_EQ(no_sequences, conversion_plan.no_sequences) << "table " << t;
        EXPECT_EQ(pairs, conversion_plan.pairs_allowed) << "table " << t;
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
            expect_every_kernel(in, text_of(patterns[0], " shifted by ", shift));
        }
    }
}

// A table that turns one low byte into X: that byte is the one stop of
// the runs in state 0 (DEL, NUL and the white space included), wherever it
// stands in blocks of 16 and more. (A pattern is a string: NUL ends it.)
TEST(ConvertEquivalence, EachLowByteAsTheOnlyStop)
{
    for (int b = 1; b < 0x80; ++b) {
        if (b == 0x0D || b == 0x1A)
            continue;  // the text stream's own
        std::memset(&conversion_table, 0, sizeof conversion_table);
        conversion_table.entry_count = 1;
        conversion_table.entry[0].replacement[0] = 'X';
        conversion_table.entry[0].pattern[0] = static_cast<unsigned char>(b);
        std::string in(70, b == 'q' ? 'r' : 'q');
        for (std::size_t at : {0u, 15u, 16u, 31u, 32u, 47u, 69u})
            in[at] = static_cast<char>(b);
        const std::string want = run(convert_stepwise, in);
        ASSERT_EQ(7, std::count(want.begin(), want.end(), 'X')) << "byte " << b;
        // One pattern of one byte opens no sequence and is one low stop:
        // the table allows every kernel that is built.
        EXPECT_EQ(KERNELS_BUILT, expect_every_kernel(in, text_of("byte ", b, " as the only stop")));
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
        expect_every_kernel(in, text_of("table ", t));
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
    expect_every_kernel(in, "every state");
    run(convert_stream, in);  // the states the dispatcher's run made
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
    expect_every_kernel(in, "every state");
    run(convert_stream, in);  // the states the dispatcher's run made
    EXPECT_EQ(states_of(patterns), states_made());
    EXPECT_GT(states_made(), 1500);
}

// The decisions of one table are forgotten when the next is loaded, in
// every tile a state of the last table used: tables of 31 two-byte
// patterns make 32 states, whose rows (and the row no state has) end just
// past the first tile, so that a clearing that stops a tile short leaves
// the last state's row as the first table made it.
TEST(ConvertEquivalence, ASecondTableForgetsTheFirstTablesDecisions)
{
    auto load = [](char second, char replacement) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        for (int r = 0; r < 31; ++r) {
            TableEntry &e = conversion_table.entry[r];
            e.pattern[0] = static_cast<unsigned char>('A' + r);
            e.pattern[1] = static_cast<unsigned char>(second);
            e.replacement[0] = static_cast<unsigned char>(replacement);
        }
        conversion_table.entry_count = 31;
    };
    std::string in;
    for (int round = 0; round < 3; ++round)
        for (int r = 0; r < 31; ++r)
            in += text_of(static_cast<char>('A' + r), "a ", static_cast<char>('A' + r), "b ");
    for (int k = 0; k < KERNEL_COUNT; ++k) {
        load('a', '1');
        bool usable;
        run_kernel(k, in, &usable);
        if (!usable)
            continue;
        EXPECT_EQ(32, states_made()) << kernel_name(k);
        load('b', '2');
        const std::string want = run(convert_stepwise, in);
        load('b', '2');
        EXPECT_EQ(want, run_kernel(k, in, &usable)) << kernel_name(k) << " after another table";
    }
}

}  // namespace
