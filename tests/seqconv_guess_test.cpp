// seqconv-guess's one pass: the counts the kernels make (in every
// processor form, the file in blocks of any size) and the plain pass
// makes, a byte at a time by the rule, both equal those of a model that
// counts each from its definition over the whole file; and what a file is.
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "every_form.h"
#include "language_pairs.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// --- The model ---------------------------------------------------------------

bool model_letter(unsigned char b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); }
bool model_edge(unsigned char b) { return b < 0x80 && !model_letter(b); }

// One stage of mojibake over all its input: decoded as UTF-8, each
// character written back through the page (the last stage only decodes).
struct ModelStage {
    bool possible = true, seen = false;
    bool written = true;  // every character was the page's: out is whole
    int need = 0;  // continuation bytes the last character still lacks
    std::string out;
};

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
        for (; k < static_cast<std::size_t>(len) && i + k < in.size(); ++k) {
            const bool fits = k == 1 ? utf8_first_continuation(p[i], p[i + k]) : (p[i + k] & 0xC0) == 0x80;
            if (!fits) {
                s.possible = false;
                return s;
            }
        }
        if (k < static_cast<std::size_t>(len)) {
            s.need = len - static_cast<int>(k);
            return s;
        }
        const unsigned cp = utf8_code_point(p + i, len);
        i += k;
        if (last)
            continue;
        int back = cp < 0x80 ? static_cast<int>(cp) : -1;
        for (int b = 0x80; b < 256 && back < 0; ++b) {
            const unsigned own = CODE_PAGES[page].character[b - 0x80];
            if (own == cp || (own == NO_CHARACTER && b < 0xA0 && static_cast<unsigned>(b) == cp))
                back = b;  // an undefined byte 0x80-0x9F reads as its C1 control
        }
        s.seen = s.seen || cp >= 0x80;
        s.written = s.written && back >= 0;
        if (s.written)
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
    unsigned long long high = 0, nul_even = 0, nul_odd = 0, controls = 0;
    // Of the first ASCII_SAMPLE bytes' lines that hold a byte 0x80-0xFF.
    unsigned long long sample_pairs[27][27] = {}, sample_letters = 0, sample_high = 0;
    std::vector<unsigned long long> byte = std::vector<unsigned long long>(256), repeats = byte, lone = byte, inside = byte;
    std::vector<unsigned> pair = std::vector<unsigned>(256 * 256);
    // [final][byte]: the last byte of ESC [ parameters final and a high byte after it
    std::vector<unsigned> escape = std::vector<unsigned>(256 * 256);
    bool lone_open = false, inside_open = false, utf8_valid = false;
    int mojibake = 0, mojibake_page = -1;
};

