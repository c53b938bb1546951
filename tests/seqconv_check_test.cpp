// seqconv-check's routines: which records can never fire, checked against
// brute force through the real converter; how a table file ends; how
// bytes and names are shown; the report on an input, with and without
// passing over what cannot be reported.
#include "seqconv_check.h"

#include "every_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

TextSource source;
TextSink sink;
unsigned char area[1 << 16];

std::string converted(const std::string &in)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(in.data()), in.size());
    text_sink_mem(&sink, area, sizeof area);
    convert_stepwise(&source, &sink);
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(area), sink.mem_len);
}

// Record r writes the letter 'A' + r, which no input holds: r fired on an
// input exactly when its letter is in the output.
std::set<int> fired_by_brute_force(const std::string &alphabet, std::size_t longest)
{
    std::set<int> fired;
    std::string in;
    // Every input up to longest bytes over the alphabet, as counting in
    // base alphabet.size().
    for (std::size_t length = 1; length <= longest; ++length) {
        std::size_t total = 1;
        for (std::size_t i = 0; i < length; ++i)
            total *= alphabet.size();
        for (std::size_t n = 0; n < total; ++n) {
            in.clear();
            for (std::size_t i = 0, v = n; i < length; ++i, v /= alphabet.size())
                in += alphabet[v % alphabet.size()];
            for (char c : converted(in))
                if (c >= 'A' && c < 'A' + conversion_table.entry_count)
                    fired.insert(c - 'A');
        }
    }
    return fired;
}

TEST(FiringRecords, AgreeWithBruteForceOnRandomSmallTables)
{
    std::mt19937 rng(19);
    const std::string pattern_bytes("abc\0", 4), alphabet("abc\0 ", 5);
    for (int t = 0; t < 150; ++t) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        conversion_table.entry_count = 1 + static_cast<int>(rng() % 8);
        for (int r = 0; r < conversion_table.entry_count; ++r) {
            TableEntry &e = conversion_table.entry[r];
            e.replacement[0] = static_cast<unsigned char>('A' + r);
            for (std::size_t i = 0, n = rng() % 4; i < n; ++i)  // an empty pattern now and then
                e.pattern[i] = static_cast<unsigned char>(pattern_bytes[rng() % (i == 0 ? 3 : 4)]);
        }
        bool fires[TABLE_CAPACITY];
        find_firing_records(fires);
        const std::set<int> brute = fired_by_brute_force(alphabet, 5);
        for (int r = 0; r < conversion_table.entry_count; ++r) {
            EXPECT_EQ(brute.count(r) == 1, fires[r]) << "table " << t << ", record " << r << " \""
                                                     << conversion_table.entry[r].pattern << "\"";
            int how = 0;
            const int by = shadowing_record(r, &how);
            // A record with a pattern that cannot fire is shadowed by a later one.
            if (!fires[r] && conversion_table.entry[r].pattern[0] != 0) {
                EXPECT_GT(by, r) << "table " << t << ", record " << r;
            }
            if (fires[r]) {
                EXPECT_EQ(-1, by) << "table " << t << ", record " << r;
            }
        }
    }
}

TEST(FiringRecords, ShadowsAreNamedByHow)
{
    std::memset(&conversion_table, 0, sizeof conversion_table);
    const char *patterns[] = {"ab", "abc", "xy", "xy", "pqr", "pq"};
    for (int r = 0; r < 6; ++r) {
        std::memcpy(conversion_table.entry[r].pattern, patterns[r], std::strlen(patterns[r]));
        conversion_table.entry[r].replacement[0] = 'R';
    }
    conversion_table.entry_count = 6;
    int how = 0;
    EXPECT_EQ(1, shadowing_record(0, &how));
    EXPECT_EQ(SHADOW_BEGINS_WITH, how);
    EXPECT_EQ(3, shadowing_record(2, &how));
    EXPECT_EQ(SHADOW_SAME, how);
    EXPECT_EQ(5, shadowing_record(4, &how));
    EXPECT_EQ(SHADOW_FIRES_FIRST, how);
    EXPECT_EQ(-1, shadowing_record(1, &how));
}

