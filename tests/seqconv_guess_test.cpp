// seqconv-guess's one pass: the counts the kernels make (in every
// processor form, the file in blocks of any size) and the plain pass
// makes, a byte at a time by the rule, both equal those of a model that
// counts each from its definition over the whole file; and what a file is.
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "every_form.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// --- The model ---------------------------------------------------------------

bool model_edge(unsigned char b) { return b < 0x80 && !((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')); }

// One stage of mojibake over all its input: decoded as UTF-8, each
// character written back through the page (the last stage only decodes).
struct ModelStage {
    // Turns false at the first byte that breaks UTF-8 or the first character the page has no byte
    // for. `seen` records that a character past ASCII was written back; plain ASCII passes through
    // unchanged and so is no sign of mojibake.
    bool possible = true, seen = false;
    int need = 0;  // continuation bytes the last character still lacks
    std::string out;
};

// An early return leaves `out` holding only what came before the stop, so a caller must look at
// `possible` and `need` before relying on it.
ModelStage model_stage(const std::string &in, int page, bool last)
{
    ModelStage s;
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    for (std::size_t i = 0; i < in.size();) {
        const int len = utf8_lead_length(p[i]);
        if (len == 0) {
            s.possible = false;
            return s;
        }
        std::size_t k = 1;
        // The second byte is judged together with its lead, since UTF-8 narrows its range after
        // some leads (E0 must be followed by A0 to BF). Later bytes only need their top two bits
        // to be 10.
        for (; k < static_cast<std::size_t>(len) && i + k < in.size(); ++k) {
            const bool fits = k == 1 ? utf8_first_continuation(p[i], p[i + k]) : (p[i + k] & 0xC0) == 0x80;
            if (!fits) {
                s.possible = false;
                return s;
            }
        }
        // Input that ends inside a character is unfinished, not impossible: "\xe2\x82" has a lead
        // of length 3 and k at 2, so `need` becomes 1 and `possible` stays true.
        if (k < static_cast<std::size_t>(len)) {
            s.need = len - static_cast<int>(k);
            return s;
        }
        const unsigned cp = utf8_code_point(p + i, len);
        i += k;
        if (last)
            continue;
        // ASCII is the same byte in the page; anything else is searched for in the page's upper
        // half, where the lowest matching byte wins. In cp1252, U+00C3 goes back to byte C3.
        int back = cp < 0x80 ? static_cast<int>(cp) : -1;
        for (int b = 0x80; b < 256 && back < 0; ++b)
            if (CODE_PAGES[page].character[b - 0x80] == cp)
                back = b;
        if (back < 0) {
            s.possible = false;
            return s;
        }
        s.seen = s.seen || cp >= 0x80;
        s.out += static_cast<char>(back);
    }
    return s;
}

// Gives the index into CODE_PAGES, or -1. The tests use the result as an index directly, so the
// names they pass must be in that table.
int page_named(const char *name)
{
    for (int i = 0; i < static_cast<int>(sizeof CODE_PAGES / sizeof CODE_PAGES[0]); ++i)
        if (std::strcmp(CODE_PAGES[i].name, name) == 0)
            return i;
    return -1;
}

struct Model {
    unsigned long long high = 0, nul_even = 0, nul_odd = 0, controls = 0, letters = 0;
    // `repeats` and `lone` are copies of the 256 zeros in `byte`, which works because `byte` is
    // declared, and so initialised, first. All three are indexed by byte value, and only entries
    // from 0x80 up are counted.
    std::vector<unsigned long long> byte = std::vector<unsigned long long>(256), repeats = byte, lone = byte;
    // Flat table: the pair a, b is at a * 256 + b.
    std::vector<unsigned> pair = std::vector<unsigned>(256 * 256);
    bool lone_open = false, utf8_valid = false;
    int mojibake = 0, mojibake_page = -1;
};

// Each count looks straight at a byte's neighbours in the whole string and carries no state from
// block to block, so it can show up mistakes the counted passes make at block edges.
Model model_of(const std::string &data)
{
    Model m;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    const std::size_t n = data.size();
    for (std::size_t j = 0; j < n; ++j) {
        const unsigned char b = p[j];
        m.high += b >= 0x80;
        m.letters += b < 0x80 && !model_edge(b);
        // Parity is that of the offset in the file. ASCII text in UTF-16LE has its NULs at odd
        // offsets, in UTF-16BE at even ones.
        if (b == 0)
            ++(j % 2 ? m.nul_odd : m.nul_even);
        m.controls += b > 0 && b < 0x20 && !std::strchr("\t\n\x0b\x0c\r\x1a\x1b", b);
        if (b >= 0x80)
            ++m.byte[b];
        // From its third byte on, a run of one high byte counts as repeats and no longer as pairs.
        // "a\xcd\xcd\xcd\xcd" gives the pairs a-CD and CD-CD once each, then two repeats of CD.
        // Pairs of two ASCII bytes are not counted.
        if (j >= 2 && b >= 0x80 && p[j - 1] == b && p[j - 2] == b)
            ++m.repeats[b];
        else if (j >= 1 && (b | p[j - 1]) >= 0x80)
            ++m.pair[p[j - 1] * 256u + b];
        // A lone high byte has an ASCII non-letter, or the start of the file, before it and an
        // ASCII non-letter after it, as E0 has in " \xe0 ".
        const bool opens = b >= 0x80 && (j == 0 || model_edge(p[j - 1]));
        if (opens && j + 1 < n && model_edge(p[j + 1]))
            ++m.lone[b];
        // Overwritten for every byte, so the value for the last one remains: a high byte that
        // opened at the very end, for which no following byte has settled whether it is lone.
        m.lone_open = opens && j + 1 == n;
    }
    // UTF-8 so far: no byte that cannot be where it is (a character cut at
    // the end may still be).
    m.utf8_valid = true;
    for (std::size_t i = 0; i < n && m.utf8_valid;) {
        const int len = utf8_lead_length(p[i]);
        // A length of 0 marks a byte that cannot start a character. Then i does not advance, but
        // the loop ends because `utf8_valid` is false.
        m.utf8_valid = len > 0 && (len == 1 || i + 1 >= n || utf8_first_continuation(p[i], p[i + 1]));
        for (std::size_t k = 2; k < static_cast<std::size_t>(len) && i + k < n && m.utf8_valid; ++k)
            m.utf8_valid = (p[i + k] & 0xC0) == 0x80;
        i += static_cast<std::size_t>(len);
    }
    if (!m.utf8_valid)
        return m;
    // The order matters: when two pages explain the text equally often, the strict comparison
    // below keeps the earlier one, and the tested code must name the same page.
    for (const char *name : {"cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r", "mac-roman"}) {
        const int page = page_named(name);
        // One stage more than the rounds that can be counted, because a round only counts once the
        // stage after it has shown that the bytes written back are UTF-8.
        ModelStage stages[MOJIBAKE_TIMES + 1];
        std::string in = data;
        for (int t = 0; t <= MOJIBAKE_TIMES; ++t) {
            stages[t] = model_stage(in, page, t == MOJIBAKE_TIMES);
            in = stages[t].out;
        }
        int times = 0;
        // "Caf\xc3\x83\xc2\xa9" in cp1252: stage 0 writes back "Caf\xc3\xa9", which stage 1
        // decodes whole, so one round counts. Stage 1 writes back "Caf\xe9", where E9 leads three
        // bytes and stage 2 ends with `need` at 2, so the count stops at 1. Stages after an
        // impossible one run on partial output, but this loop never gets past that point.
        while (times < MOJIBAKE_TIMES && stages[times].possible && stages[times].seen &&
               stages[times + 1].possible && stages[times + 1].need == 0)
            ++times;
        if (times > m.mojibake) {
            m.mojibake = times;
            m.mojibake_page = page;
        }
    }
    return m;
}

// --- The counts against it ----------------------------------------------

FileCounts counts;

// The file in blocks of the given sizes (the last one repeated), by the
// kernels, or plainly.
void count(FileCounts *c, const std::string &data, const std::vector<std::size_t> &blocks, bool plainly)
{
    start_counts(c);
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (std::size_t at = 0, k = 0; at < data.size(); ++k) {
        // `blocks` must hold at least one size and no zero, or the loop would not advance. An
        // empty file makes no call at all, so its counts are those start_counts leaves.
        const std::size_t n = std::min(blocks[std::min(k, blocks.size() - 1)], data.size() - at);
        (plainly ? count_bytes_plainly : count_bytes)(c, p + at, n);
        at += n;
    }
}

void expect_model(const FileCounts &c, const Model &m, const std::string &what)
{
    EXPECT_EQ(m.high, c.high) << what;
    EXPECT_EQ(m.nul_even, c.nul_even) << what;
    EXPECT_EQ(m.nul_odd, c.nul_odd) << what;
    EXPECT_EQ(m.controls, c.controls) << what;
    EXPECT_EQ(m.letters, c.ascii_letters) << what;
    EXPECT_EQ(m.utf8_valid, c.utf8_valid) << what;
    EXPECT_EQ(m.lone_open, c.lone_open) << what;
    // The model keeps no per-byte counts below 0x80, so those entries are not compared.
    for (std::size_t b = 0x80; b < 256; ++b) {
        EXPECT_EQ(m.byte[b], c.byte[b]) << what << ": byte " << b;
        EXPECT_EQ(m.repeats[b], c.repeats[b]) << what << ": repeats of " << b;
        EXPECT_EQ(m.lone[b], c.lone[b]) << what << ": lone " << b;
    }
    int wrong = 0;
    for (unsigned a = 0; a < 256; ++a)
        for (unsigned b = 0; b < 256; ++b)
            if ((a | b) >= 0x80 && m.pair[a * 256u + b] != c.pair[a][b] && ++wrong <= 3)
                ADD_FAILURE() << what << ": pair " << a << " " << b << ": " << c.pair[a][b] << ", not "
                              << m.pair[a * 256u + b];
    int page = -1;
    EXPECT_EQ(m.mojibake, mojibake_times(&c, &page)) << what;
    if (m.mojibake > 0) {
        EXPECT_EQ(m.mojibake_page, page) << what;
    }
}

// Text of printable runs of every length, with high bytes, runs of them,
// UTF-8 characters, mojibake, line ends, controls and NULs between them.
std::string random_text(std::mt19937 &rng, std::size_t size)
{
    static const char *const PIECES[] = {"\xc3\xa9",  "\xc3\x83\xc2\xa9", "\xd0\x96", "\x82", "\xcd\xcd\xcd\xcd",
                                         "\r\n",      "\t",               "\0",       "\x1a", "\x01",
                                         "\xe2\x82\xac", "\xff",          " \xe0 ",   "\xf0\x9f\x98\x80",
                                         "\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90", "\x80", "\xb0\xb1\xb2", "\x1f", "\x1b["};
    std::string s;
    while (s.size() < size) {
        const std::size_t run = rng() % 4 == 0 ? rng() % 100 : rng() % 12;
        for (std::size_t i = 0; i < run; ++i)
            s += static_cast<char>(0x20 + rng() % 0x5F);
        const char *piece = PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
        // Repeating a piece up to 70 times makes runs longer than a 64-byte block; the box-drawing
        // piece of 9 bytes can reach 630.
        const std::size_t times = rng() % 8 == 0 ? 1 + rng() % 70 : 1;  // frames' lines
        for (std::size_t k = 0; k < times; ++k)
            s.append(piece, piece[0] ? std::strlen(piece) : 1);
    }
    return s;
}

// UTF-8 text only (characters of the mojibake pages among ASCII), so
// that mojibake stays possible, damaged 0 to 3 times through page.
std::string random_utf8(std::mt19937 &rng, std::size_t size, int page, int damage)
{
    static const char *const PIECES[] = {"\xc3\xa9", "\xc3\xa0 ", "\xc3\xb6", "\xe2\x82\xac", "\xd0\xb6",
                                         "\xe2\x95\x90\xe2\x95\x90", "\xc2\xb0", "\xc3\x9f", " \xc3\xa8 "};
    std::string s;
    while (s.size() < size) {
        for (std::size_t i = rng() % 40; i > 0; --i)
            s += static_cast<char>(0x20 + rng() % 0x5F);
        s += PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
    }
    // Each round reads every byte as a character of the page and encodes that as UTF-8. In cp1252,
    // C3 A9 becomes C3 83 C2 A9, and byte 80, which is U+20AC, becomes E2 82 AC.
    for (int d = 0; d < damage; ++d) {
        std::string damaged;
        for (char byte : s) {
            const auto b = static_cast<unsigned char>(byte);
            const unsigned cp = b < 0x80 ? b : CODE_PAGES[page].character[b - 0x80];
            if (cp == NO_CHARACTER)
                return s;  // the page has no such byte: damaged so far
            char out[4];
            int len = 1;
            if (cp < 0x80) {
                out[0] = static_cast<char>(cp);
            } else if (cp < 0x800) {
                out[0] = static_cast<char>(0xC0 | cp >> 6), out[1] = static_cast<char>(0x80 | (cp & 0x3F)), len = 2;
            } else {
                out[0] = static_cast<char>(0xE0 | cp >> 12), out[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
                out[2] = static_cast<char>(0x80 | (cp & 0x3F)), len = 3;
            }
            damaged.append(out, static_cast<std::size_t>(len));
        }
        s = damaged;
    }
    return s;
}

// Block sizes about the kernels' 64 bytes and under, and larger.
std::vector<std::size_t> random_blocks(std::mt19937 &rng)
{
    static const std::size_t SIZES[] = {1, 2, 3, 63, 64, 65, 66, 127, 128, 129, 1000, 4096};
    std::vector<std::size_t> blocks;
    for (auto k = rng() % 6 + 1; k > 0; --k)
        blocks.push_back(SIZES[rng() % (sizeof SIZES / sizeof SIZES[0])]);
    return blocks;
}

class GuessCountsInForms : public EveryForm {};
EVERY_FORM(GuessCountsInForms);

TEST_P(GuessCountsInForms, TheKernelsAndThePlainPassCountAsTheModel)
{
    std::mt19937 rng(12);
    for (int t = 0; t < 300; ++t) {
        const std::string data = random_text(rng, rng() % (t < 200 ? 700 : 5000));
        const Model m = model_of(data);
        const std::vector<std::size_t> blocks = random_blocks(rng);
        count(&counts, data, {data.size() + 1}, false);
        expect_model(counts, m, "text " + std::to_string(t) + " whole" + form());
        count(&counts, data, blocks, false);
        expect_model(counts, m, "text " + std::to_string(t) + " in blocks" + form());
        // The same blocks go through the plain pass, so a failure here and not above, or the
        // reverse, tells which of the two is wrong.
        count(&counts, data, blocks, true);
        expect_model(counts, m, "text " + std::to_string(t) + " plainly");
        if (HasFailure())
            return;
    }
}

TEST_P(GuessCountsInForms, MojibakeAsTheModelHasIt)
{
    std::mt19937 rng(7);
    int damaged = 0;
    for (const char *name : {"cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r", "mac-roman"}) {
        const int page = page_named(name);
        for (int t = 0; t < 40; ++t) {
            const std::string data = random_utf8(rng, 50 + rng() % 3000, page, t % 4);
            const Model m = model_of(data);
            // Counts the texts in which the model itself finds mojibake. Without the check after
            // the loops, both sides could agree on zero throughout and the test would show
            // nothing.
            damaged += m.mojibake > 0;
            const std::string what = std::string(name) + " text " + std::to_string(t) + form();
            count(&counts, data, random_blocks(rng), false);
            expect_model(counts, m, what);
            count(&counts, data, {1}, true);
            expect_model(counts, m, what + " plainly");
            if (HasFailure())
                return;
        }
    }
    EXPECT_GT(damaged, 100) << "the samples hold mojibake";
    // ASCII between the pieces of what would be a character once written
    // back ("Ã" and "©" are C3 and A9 in CP1252): no mojibake.
    struct Case {
        std::string text;
        int times;
    };
    // The second text goes back to C3 83 C2 A9, then to C3 A9: two rounds. In the third, C3 is
    // followed by a space once written back, which is not UTF-8. In the last, the lone E9 written
    // back is an unfinished character, so no round counts.
    const Case cases[] = {{"Caf\xc3\x83\xc2\xa9", 1},
                          {"Caf\xc3\x83\xc6\x92\xc3\x82\xc2\xa9", 2},
                          {"Caf\xc3\x83 \xc2\xa9", 0},
                          {"caf\xc3\xa9", 0}};
    for (const Case &c : cases) {
        count(&counts, c.text, {c.text.size()}, false);
        int page = -1;
        EXPECT_EQ(c.times, mojibake_times(&counts, &page)) << c.text << form();
        if (c.times > 0) {
            // The first text fits iso-8859-1 just as well, so this also checks that a tie goes to
            // cp1252.
            EXPECT_STREQ("cp1252", CODE_PAGES[page].name) << c.text;
        }
        expect_model(counts, model_of(c.text), c.text + form());
    }
}

// Letters by the thousand: the kernels' counts by lanes of bytes are
// gathered before one can pass 255.
TEST_P(GuessCountsInForms, LongRunsOfLettersAndOfHighBytes)
{
    // A run of 20000 DB bytes must come out as one DB-DB pair and 19998 repeats.
    for (const std::string &data : {std::string(20000, 'q'), std::string(20000, '\xdb'),
                                    std::string(9000, 'a') + std::string(9000, '\xc4') + std::string(9000, 'Z')}) {
        count(&counts, data, {data.size()}, false);
        expect_model(counts, model_of(data), std::to_string(data.size()) + " bytes" + form());
    }
}

struct KindCase {
    const char *what;
    std::string data;
    int kind;
};

TEST(GuessCounts, WhatAFileIs)
{
    // Data holding NULs is given with its length, as a plain literal would end at the first one.
    // The UTF-16LE mark is split from the "a" because a hex escape would take that letter as
    // another digit. "na\xc3" counts as a code page although the running UTF-8 check still allows
    // a cut character: at the end of a file nothing can complete it.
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
        count(&counts, c.data, {c.data.size() + 1}, false);
        EXPECT_EQ(c.kind, file_kind(&counts)) << c.what;
    }
}

// A letter of another script between Latin letters costs more than a
// Latin letter no language puts there: words are of one script.
TEST(GuessScores, LettersOfTwoScriptsCostMoreThanAnUnseenPair)
{
    unsigned short cyrillic[128], latin[128];
    for (int i = 0; i < 128; ++i)
        cyrillic[i] = latin[i] = NO_CHARACTER;
    // Index 0 stands for byte 0x80, the only high byte in the text, so both readings score the
    // same counts and differ only in this one letter.
    cyrillic[0] = 0x0436;  // ж
    latin[0] = 0x0167;     // ŧ, which none of the languages writes
    const std::string text = "a\x80" "b a\x80" "b";
    count(&counts, text, {text.size()}, false);
    PageScore mixed, unseen;
    score_reading(&counts, cyrillic, &mixed);
    score_reading(&counts, latin, &unseen);
    // Each of the two 0x80 bytes has a Latin letter on both sides, which makes four pairs of mixed
    // script.
    EXPECT_EQ(4u, mixed.mixed_scripts);
    EXPECT_EQ(0u, unseen.mixed_scripts);
    // A lower score is a worse reading.
    EXPECT_LT(mixed.score, unseen.score);
}

}  // namespace
