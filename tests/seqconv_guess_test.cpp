// seqconv-guess's one pass: the counts made a block at a time, with
// printable ASCII passed over 8 bytes at a time, equal those made a byte
// at a time (where the fast pass never starts); and what a file is.
#include "seqconv_guess.h"

#include "charset_classes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

FileCounts whole, bytewise;

void count(FileCounts *c, const std::string &data, bool one_by_one)
{
    start_counts(c);
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    if (!one_by_one) {
        count_bytes(c, p, data.size());
        return;
    }
    for (std::size_t i = 0; i < data.size(); ++i)
        count_bytes(c, p + i, 1);
}

void expect_same_counts(const std::string &what)
{
    EXPECT_EQ(bytewise.bytes, whole.bytes) << what;
    EXPECT_EQ(bytewise.high, whole.high) << what;
    EXPECT_EQ(bytewise.nul_even, whole.nul_even) << what;
    EXPECT_EQ(bytewise.nul_odd, whole.nul_odd) << what;
    EXPECT_EQ(bytewise.controls, whole.controls) << what;
    EXPECT_EQ(bytewise.ascii_letters, whole.ascii_letters) << what;
    EXPECT_EQ(bytewise.utf8_valid, whole.utf8_valid) << what;
    EXPECT_EQ(0, std::memcmp(bytewise.pair, whole.pair, sizeof whole.pair)) << what;
    EXPECT_EQ(0, std::memcmp(bytewise.repeats, whole.repeats, sizeof whole.repeats)) << what;
    EXPECT_EQ(0, std::memcmp(bytewise.ascii_pairs, whole.ascii_pairs, sizeof whole.ascii_pairs)) << what;
    EXPECT_EQ(0, std::memcmp(bytewise.byte + 0x80, whole.byte + 0x80, 0x80 * sizeof whole.byte[0])) << what;
    EXPECT_EQ(file_kind(&bytewise), file_kind(&whole)) << what;
    int page_a = -1, page_b = -1;
    EXPECT_EQ(mojibake_times(&bytewise, &page_a), mojibake_times(&whole, &page_b)) << what;
    EXPECT_EQ(page_a, page_b) << what;
}

// Text of printable runs of every length around 8, with high bytes, UTF-8
// characters, mojibake, line ends, controls and NULs between them.
std::string random_text(std::mt19937 &rng, std::size_t size)
{
    static const char *const PIECES[] = {"\xc3\xa9", "\xc3\x83\xc2\xa9", "\xd0\x96", "\x82", "\xcd\xcd\xcd\xcd",
                                         "\r\n", "\t", "\0", "\x1a", "\x01", "\xe2\x82\xac", "\xff"};
    std::string s;
    while (s.size() < size) {
        const std::size_t run = rng() % 20;
        for (std::size_t i = 0; i < run; ++i)
            s += static_cast<char>(0x20 + rng() % 0x5F);
        const char *piece = PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
        s.append(piece, piece[0] ? std::strlen(piece) : 1);
    }
    return s;
}

TEST(GuessCounts, TheFastPassCountsAsByteByByte)
{
    std::mt19937 rng(12);
    for (int t = 0; t < 300; ++t) {
        const std::string data = random_text(rng, rng() % 600);
        count(&whole, data, false);
        count(&bytewise, data, true);
        expect_same_counts("text " + std::to_string(t));
    }
    // Mojibake and sound UTF-8 behind long printable runs.
    for (const std::string &data : {std::string(40, 'a') + "Caf\xc3\x83\xc2\xa9" + std::string(17, 'b'),
                                    std::string(33, 'x') + "caf\xc3\xa9 cr\xc3\xa8me"}) {
        count(&whole, data, false);
        count(&bytewise, data, true);
        expect_same_counts(data);
    }
}

struct KindCase {
    const char *what;
    std::string data;
    int kind;
};

TEST(GuessCounts, WhatAFileIs)
{
    const KindCase cases[] = {
        {"empty", "", KIND_ASCII},
        {"ASCII with line ends", "one\r\ntwo\n", KIND_ASCII},
        {"UTF-8", "na\xc3\xafve", KIND_UTF8},
        {"a UTF-8 character cut short", "na\xc3", KIND_CODE_PAGE},
        {"an overlong form is no UTF-8", "\xc0\xaf", KIND_CODE_PAGE},
        {"a code page's letters", "na\xefve", KIND_CODE_PAGE},
        {"UTF-16LE by its mark", std::string("\xff\xfe" "a\0", 4), KIND_UTF16LE},
        {"UTF-16BE by its mark", std::string("\xfe\xff\0a", 4), KIND_UTF16BE},
        {"UTF-16LE by its NULs", std::string("h\0e\0l\0l\0o\0", 10), KIND_UTF16LE},
        {"a NUL now and then: binary", std::string("text\0text text text", 19), KIND_BINARY},
        {"ANSI colours are text", "\x1b[1;31mred\x1b[0m", KIND_ASCII},
    };
    for (const KindCase &c : cases) {
        count(&whole, c.data, false);
        EXPECT_EQ(c.kind, file_kind(&whole)) << c.what;
    }
}

// A letter of another script between Latin letters costs more than a
// Latin letter no language puts there: words are of one script.
TEST(GuessScores, LettersOfTwoScriptsCostMoreThanAnUnseenPair)
{
    unsigned short cyrillic[128], latin[128];
    for (int i = 0; i < 128; ++i)
        cyrillic[i] = latin[i] = NO_CHARACTER;
    cyrillic[0] = 0x0436;  // ж
    latin[0] = 0x0167;     // ŧ, which none of the languages writes
    count(&whole, "a\x80" "b a\x80" "b", false);
    PageScore mixed, unseen;
    score_reading(&whole, cyrillic, &mixed);
    score_reading(&whole, latin, &unseen);
    EXPECT_EQ(4u, mixed.mixed_scripts);
    EXPECT_EQ(0u, unseen.mixed_scripts);
    EXPECT_LT(mixed.score, unseen.score);
}

}  // namespace