// What a report routine writes, caught.
template <class Show>
std::string shown_by(Show show)
{
    char *text = nullptr;
    std::size_t size = 0;
    std::FILE *findings = open_memstream(&text, &size);
    report_into(findings);
    show();
    report_into(nullptr);
    std::fclose(findings);
    std::string shown(text, size);
    std::free(text);
    return shown;
}

TEST(Report, BytesAndShellWords)
{
    const unsigned char bytes[] = "a\"\\ \xc3\xa9\xc2\xa0\xff\x01";
    EXPECT_EQ("\"a\\x22\\x5C\\x20\xc3\xa9\\xC2\\xA0\\xFF\\x01\"", shown_by([&] { show_bytes(bytes, sizeof bytes - 1); }));
    EXPECT_EQ("docs/a-b_1.txt", shown_by([] { show_shell_word("docs/a-b_1.txt"); }));
    EXPECT_EQ("'my file.txt'", shown_by([] { show_shell_word("my file.txt"); }));
    EXPECT_EQ("'it'\\''s;$x'", shown_by([] { show_shell_word("it's;$x"); }));
    EXPECT_EQ("''", shown_by([] { show_shell_word(""); }));
}

// What check_input reports on in, and its counts, with every byte taken by
// its decision or with what cannot be reported passed over.
std::string checked(const std::string &in, bool pass_over, InputReport *r)
{
    check_passes_over(pass_over);
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(in.data()), in.size());
    *r = InputReport{};
    const std::string shown = shown_by(
        [&] { check_input("in", &source, -1, fields_are_utf8(true), fields_are_utf8(false), nullptr, SHOW_ALL, r); });
    check_passes_over(true);
    return shown;
}

// Random tables of ASCII, UTF-8 and other high-byte patterns, replacements
// UTF-8 or not, on inputs with long ASCII stretches (what is passed over,
// by words or blocks of 32 as the form has it), high bytes alone and in
// UTF-8 characters, line ends and NULs.
class InputCheckInForms : public EveryForm {};
EVERY_FORM(InputCheckInForms);

TEST_P(InputCheckInForms, PassingOverReportsWhatEveryByteReports)
{
    std::mt19937 rng(23);
    const std::vector<std::string> pieces = {"a", "b", "ab", " ", "\n", "\r\n", std::string(1, '\0'), "\xc3\xa9",
                                             "\xe2\x82\xac", "\xc3", "\x81", "\xff", "\xd0\x96", "\xa9"};
    const std::vector<std::string> replacements[2] = {{"A", "\xc3\xa0", "\xe2\x80\x94", "BB"},
                                                      {"A", "\x85", "\xc3", "BB"}};
    for (int t = 0; t < 300; ++t) {
        std::memset(&conversion_table, 0, sizeof conversion_table);
        conversion_table.entry_count = 1 + static_cast<int>(rng() % 10);
        const int kind = static_cast<int>(rng() % 2);
        for (int r = 0; r < conversion_table.entry_count; ++r) {
            TableEntry &e = conversion_table.entry[r];
            const std::string &out = replacements[kind][rng() % 4];
            std::memcpy(e.replacement, out.data(), out.size());
            std::string pattern;
            while (pattern.empty() || (pattern.size() < 4 && rng() % 3 == 0)) {
                const std::string &p = pieces[rng() % pieces.size()];
                if (p != " " && p[0] != '\n' && p[0] != '\r' && p[0] != '\0' && pattern.size() + p.size() <= WORD_MAX)
                    pattern += p;
            }
            std::memcpy(e.pattern, pattern.data(), pattern.size());
        }
        std::string in;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 60); i < n; ++i) {
            if (rng() % 4 == 0)
                in += std::string(1 + rng() % 300, "ab x"[rng() % 4]);
            else
                in += pieces[rng() % pieces.size()];
        }
        InputReport every{}, passed{};
        const std::string want = checked(in, false, &every);
        EXPECT_EQ(want, checked(in, true, &passed)) << "table " << t << form();
        EXPECT_EQ(every.unconverted, passed.unconverted) << "table " << t << form();
        EXPECT_EQ(every.distinct, passed.distinct) << "table " << t << form();
        EXPECT_EQ(every.other_findings, passed.other_findings) << "table " << t << form();
    }
}