Model model_of(const std::string &data)
{
    Model m;
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    const std::size_t n = data.size();
    for (std::size_t j = 0; j < n; ++j) {
        const unsigned char b = p[j];
        m.high += b >= 0x80;
        if (b == 0)
            ++(j % 2 ? m.nul_odd : m.nul_even);
        m.controls += b > 0 && b < 0x20 && !std::strchr("\t\n\x0b\x0c\r\x1a\x1b", b);
        if (b >= 0x80)
            ++m.byte[b];
        if (j >= 2 && b >= 0x80 && p[j - 1] == b && p[j - 2] == b)
            ++m.repeats[b];
        else if (j >= 1 && (b | p[j - 1]) >= 0x80)
            ++m.pair[p[j - 1] * 256u + b];
        const bool opens = b >= 0x80 && (j == 0 || model_edge(p[j - 1]));
        if (opens && j + 1 < n && model_edge(p[j + 1]))
            ++m.lone[b];
        m.lone_open = opens && j + 1 == n;
        const bool after_letter = b >= 0x80 && j > 0 && model_letter(p[j - 1]);
        if (after_letter && j + 1 < n && model_letter(p[j + 1]))
            ++m.inside[b];
        m.inside_open = after_letter && j + 1 == n;
    }
    // Escape sequences: ESC [, at most ESCAPE_PARAMETERS bytes 0x20-0x3F,
    // a last byte 0x40-0x7E; the byte after it, where it is 0x80-0xFF.
    for (std::size_t j = 0; j + 1 < n; ++j) {
        if (p[j] != 0x1B || p[j + 1] != '[')
            continue;
        std::size_t k = j + 2;
        while (k < n && p[k] >= 0x20 && p[k] <= 0x3F)
            ++k;
        if (k - (j + 2) <= ESCAPE_PARAMETERS && k + 1 < n && p[k] >= 0x40 && p[k] <= 0x7E && p[k + 1] >= 0x80)
            ++m.escape[p[k] * 256u + p[k + 1]];
    }
    // The sample, line by line: a line ends at LF or CR, which is its own;
    // a pair is the line's of its second byte. Of a line of more than
    // ASCII_LINE_PAIRS pairs, what stood before the last ASCII_LINE_PAIRS
    // pairs ahead of its first high byte is let go.
    const std::size_t sample = std::min<std::size_t>(n, ASCII_SAMPLE);
    // After ESC [, the bytes 0x20-0x3F (ESCAPE_PARAMETERS of them at most)
    // and the first byte past them are no letters.
    std::vector<bool> escaped(n);
    for (std::size_t j = 0; j + 1 < n; ++j) {
        if (p[j] != 0x1B || p[j + 1] != '[')
            continue;
        std::size_t k = j + 2;
        while (k < n && p[k] >= 0x20 && p[k] <= 0x3F && k - (j + 2) < ESCAPE_PARAMETERS)
            escaped[k++] = true;
        if (k < n)
            escaped[k] = true;
        escaped[j + 1] = true;
    }
    auto index = [&](std::size_t j) { return model_edge(p[j]) || p[j] >= 0x80 || escaped[j] ? 26 : (p[j] | 0x20) - 'a'; };
    for (std::size_t start = 0; start < sample;) {
        std::size_t end = start;
        while (end < sample && p[end] != '\n' && p[end] != '\r')
            ++end;
        end = std::min(end + 1, sample);
        unsigned long long high = 0;
        for (std::size_t j = start; j < end; ++j)
            high += p[j] >= 0x80;
        if (high > 0) {
            m.sample_high += high;
            // Where the pairs kept begin: after each full ASCII_LINE_PAIRS
            // of pairs that come before the first high byte.
            std::size_t from = start, pairs = 0;
            for (std::size_t j = start; j < end && p[j] < 0x80; ++j) {
                const int at = index(j), last = j == 0 ? 26 : index(j - 1);
                if ((at != 26 || last != 26) && ++pairs == ASCII_LINE_PAIRS + 1)
                    from = j, pairs = 1;
            }
            for (std::size_t j = from; j < end; ++j) {
                const int at = index(j), last = j == 0 ? 26 : index(j - 1);
                m.sample_letters += at != 26;
                if (at != 26 || last != 26)
                    ++m.sample_pairs[last][at];
            }
        }
        start = end;
    }
    // UTF-8 so far: no byte that cannot be where it is (a character cut at
    // the end may still be).
    m.utf8_valid = true;
    for (std::size_t i = 0; i < n && m.utf8_valid;) {
        const int len = utf8_lead_length(p[i]);
        m.utf8_valid = len > 0 && (len == 1 || i + 1 >= n || utf8_first_continuation(p[i], p[i + 1]));
        for (std::size_t k = 2; k < static_cast<std::size_t>(len) && i + k < n && m.utf8_valid; ++k)
            m.utf8_valid = (p[i + k] & 0xC0) == 0x80;
        i += static_cast<std::size_t>(len);
    }
    if (!m.utf8_valid)
        return m;
    for (const char *name : {"cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r", "mac-roman"}) {
        const int page = page_named(name);
        ModelStage stages[MOJIBAKE_TIMES + 1];
        std::string in = data;
        for (int t = 0; t <= MOJIBAKE_TIMES; ++t) {
            // A text with a character the page lacks was never written
            // through it: no stage after it.
            if (t > 0 && !(stages[t - 1].possible && stages[t - 1].written)) {
                stages[t].possible = false;
                continue;
            }
            stages[t] = model_stage(in, page, t == MOJIBAKE_TIMES);
            in = stages[t].out;
        }
        int times = 0;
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
    unsigned long long pairs[27][27], letters = 0, high = 0;
    sampled_ascii(&c, pairs, &letters, &high);
    EXPECT_EQ(m.sample_letters, letters) << what;
    EXPECT_EQ(m.sample_high, high) << what;
    for (int a = 0; a < 27; ++a)
        for (int b = 0; b < 27; ++b)
            EXPECT_EQ(m.sample_pairs[a][b], pairs[a][b]) << what << ": ASCII pair " << a << " " << b;
    EXPECT_EQ(m.utf8_valid, c.utf8_valid) << what;
    EXPECT_EQ(m.lone_open, c.lone_open) << what;
    EXPECT_EQ(m.inside_open, c.inside_open) << what;
    for (std::size_t b = 0x80; b < 256; ++b) {
        EXPECT_EQ(m.byte[b], c.byte[b]) << what << ": byte " << b;
        EXPECT_EQ(m.repeats[b], c.repeats[b]) << what << ": repeats of " << b;
        EXPECT_EQ(m.lone[b], c.lone[b]) << what << ": lone " << b;
        EXPECT_EQ(m.inside[b], c.inside[b]) << what << ": inside " << b;
        for (unsigned f = 0x40; f < 0x7F; ++f)
            EXPECT_EQ(m.escape[f * 256 + b], c.escape_pairs[f - 0x40][b - 0x80]) << what << ": escape " << f << " " << b;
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
                                         "\xe2\x95\x90\xe2\x95\x90\xe2\x95\x90", "\x80", "\xb0\xb1\xb2", "\x1f", "\x1b[",
                                         "na\xefve", "\x1b[1;31m\xdb\xdb", "\x1b[0m\xb0", "\x1b\x31m\xb0",
                                         "\x1b[00000000000000000000000000000000m\xb1",
                                         "\x1b[000000000000000000000000000000000m\xb2"};
    std::string s;
    while (s.size() < size) {
        const std::size_t run = rng() % 4 == 0 ? rng() % 100 : rng() % 12;
        for (std::size_t i = 0; i < run; ++i)
            s += static_cast<char>(0x20 + rng() % 0x5F);
        const char *piece = PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
        const std::size_t times = rng() % 8 == 0 ? 1 + rng() % 70 : 1;  // frames' lines
        for (std::size_t k = 0; k < times; ++k)
            s.append(piece, piece[0] ? std::strlen(piece) : 1);
    }
    return s;
}

// Text read as page and saved as UTF-8 again, damage times over, or as
// often as the page has every byte of it.
std::string damaged_through(std::string s, int page, int damage)
{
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
    return damaged_through(s, page, damage);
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
    const Case cases[] = {{"Caf\xc3\x83\xc2\xa9", 1},
                          {"Caf\xc3\x83\xc6\x92\xc3\x82\xc2\xa9", 2},
                          {"Caf\xc3\x83 \xc2\xa9", 0},
                          // "\u201dquoted\u201d" and "\u0141\u00f3d\u017a": bytes 0x9D and 0x81, which
                          // CP1252 leaves undefined, read as C1 controls.
                          {"\xc3\xa2\xe2\x82\xac\xc2\x9dquoted\xc3\xa2\xe2\x82\xac\xc2\x9d", 1},
                          {"\xc3\x85\xc2\x81\xc3\x83\xc2\xb3" "d\xc3\x85\xc2\xba", 1},
                          {"caf\xc3\xa9", 0}};
    for (const Case &c : cases) {
        count(&counts, c.text, {c.text.size()}, false);
        int page = -1;
        EXPECT_EQ(c.times, mojibake_times(&counts, &page)) << c.text << form();
        if (c.times > 0) {
            EXPECT_STREQ("cp1252", CODE_PAGES[page].name) << c.text;
        }
        expect_model(counts, model_of(c.text), c.text + form());
    }
}

// Whether data is UTF-8 through to its end, no character cut.
bool utf8_whole(const std::string &data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    for (std::size_t i = 0; i < data.size();) {
        const int length = utf8_length(p + i, data.size() - i);
        if (length == 0)
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// The rest of a file that is UTF-8 so far, through the stages a piece at
// a time (count_mojibake_rest), from a place where no character is open,
// in calls of any size: the answer the model gives for the whole file.
// Damage in the rest goes with it: a character the page lacks, one
// damaged fewer times, a C1 control, a character a later stage leaves
// open at the end.
TEST(GuessCounts, MojibakeOfTheRestAsTheModelHasIt)
{
    static const char *const DAMAGE[] = {"", "\xd0\xb6", "\xc3\x83\xc2\xa9", "\xc3\xa9", "\xc3\x83",
                                         "\xc2\x9d", "\xe2\x80\x9d", "\xf0\x9f\x98\x80", "\xc3\x83\xc6",
                                         // written back: a surrogate, an overlong form, a
                                         // character of three bytes cut by ASCII
                                         "\xc3\xad\xc2\xa0\xc2\x81", "\xc3\xa0\xc2\x81\xc2\x81",
                                         "\xc3\xa2\xe2\x80\x9a\x41"};
    static const std::size_t CALLS[] = {1, 2, 3, 7, 8, 9, 64, 4095, 4096, 4097, 10000};
    std::string HIGH;
    for (int b = 0x80; b < 256; ++b)
        HIGH += static_cast<char>(b);
    std::mt19937 rng(31);
    int compared = 0, damaged = 0;
    // The counts of data to split, the rest in calls of random sizes,
    // against the model of the whole, where data is UTF-8 throughout (else
    // the file is counted again from its start) with a character other
    // than ASCII before split. Returns the model's times, or -1 where
    // nothing was compared.
    const auto compare = [&](const std::string &data, std::size_t split, const std::string &what) {
        while (split < data.size() && (static_cast<unsigned char>(data[split]) & 0xC0) == 0x80)
            ++split;  // to where a character begins
        if (!utf8_whole(data))
            return -1;
        const auto *p = reinterpret_cast<const unsigned char *>(data.data());
        start_counts(&counts);
        count_bytes(&counts, p, split);
        if (counts.high == 0)
            return -1;
        for (std::size_t at = split; at < data.size();) {
            const std::size_t n = std::min(CALLS[rng() % (sizeof CALLS / sizeof CALLS[0])], data.size() - at);
            count_mojibake_rest(&counts, p + at, n);
            at += n;
        }
        const Model m = model_of(data);
        int found = -1;
        const std::string where =
            what + ", the rest from " + std::to_string(split) + " of " + std::to_string(data.size());
        EXPECT_EQ(m.mojibake, mojibake_times(&counts, &found)) << where;
        if (m.mojibake > 0) {
            EXPECT_EQ(m.mojibake_page, found) << where;
        }
        ++compared, damaged += m.mojibake > 0;
        return m.mojibake;
    };
    for (const char *name : {"cp1252", "iso-8859-1", "cp437", "cp850", "koi8-r", "mac-roman"}) {
        const int page = page_named(name);
        for (int t = 0; t < 60; ++t) {
            std::string data = random_utf8(rng, 100 + rng() % 12000, page, t % 4);
            const std::size_t put = rng() % 3 == 0 ? data.size() : rng() % data.size();
            if (rng() % 2 == 0)
                data.insert(put, DAMAGE[rng() % (sizeof DAMAGE / sizeof DAMAGE[0])]);
            // Anywhere, or right after the first character 0x80 or over,
            // which the stages after the first may still be decoding.
            const std::size_t split = rng() % 3 ? rng() % data.size() : data.find_first_of(HIGH) + 1;
            compare(data, split, std::string(name) + " text " + std::to_string(t));
            if (HasFailure())
                return;
        }
    }
    // Each damage at the end of French damaged once to three times through
    // CP1252 (which has each of its letters), in the rest from its first
    // character on.
    std::string french;
    while (french.size() < 5000)
        french += "Caf\xc3\xa9 cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e, na\xc3\xafve fa\xc3\xa7" "ade. ";
    for (const char *d : DAMAGE) {
        for (int times = 1; times <= MOJIBAKE_TIMES; ++times) {
            const std::string data = damaged_through(french, page_named("cp1252"), times) + d + "\n";
            const std::string what = "cp1252 " + std::to_string(times) + " times, then " + d;
            const int found = compare(data, data.find_first_of(HIGH) + 1, what);
            if (*d == '\0') {
                EXPECT_EQ(times, found) << "French damaged " << times << " times, and nothing after";
            }
        }
    }
    EXPECT_GT(compared, 200) << "texts compared";
    EXPECT_GT(damaged, 100) << "texts the model finds mojibake in, of " << compared;
}

// Texts that run past the ASCII sample: a line that holds a byte
// 0x80-0xFF cut by the sample's end, counted whole, in blocks about the
// kernels' size and in blocks that end right before, at and after it.
TEST_P(GuessCountsInForms, TheAsciiSampleEndsWhereItSays)
{
    std::mt19937 rng(64);
    const std::size_t sample = static_cast<std::size_t>(ASCII_SAMPLE);
    for (int t = 0; t < 8; ++t) {
        std::string data = random_text(rng, sample - 40 + rng() % 80);
        data += "tail words \xe9t\xe9 and more of the line, past the sample\n";
        data += random_text(rng, 3000);
        const Model m = model_of(data);
        const std::string what = "text " + std::to_string(t) + " of " + std::to_string(data.size()) + " bytes" + form();
        count(&counts, data, {data.size()}, false);
        expect_model(counts, m, what + " whole");
        count(&counts, data, random_blocks(rng), false);
        expect_model(counts, m, what + " in blocks");
        for (std::size_t first : {sample - 1, sample, sample + 1}) {
            count(&counts, data, {first, 7}, false);
            expect_model(counts, m, what + " after a block of " + std::to_string(first));
            count(&counts, data, {first, 7}, true);
            expect_model(counts, m, what + " plainly, after a block of " + std::to_string(first));
        }
        if (HasFailure())
            return;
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

// The letter that ends an escape sequence (ESC [ 1 m, as ANSI art
// colours its screen) is no letter of the text: box drawing after it
// stands beside no letter, but after the same letter in text it does.
TEST(GuessScores, AnEscapeSequenceIsNoLetterBesideWhatFollows)
{
    const int cp437 = page_named("cp437");
    const struct {
        const char *what;
        std::string text;
        unsigned long long beside_letters;
    } cases[] = {
        {"after an escape sequence", "\x1b[1;33m\xc9\xcd\xcd\xbb\x1b[0m\n", 0},
        {"after a parameterless one", "\x1b[m\xc9\xcd\xcd\xbb\n", 0},
        {"after the letter in a word", "em\xc9\xcd\xcd\xbb\n", 1},
        {"after ESC 1 and a letter, no sequence", "\x1b\x31m\xc9\xcd\xcd\xbb\n", 1},
    };
    for (const auto &c : cases) {
        count(&counts, c.text, {c.text.size()}, false);
        PageScore s;
        score_reading(&counts, CODE_PAGES[cp437].character, &s);
        EXPECT_EQ(c.beside_letters, s.boxes_by_letters) << c.what;
    }
}

// Each language's weight of each pair, as the scores look it up in their
// index of all languages' pairs, is the one its own list gives; a pair
// that a language does not list, though others may, weighs as unseen.
TEST(GuessScores, EveryLanguagesPairsWeighAsItsListHasThem)
{
    constexpr int languages = sizeof LANGUAGES / sizeof LANGUAGES[0];
    const long long unseen = letter_pair_weight(0, 0xFFFF, 0xFFFF);
    const auto listed = [](int l, unsigned first, unsigned second) -> const LetterPair * {
        for (int k = 0; k < LANGUAGES[l].count; ++k)
            if (LANGUAGES[l].pairs[k].first == first && LANGUAGES[l].pairs[k].second == second)
                return &LANGUAGES[l].pairs[k];
        return nullptr;
    };
    for (int l = 0; l < languages; ++l) {
        for (int k = 0; k < LANGUAGES[l].count; ++k) {
            const LetterPair &p = LANGUAGES[l].pairs[k];
            ASSERT_EQ(std::max<long long>(p.weight, unseen), letter_pair_weight(l, p.first, p.second))
                << LANGUAGES[l].name << " U+" << std::hex << p.first << " U+" << p.second;
            const int other = (l + 1 + k % (languages - 1)) % languages;
            if (!listed(other, p.first, p.second)) {
                ASSERT_EQ(unseen, letter_pair_weight(other, p.first, p.second)) << LANGUAGES[other].name;
            }
            // Pairs beside it, listed or not: each weighs as the list says.
            const unsigned a = p.first, b = p.second;
            for (const unsigned first : {b, a}) {
                for (const unsigned second : {a, b + 1, b + 7}) {
                    const LetterPair *q = listed(l, first, second);
                    ASSERT_EQ(q ? std::max<long long>(q->weight, unseen) : unseen,
                              letter_pair_weight(l, first, second))
                        << LANGUAGES[l].name << " U+" << std::hex << first << " U+" << second;
                }
            }
        }
    }
}

// The score of plain prose, to the eighth of a bit, as the model has it:
// lower-case words of ASCII letters and Latin-1's small letters (bytes
// 0xE0-0xFF read as U+00E0-U+00FF, no ÷), each inside a word or at its
// edge, no byte three times running and no letter alone, so that nothing
// costs. The score is then the best language's sum of the letter pairs'
// weights, each looked up in the language's own list, and of its ASCII
// pairs' weights in the sample, an ASCII_SHARE-th of them (rounded to
// zero); the language is the first with that sum.
TEST(GuessScores, PlainProseScoresAsItsPairsWeigh)
{
    constexpr int languages = sizeof LANGUAGES / sizeof LANGUAGES[0];
    static unsigned short latin1[128];
    for (int b = 0x80; b < 256; ++b)
        latin1[b - 0x80] = b >= 0xE0 && b != 0xF7 ? static_cast<unsigned short>(b) : NO_CHARACTER;
    const auto weight = [](int l, unsigned first, unsigned second) {
        for (int k = 0; k < LANGUAGES[l].count; ++k)
            if (LANGUAGES[l].pairs[k].first == first && LANGUAGES[l].pairs[k].second == second)
                return std::max<long long>(LANGUAGES[l].pairs[k].weight, UNSEEN_PAIR);
        return UNSEEN_PAIR;
    };
    const auto letter = [](unsigned b) { return (b >= 'a' && b <= 'z') || (b >= 0xE0 && b <= 0xFF && b != 0xF7); };
    // Words walked along a language's own likeliest pairs, so that each
    // language whose letters Latin-1 has is the best of some text; and
    // words of letters drawn at random.
    const auto words_of = [&](std::mt19937 &rng, int l) {
        std::string w;
        unsigned at = WORD_BOUNDARY;
        while (w.size() < 9) {
            const LetterPair *next = nullptr;
            for (int tries = 0; tries < 40; ++tries) {
                const LetterPair &q = LANGUAGES[l].pairs[rng() % static_cast<unsigned>(LANGUAGES[l].count)];
                const bool ends = q.second == WORD_BOUNDARY && w.size() >= 2;
                if (q.first == at && (letter(q.second) || ends) && (!next || q.weight > next->weight))
                    next = &q;
            }
            if (!next || next->second == WORD_BOUNDARY)
                break;
            const char c = static_cast<char>(next->second);
            if (w.size() >= 2 && w[w.size() - 1] == c && w[w.size() - 2] == c)
                break;
            w += c;
            at = next->second;
        }
        return w.size() >= 2 ? w : std::string("de");
    };
    std::mt19937 rng(1);
    std::set<int> winners;
    for (int t = 0; t < 3 * languages + 30; ++t) {
        const int walked = t < 3 * languages ? t / 3 : -1;
        std::string data;
        for (int line = 0; line < 1 + t % 7; ++line) {
            for (int word = 0; word < 1 + static_cast<int>(rng() % 12); ++word) {
                std::string w;
                for (std::size_t k = 0, n = 2 + rng() % 7; walked < 0 && k < n; ++k) {
                    unsigned char b = rng() % 4 ? static_cast<unsigned char>('a' + rng() % 26)
                                                : static_cast<unsigned char>(0xE0 + rng() % 32);
                    if (b == 0xF7 || (k >= 2 && w[k - 1] == static_cast<char>(b) && w[k - 2] == static_cast<char>(b)))
                        b = 'e';
                    w += static_cast<char>(b);
                }
                data += (word ? " " : "") + (walked < 0 ? w : words_of(rng, walked));
            }
            data += "\n";
        }
        const auto *p = reinterpret_cast<const unsigned char *>(data.data());
        const Model m = model_of(data);
        long long best = 0;
        int language = -1;
        unsigned long long pairs = 0;
        for (int l = 0; l < languages; ++l) {
            long long sum = 0;
            for (std::size_t j = 1; j < data.size(); ++j) {
                const unsigned char a = p[j - 1], b = p[j];
                if ((a | b) < 0x80)
                    continue;
                sum += weight(l, letter(a) ? a : WORD_BOUNDARY, letter(b) ? b : WORD_BOUNDARY);
                pairs += l == 0;
            }
            long long ascii = 0;
            for (int x = 0; x < 27; ++x)
                for (int y = 0; y < 27; ++y)
                    ascii += static_cast<long long>(m.sample_pairs[x][y]) * LANGUAGES[l].ascii[x][y];
            sum += ascii / ASCII_SHARE;
            if (language < 0 || sum > best)
                best = sum, language = l;
        }
        count(&counts, data, {data.size()}, false);
        PageScore s;
        score_reading(&counts, latin1, &s);
        const std::string what = "text " + std::to_string(t) + ": " + data;
        ASSERT_EQ(pairs, s.letter_pairs) << what;
        ASSERT_EQ(pairs > 0 ? best : s.score, s.score) << what;
        if (pairs > 0) {
            ASSERT_EQ(language, s.language) << what;
            winners.insert(language);
        }
        ASSERT_EQ(0u, s.signs_in_words + s.undefined + s.repeated_letters + s.case_breaks) << what;
    }
    EXPECT_GE(winners.size(), 15u) << "the texts make many languages the best";
}

// Pages that read a file's bytes alike are scored once: each ranked
// score is still the one its own reading gets alone, on any text.
TEST(GuessScores, EachRankedScoreIsThePagesOwn)
{
    std::mt19937 rng(7);
    static PageScore ranked[PAGES_MAX];
    for (int t = 0; t < 40; ++t) {
        const std::string data = random_text(rng, rng() % 3000);
        count(&counts, data, {data.size() + 1}, false);
        const int n = rank_pages(&counts, ranked);
        for (int i = 0; i < n; ++i) {
            PageScore own;
            score_reading(&counts, CODE_PAGES[ranked[i].page].character, &own);
            ASSERT_EQ(own.score, ranked[i].score) << "text " << t << ", " << CODE_PAGES[ranked[i].page].name;
            ASSERT_EQ(own.language, ranked[i].language) << "text " << t << ", " << CODE_PAGES[ranked[i].page].name;
        }
    }
}

// A page is told from the others when the best of those that read the
// file otherwise scores DECIDING_MARGIN below it, or less; pages that
// read it alike are passed over, however close.
TEST(GuessScores, TheBestIsToldAtTheMarginAndPagesReadingAlikeAreNoRivals)
{
    count(&counts, "\x80", {1}, false);
    const int cp437 = page_named("cp437"), cp850 = page_named("cp850"), cp1251 = page_named("cp1251");
    ASSERT_TRUE(same_text(&counts, cp437, cp850));
    ASSERT_FALSE(same_text(&counts, cp437, cp1251));
    for (const long long below : {DECIDING_MARGIN, DECIDING_MARGIN - 1}) {
        PageScore ranked[3] = {};
        ranked[0].page = cp437, ranked[1].page = cp850, ranked[2].page = cp1251;
        ranked[1].score = -1, ranked[2].score = -below;
        int other = 0;
        EXPECT_EQ(below >= DECIDING_MARGIN, best_is_told(&counts, ranked, 3, &other)) << below;
        EXPECT_EQ(2, other);
        EXPECT_TRUE(best_is_told(&counts, ranked, 2, &other)) << "no page that reads it otherwise";
        EXPECT_EQ(2, other);
    }
}

}  // namespace

// --- A file of UTF-8 and stray bytes, line by line ----------------------------

namespace {

// UTF-8 by the values it stands for: a character of n bytes is its lead's
// n - 1 continuation bytes and a code point that needs n bytes, no
// surrogate, at most U+10FFFF.
int model_length_by_lead(unsigned char b)
{
    return b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
}

bool model_character(const unsigned char *p, int n)
{
    unsigned cp = p[0] & (0xFFu >> (n + 1));
    for (int i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return false;
        cp = cp << 6 | (p[i] & 0x3Fu);
    }
    static const unsigned LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
    return cp >= LEAST[n] && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
}

// Whether p[0, k) begins some character: tried with the ends of every
// range a continuation byte may have to lie in.
bool model_begins(const unsigned char *p, int k, int n)
{
    static const unsigned char ENDS[] = {0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF};
    unsigned char trial[4];
    std::memcpy(trial, p, static_cast<std::size_t>(k));
    int tries = 1;
    for (int i = k; i < n; ++i)
        tries *= 6;
    for (int t = 0; t < tries; ++t) {
        for (int i = k, u = t; i < n; ++i, u /= 6)
            trial[i] = ENDS[u % 6];
        if (model_character(trial, n))
            return true;
    }
    return false;
}

struct ModelLines {
    unsigned long long utf8_lines = 0, other_lines = 0, characters = 0, longest = 0, stray = 0, first_line = 0,
                       first_column = 0;
    bool cut_at_end = false;
};

ModelLines model_lines(const std::string &file)
{
    ModelLines m;
    // The lines, at CR LF, LF or CR.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < file.size(); ++i) {
        if (file[i] == '\r' || file[i] == '\n') {
            i += file[i] == '\r' && i + 1 < file.size() && file[i + 1] == '\n';
            lines.emplace_back();
        } else {
            lines.back() += file[i];
        }
    }
    bool cut = false;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const auto *p = reinterpret_cast<const unsigned char *>(lines[l].data());
        const std::size_t n = lines[l].size();
        unsigned long long characters = 0, stray = 0, column = 1;
        for (std::size_t i = 0; i < n;) {
            const int len = model_length_by_lead(p[i]);
            int take = 0;  // a character's bytes, or minus the stray ones
            if (len == 1)
                take = 1;
            else if (len > 1 && i + static_cast<std::size_t>(len) <= n && model_character(p + i, len))
                take = len;
            else {
                int k = 1;  // the longest start of a character
                while (len > 1 && k < len && i + static_cast<std::size_t>(k) < n && model_begins(p + i, k + 1, len))
                    ++k;
                if (len > 1 && !model_begins(p + i, 1, len))
                    k = 1;
                take = -k;
                cut = len > 1 && model_begins(p + i, k, len) && i + static_cast<std::size_t>(k) == n &&
                      l + 1 == lines.size() && m.stray == 0 && stray == 0;
            }
            if (take < 0) {
                if (m.stray + stray == 0)
                    m.first_line = l + 1, m.first_column = column;
                stray += static_cast<unsigned long long>(-take);
                column += static_cast<unsigned long long>(-take);
                i += static_cast<std::size_t>(-take);
            } else {
                characters += take > 1;
                ++column;
                i += static_cast<std::size_t>(take);
            }
        }
        m.stray += stray;
        if (cut && l + 1 == lines.size())
            stray = 0;  // a line of UTF-8 but for the character the end cut
        if (stray > 0)
            ++m.other_lines;
        else if (characters > 0)
            ++m.utf8_lines, m.characters += characters, m.longest = std::max(m.longest, characters);
    }
    m.cut_at_end = cut && !lines.empty();
    return m;
}

Utf8Lines surveyed;

void survey_in_blocks(const std::string &file, std::size_t block, bool counting = true)
{
    start_utf8_lines(&surveyed, counting);
    const auto *p = reinterpret_cast<const unsigned char *>(file.data());
    for (std::size_t at = 0; at < file.size(); at += block)
        survey_utf8_lines(&surveyed, p + at, std::min(block, file.size() - at));
    finish_utf8_lines(&surveyed);
}

std::string random_lines(std::mt19937 &rng)
{
    static const char *const PIECES[] = {"caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xd0\x96", "plain",
                                         " ", "\n", "\r\n", "\r", "\xe9", "\xc3", "\xe2\x82", "\xf0\x9f\x98",
                                         "\x80", "\xbf", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80",
                                         "\xe0\x80\x80", "\xf5", "\xff", "\xf0\x80", "a line of plain words, "};
    std::string s;
    const int n = static_cast<int>(rng() % 40);
    for (int i = 0; i < n; ++i)
        s += PIECES[rng() % (sizeof PIECES / sizeof PIECES[0])];
    return s;
}

}  // namespace

// A line end just before or after a run of ASCII the survey passes over.
TEST(GuessUtf8Lines, LineEndsBesideRunsOfAscii)
{
    for (const std::string file : {"a\rplain words here\n\xff\n", "plain words here\r\n\xff", "x\n\rplain words\r\xe9",
                                   "\xc3\xa9 plain words, plain words\r\n\r\nplain\xff"}) {
        const ModelLines m = model_lines(file);
        survey_in_blocks(file, file.size(), false);
        EXPECT_EQ(m.first_line, surveyed.first_line) << ::testing::PrintToString(file);
        EXPECT_EQ(m.first_column, surveyed.first_column) << ::testing::PrintToString(file);
    }
}

TEST(GuessUtf8Lines, AsTheModelInBlocksOfAnySize)
{
    std::mt19937 rng(36);
    for (int round = 0; round < 3000; ++round) {
        const std::string file = random_lines(rng);
        const ModelLines m = model_lines(file);
        for (int k = 0; k < 8; ++k) {
            // Counting, a line's bytes are kept; not, ASCII is passed over by words.
            const std::size_t block = k / 2 == 3 ? file.size() + 1 : std::size_t{1} << (2 * (k / 2));
            const bool counting = k % 2 == 0;
            survey_in_blocks(file, block, counting);
            const Utf8Lines &s = surveyed;
            SCOPED_TRACE(::testing::PrintToString(file) + " in blocks of " + std::to_string(block) +
                         (counting ? ", counting" : ""));
            EXPECT_EQ(s.stray, m.stray);
            EXPECT_EQ(s.utf8_lines, m.utf8_lines);
            EXPECT_EQ(s.other_lines, m.other_lines);
            EXPECT_EQ(s.characters, m.characters);
            EXPECT_EQ(s.longest, m.longest);
            EXPECT_EQ(s.first_line, m.first_line);
            EXPECT_EQ(s.first_column, m.first_column);
            EXPECT_EQ(s.cut_at_end, m.cut_at_end);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

TEST(GuessUtf8Lines, TheCountsAreOfTheStrayLinesAlone)
{
    // A UTF-8 line, a line of CP1251, a long UTF-8 line: the counts hold
    // the CP1251 line's bytes and none of the UTF-8 lines'.
    const std::string cp1251 = "\xcf\xf0\xe8\xe2\xe5\xf2, \xec\xe8\xf0\r\n";
    const std::string file = "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n" + cp1251 +
                             std::string(3 * SURVEY_PIECE, 'a') + "\xd0\x96\n";
    survey_in_blocks(file, 4096);
    EXPECT_EQ(surveyed.other_lines, 1u);
    EXPECT_EQ(surveyed.utf8_lines, 2u);
    EXPECT_EQ(surveyed.other.bytes, cp1251.size() - 1);  // the LF after CR goes with no line
    EXPECT_EQ(surveyed.other.high, 9u);
    EXPECT_EQ(surveyed.other.pair[0xcf][0xf0], 1u);
    EXPECT_EQ(surveyed.other.pair[0xd0][0x9f], 0u);
    EXPECT_EQ(surveyed.first_line, 2u);
    EXPECT_EQ(surveyed.first_column, 1u);
    // Not asked for the counts: the same lines, and the counts left as
    // they were (not even emptied: that look needs none of their memory).
    const unsigned long long before = surveyed.other.bytes;
    survey_in_blocks(file, 4096, false);
    EXPECT_EQ(surveyed.other_lines, 1u);
    EXPECT_EQ(surveyed.utf8_lines, 2u);
    EXPECT_EQ(surveyed.other.bytes, before);
}

// --- The check of the rest of a UTF-8 file -----------------------------------

namespace {

bool model_stray_control(unsigned char b) { return b < 0x20 && !std::strchr("\t\n\x0b\x0c\r\x1a\x1b", b); }

// Whether data is UTF-8 through and through, by the values its characters
// stand for, and text: no NUL, no control byte but the seven.
bool model_all_utf8(const std::string &data)
{
    const auto *p = reinterpret_cast<const unsigned char *>(data.data());
    const std::size_t n = data.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            if (b == 0 || model_stray_control(b))
                return false;
            ++i;
            continue;
        }
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > n)
            return false;
        unsigned cp = b & (0x7Fu >> length);
        for (std::size_t k = 1; k < static_cast<std::size_t>(length); ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (p[i + k] & 0x3Fu);
        }
        static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// UTF-8 of every length in runs of ASCII, and now and then one fault: a
// stray byte, an overlong form, a surrogate, a code point past U+10FFFF, a
// lead cut short, a NUL or a control byte, anywhere in the text.
std::string random_utf8_text(std::mt19937 &rng, std::size_t size)
{
    static const char *const GOOD[] = {"\xc3\xa9", "\xd0\x96", "\xe2\x95\x90", "\xe2\x82\xac", "\xf0\x9f\x98\x80",
                                       "\xed\x9f\xbf", "\xee\x80\x80", "\xf4\x8f\xbf\xbf", "\xc2\x80", "\xe0\xa0\x80",
                                       "\xf0\x90\x80\x80", "\t", "\r\n", "\x1a", "\x1b["};
    static const char *const BAD[] = {"\xff", "\x80", "\xc0\xaf", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80",
                                      "\xf0\x8f\xbf\xbf", "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xc3", "\xe2\x82",
                                      "\xf0\x9f\x98", "\xc3\xc3", "\0", "\x01", "\x1f",
                                      "\xe2\x82\xac\xac", "\xc3\xa9\xa9"};
    std::string s;
    const bool faulty = rng() % 2 == 0;
    const std::size_t fault_at = rng() % (size + 1);
    bool faulted = false;
    while (s.size() < size) {
        for (std::size_t i = rng() % 4 == 0 ? rng() % 90 : rng() % 6; i > 0; --i)
            s += static_cast<char>(0x20 + rng() % 0x5F);
        if (faulty && !faulted && s.size() >= fault_at) {
            const char *bad = BAD[rng() % (sizeof BAD / sizeof BAD[0])];
            s.append(bad, bad[0] ? std::strlen(bad) : 1);
            faulted = true;
        }
        s += GOOD[rng() % (sizeof GOOD / sizeof GOOD[0])];
    }
    if (faulty && !faulted)
        s.resize(s.size() - 1);  // its last character cut, where it was one
    return s;
}

}  // namespace

class GuessUtf8CheckInForms : public EveryForm {};
EVERY_FORM(GuessUtf8CheckInForms);

TEST_P(GuessUtf8CheckInForms, PassesWhereTheTextIsUtf8ThroughAndThrough)
{
    std::mt19937 rng(31);
    int passed = 0, failed = 0;
    for (int t = 0; t < 600; ++t) {
        const std::string data = random_utf8_text(rng, rng() % (t < 400 ? 300 : 5000));
        const bool want = model_all_utf8(data);
        const std::vector<std::size_t> blocks = random_blocks(rng);
        for (const bool plainly : {false, true}) {
            Utf8Check k;
            start_utf8_check(&k);
            const auto *p = reinterpret_cast<const unsigned char *>(data.data());
            for (std::size_t at = 0, b = 0; at < data.size(); ++b) {
                const std::size_t n = std::min(blocks[std::min(b, blocks.size() - 1)], data.size() - at);
                (plainly ? check_utf8_plainly : check_utf8)(&k, p + at, n);
                at += n;
            }
            ASSERT_EQ(want, utf8_check_passed(&k)) << "text " << t << (plainly ? " plainly" : form());
            ASSERT_EQ(data.size(), k.bytes) << "text " << t;
        }
        (want ? passed : failed) += 1;
    }
    EXPECT_GT(passed, 100);  // both outcomes are tried, many times
    EXPECT_GT(failed, 100);
}

// A character cut short, or whole, at every place of the kernels' steps
// of 32 and 64 bytes and stretches of 256, then ASCII for a step or more:
// the fault is before the ASCII.
TEST_P(GuessUtf8CheckInForms, ACharacterCutBeforeALongRunOfAscii)
{
    for (const std::string piece : {"\xe2\x82\xac", "\xe2\x82", "\xf0\x9f\x98", "\xc3", "\xe2"}) {
        for (std::size_t at = 0; at < 560; ++at) {
            for (const std::size_t ascii : {std::size_t{40}, std::size_t{80}, std::size_t{300}}) {
                const std::string data = std::string(at, 'a') + piece + std::string(ascii, 'b');
                Utf8Check k;
                start_utf8_check(&k);
                check_utf8(&k, reinterpret_cast<const unsigned char *>(data.data()), data.size());
                EXPECT_EQ(model_all_utf8(data), utf8_check_passed(&k))
                    << piece.size() << " bytes at " << at << ", then " << ascii << form();
            }
        }
    }
}