// Distinct sequences past the fixed table's room are counted, not listed,
// and both the list and the last line say so.
TEST(InputCheck, MoreDistinctSequencesThanKept)
{
    std::memset(&conversion_table, 0, sizeof conversion_table);
    std::memcpy(conversion_table.entry[0].pattern, "\xc3\xa9", 2);
    conversion_table.entry[0].replacement[0] = 'e';
    conversion_table.entry_count = 1;
    std::string in;
    for (unsigned c = 0x4E00; c < 0x4E00 + 5000; ++c) {  // CJK ideographs, 3 bytes each
        in += static_cast<char>(0xE0 | c >> 12);
        in += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        in += static_cast<char>(0x80 | (c & 0x3F));
    }
    in += "\xe4\xb8\x80\n";  // U+4E00 once more
    InputReport r{};
    const std::string shown = checked(in, true, &r);
    EXPECT_EQ(5001u, r.unconverted);
    EXPECT_NE(std::string::npos, shown.find("in:1:1: warning: U+4E00 \"\xe4\xb8\x80\" is left unconverted (2 times, first here)\n"));
    EXPECT_NE(std::string::npos, shown.find("in: more than 4096 distinct sequences left unconverted: the rest are counted, not listed\n"));
    EXPECT_NE(std::string::npos, shown.find("in: 5001 sequences left unconverted (more than 4096 distinct)\n"));
    EXPECT_EQ(std::string::npos, shown.find("U+5E00"));  // the 4097th is not listed
}

TableWords words;

TableWords *words_of(const std::string &file)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(file.data()), file.size());
    EXPECT_EQ(TABLE_READ_OK, read_table_words(&source, &words));
    return &words;
}

TEST(TableWords, PlacesAndTheEmptyLastRecord)
{
    TableWords *w = words_of("X ab\r\n  Y\tcd\n");
    ASSERT_EQ(4, w->count);
    EXPECT_EQ(2, w->word[3].line);
    EXPECT_EQ(5, w->word[3].column);  // the CR is dropped before the line is counted
    EXPECT_TRUE(w->word[2].starts_line);
    EXPECT_FALSE(w->word[3].starts_line);
    EXPECT_TRUE(loads_empty_last_record(w));
    EXPECT_FALSE(loads_empty_last_record(words_of("X ab\nY cd")));
    EXPECT_FALSE(loads_empty_last_record(words_of("X ab Y\n")));  // the odd word takes that record
    EXPECT_FALSE(loads_empty_last_record(words_of("X ab\x1a\n")));  // nothing after a 0x1A is read
    std::string full;
    for (int r = 0; r < TABLE_CAPACITY; ++r)
        full += "r p\n";
    EXPECT_FALSE(loads_empty_last_record(words_of(full)));  // a 256th record is not stored
    EXPECT_EQ(-1, words_of(full)->refused_word);
    EXPECT_EQ(2 * TABLE_CAPACITY, words_of(full + "r")->refused_word);
    EXPECT_EQ(1, words_of("X abcdefgh Y z")->refused_word);
}

// The text stream's account of what it dropped, which seqconv-check
// reports.
TEST(TextSourceAccount, LoneCrsAndTheBytesAfterASub)
{
    const std::string mac = "one\rtwo\r\nthree\r\rx\r";
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(mac.data()), mac.size());
    while (text_getc(&source) != TEXT_END) {
    }
    EXPECT_EQ(3u, source.lone_crs);  // after "one", the CR taken as data after "three", the last
    EXPECT_EQ(3u, source.first_lone_cr);
    EXPECT_FALSE(source.sub_met);
    const std::string sub = "ab\x1a" "cdef";
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(sub.data()), sub.size());
    while (text_getc(&source) != TEXT_END) {
    }
    EXPECT_TRUE(source.sub_met);
    EXPECT_EQ(4u, source.raw_after_sub);
    EXPECT_EQ(0u, source.lone_crs);
}

}  // namespace
