// The UTF-8 cleaner against a plain model written over code points: every
// code point of the Basic Multilingual Plane and a sample of the others,
// alone, after a letter, after a hyphen, where a piece of 254 characters
// is cut, across the end of an input buffer, and in lines of 249 to 260
// and over 500 characters; cleaned by the loop over marked buffers in
// every marking and packing form, and by the loop that gathers every line.
// The model decodes, classes and lays out the text itself; it shares with
// the program only the generated ranges of Unicode's classes.
#include "buffer_marks.h"
#include "charset_classes.h"
#include "compact_line.h"
#include "every_form.h"
#include "text_model.h"
#include "txtclean.h"
#include "utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// --- The model ---------------------------------------------------------

template <std::size_t N>
bool listed(const CodeRange (&ranges)[N], unsigned cp)
{
    const CodeRange *r = std::upper_bound(ranges, ranges + N, cp, [](unsigned c, const CodeRange &x) { return c < x.first; });
    return r != ranges && cp <= r[-1].last;
}

// The well-formed UTF-8 character at s[i]: its length and code point, or
// 0 where there is none.
std::size_t decode(const std::string &s, std::size_t i, unsigned *cp)
{
    const unsigned char b = static_cast<unsigned char>(s[i]);
    std::size_t len = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    unsigned c = len == 1 ? b : b & (0xFFu >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        const unsigned char x = static_cast<unsigned char>(s[i + k]);
        if ((x & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (x & 0x3F);
    }
    static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < least[len] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return 0;
    *cp = c;
    return len;
}

enum Kind { ASCII, WORD, DELIMITER_CHARACTER, NO_UTF8 };

// A character of a line: line[at, at + length), with the marks that join it.
struct Character {
    std::size_t at, length;
    Kind kind;
    unsigned char first;
    int columns;
};

bool ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

bool joinable(const Character &c)
{
    return c.kind == WORD || (c.kind == ASCII && ascii_alnum(c.first));
}

int columns_of(unsigned cp)
{
    return listed(UNICODE_ZERO_WIDTH, cp) ? 0 : listed(UNICODE_WIDE, cp) ? 2 : 1;
}

// The pieces of one line as the cleaner reads them: at most 254
// characters, each piece read from at most 1024 bytes (from the line's
// start after a byte-order mark: read_from).
std::vector<std::vector<Character>> pieces_of(const std::string &line, std::size_t from)
{
    std::vector<std::vector<Character>> pieces;
    std::size_t i = from, read_from = 0;
    while (i < line.size()) {
        std::vector<Character> piece;
        const std::size_t cap = read_from + 1024;
        while (i < line.size()) {
            unsigned cp = 0;
            std::size_t len = decode(line, i, &cp);
            if (i + (len ? len : 1) > cap)
                break;
            if (len == 0) {
                if (piece.size() == 254)
                    break;
                piece.push_back({i, 1, NO_UTF8, static_cast<unsigned char>(line[i]), 1});
                ++i;
                continue;
            }
            if (len > 1 && listed(UNICODE_MARK, cp) && !piece.empty() && joinable(piece.back())) {
                piece.back().length += len;
                piece.back().columns += columns_of(cp);
                i += len;
                continue;
            }
            if (piece.size() == 254)
                break;
            const Kind kind = len == 1 ? ASCII : listed(UNICODE_WORD, cp) ? WORD : DELIMITER_CHARACTER;
            piece.push_back({i, len, kind, static_cast<unsigned char>(line[i]), len == 1 ? 1 : columns_of(cp)});
            i += len;
        }
        pieces.push_back(piece);
        read_from = i;
    }
    return pieces;
}

bool delimiter(const Character &c) { return c.kind == DELIMITER_CHARACTER || (c.kind == ASCII && c.first == ' '); }

bool kept(const std::vector<Character> &piece, std::size_t s, std::size_t e)
{
    int words = 0, punctuation = 0;
    const int length = static_cast<int>(e - s);
    for (std::size_t k = s; k < e; ++k) {
        const Character &c = piece[k];
        const char b = static_cast<char>(c.first);
        if (c.kind == WORD || (c.kind == ASCII && (ascii_alnum(c.first) || b == '-' || b == '(' || b == ')')))
            ++words;
        else if (c.kind == ASCII && std::string("[]!\"\\/%&.,").find(b) != std::string::npos)
            ++punctuation;
    }
    if (words == 0 || 100 * punctuation >= 51 * (words + punctuation))
        return false;
    if (length > 2 && words + punctuation < 2 && piece[s].first != '\n')
        return false;
    return 2 * (length - words - punctuation) < length;
}

// One piece cleaned: a gap of up to 250 characters and every blanked
// character as the columns they take, a kept token as it is, one more
// blank after each token (the delimiter that ended it, or a space).
std::string clean_piece(const std::string &line, const std::vector<Character> &piece)
{
    std::size_t n = 0;
    while (n < piece.size() && piece[n].first != '\0')
        ++n;
    std::string out;
    auto blank = [&out](const Character &c) { out.append(static_cast<std::size_t>(c.columns), ' '); };
    std::size_t scan = 0, p = 0;
    for (;;) {
        while (p < n && delimiter(piece[p]))
            ++p;
        if (p >= n)
            break;
        const std::size_t token = p;
        while (p < n && !delimiter(piece[p]))
            ++p;
        if (token - scan <= 250)
            for (std::size_t k = scan; k < token; ++k)
                blank(piece[k]);
        const bool keep = kept(piece, token, p);
        for (std::size_t k = token; k < p; ++k) {
            if (keep)
                out.append(line, piece[k].at, piece[k].length);
            else
                blank(piece[k]);
        }
        if (p < n)
            blank(piece[p]);
        else
            out += ' ';
        scan = p + 1;
        if (p >= n)
            break;
        ++p;
    }
    const std::size_t lf = out.find('\n');
    if (lf != std::string::npos)
        out.resize(lf);
    return out + "\r\n";
}

std::string model_clean(const std::string &raw)
{
    const std::string text = model_read(raw);
    std::string out;
    std::size_t at = 0;
    if (text.compare(0, 3, "\xef\xbb\xbf") == 0)
        out += "\xef\xbb\xbf";
    while (at < text.size()) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
        const std::string line = text.substr(at, end - at);
        for (const auto &piece : pieces_of(line, at == 0 && !out.empty() ? 3 : 0))
            out += clean_piece(line, piece);
        at = end;
    }
    return out;
}

// --- The cleaner -------------------------------------------------------

TextSource source;
TextSink sink;
std::vector<unsigned char> area;

std::string cleaned_by(void (*clean)(TextSource *, TextSink *), const std::string &raw)
{
    area.assign(4 * raw.size() + 64, 0);
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    text_sink_mem(&sink, area.data(), area.size());
    clean(&source, &sink);
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(area.data()), sink.mem_len);
}

std::string utf8(unsigned cp)
{
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | cp >> 18);
        s += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        s += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// The first line where two outputs differ, for the message.
std::string first_difference(const std::string &want, const std::string &got)
{
    std::size_t at = 0, line = 0;
    while (at < want.size() && at < got.size()) {
        const std::size_t a = want.find('\n', at), b = got.find('\n', at);
        if (want.compare(at, a - at, got, at, b - at) != 0 || a != b)
            return "output line " + std::to_string(line) + ": want \"" + want.substr(at, a - at) + "\", got \"" +
                   got.substr(at, b - at) + "\"";
        at = a + 1;
        ++line;
    }
    return "one output ends at byte " + std::to_string(at);
}

// In each processor form, the charset set back however a check ends.
class Utf8Chosen : public EveryForm {
protected:
    void SetUp() override
    {
        EveryForm::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(CHARSET_UTF8, choose_charset("utf-8"));
    }
    void TearDown() override
    {
        choose_charset(nullptr);
        EveryForm::TearDown();
    }

    // raw cleaned by both loops gives what the model gives (made once for
    // all the forms).
    void expect_model(const std::string &raw, const std::string &what)
    {
        static std::map<std::string, std::string> made;
        auto it = made.find(what);
        if (it == made.end())
            it = made.emplace(what, model_clean(raw)).first;
        const std::string &want = it->second;
        const std::string gathered = cleaned_by(clean_stream_utf8, raw);
        ASSERT_TRUE(want == gathered) << what << ", every line gathered" << form() << ": "
                                      << first_difference(want, gathered);
        const std::string got = cleaned_by(clean_stream, raw);
        ASSERT_TRUE(want == got) << what << form() << ": " << first_difference(want, got);
    }
};
EVERY_FORM(Utf8Chosen);

// Code points to try: the Basic Multilingual Plane but its surrogates, or
// a sample past it with the ranges' edges.
std::vector<unsigned> plane_code_points()
{
    std::vector<unsigned> cps;
    for (unsigned cp = 0x80; cp < 0x10000; ++cp)
        if (cp < 0xD800 || cp > 0xDFFF)
            cps.push_back(cp);
    return cps;
}

template <std::size_t N>
void add_edges(const CodeRange (&ranges)[N], std::vector<unsigned> *cps)
{
    for (std::size_t k = 0; k < N; k += 5)
        if (ranges[k].first > 0xFFFF || k % 35 == 0)
            cps->insert(cps->end(), {ranges[k].first, ranges[k].last});
}

std::vector<unsigned> sampled_code_points(unsigned step)
{
    std::vector<unsigned> cps;
    for (unsigned cp = 0x80; cp <= 0x10FFFF; cp += step)
        if (cp < 0xD800 || cp > 0xDFFF)
            cps.push_back(cp);
    add_edges(UNICODE_WORD, &cps);
    add_edges(UNICODE_MARK, &cps);
    add_edges(UNICODE_ZERO_WIDTH, &cps);
    add_edges(UNICODE_WIDE, &cps);
    cps.insert(cps.end(), {0x1F600, 0x1E030, 0x20000, 0xE0001, 0x10FFFF, 0xFEFF, 0x3000, 0x200B});
    return cps;
}

std::string each_in(const std::vector<unsigned> &cps, const std::string &before, const std::string &after)
{
    std::string raw;
    for (unsigned cp : cps)
        raw += before + utf8(cp) + after;
    return raw;
}

TEST_P(Utf8Chosen, EveryCodePointAloneAndAfterALetterOrAHyphen)
{
    const std::vector<unsigned> cps = plane_code_points();
    expect_model(each_in(cps, "", "\n"), "alone");
    expect_model(each_in(cps, "a", " b\n"), "after a letter");
    expect_model(each_in(cps, "\xc3\xa9", "x.\n"), "after a letter of two bytes");
    expect_model(each_in(cps, "ab-", "cd\n"), "after a hyphen");
    expect_model(each_in(cps, "~ ", "\xcc\x81" "a\n"), "after a delimiter, before a mark");
    expect_model(each_in(sampled_code_points(97), "x", " \n"), "past the plane");
}

TEST_P(Utf8Chosen, EveryCodePointWhereAPieceIsCut)
{
    const std::vector<unsigned> cps = plane_code_points();
    expect_model(each_in(cps, std::string(253, 'a'), "yz\n"), "as the 254th character");
    expect_model(each_in(cps, std::string(254, 'a'), "yz\n"), "as the 255th character");
    expect_model(each_in(sampled_code_points(89), std::string(252, 'a') + "\xe4\xb8\x80", "\xcc\x81z\n"),
                 "the 254th character, past the plane");
}

TEST_P(Utf8Chosen, CodePointsAcrossTheEndOfABuffer)
{
    // Each sampled character starts 1, 2 or 3 bytes before a buffer ends:
    // a line of filler brings it there.
    std::string raw;
    const std::vector<unsigned> cps = sampled_code_points(4099);
    for (std::size_t k = 0; k < cps.size() && k < 120; ++k) {
        const std::size_t end = (raw.size() / TEXT_BLOCK + 1) * TEXT_BLOCK - 1 - k % 3;
        while (raw.size() + 80 < end)
            raw += std::string(70, 'w') + " ok\n";
        raw += std::string(end - raw.size() - 1, 'q') + " " + utf8(cps[k]) + "\xcc\x88 z\n";
    }
    expect_model(raw, "across a buffer's end");
}

TEST_P(Utf8Chosen, LongLinesOfEachCharacter)
{
    std::string raw;
    for (unsigned cp : sampled_code_points(1499)) {
        const std::string c = utf8(cp);
        for (std::size_t length : {249u, 250u, 251u, 252u, 253u, 254u, 255u, 256u, 258u, 260u, 520u}) {
            for (std::size_t k = 0; k < length; ++k)
                raw += c;
            raw += '\n';
            for (std::size_t k = 0; k + 3 <= length; k += 3)
                raw += "a" + c + " ";
            raw += "\n";
            raw += "ab";  // where c is a delimiter, a gap of about length characters
            for (std::size_t k = 0; k < length; ++k)
                raw += c;
            raw += "cd\n";
        }
    }
    expect_model(raw, "long lines");
}

TEST_P(Utf8Chosen, ByteOrderMarkAndBytesThatAreNoUtf8)
{
    expect_model("\xef\xbb\xbfName: Bobby\n\xef\xbb\xbfNo\n", "byte-order marks");
    expect_model("\xef\xbb\xbf" + std::string(300, 'x') + "\n", "a byte-order mark before a long line");
    expect_model("\xef\xbb", "the start of a byte-order mark alone");
    std::string raw;
    for (int b = 0x80; b < 0x100; ++b)
        raw += std::string("ab") + static_cast<char>(b) + "cd " + static_cast<char>(b) + "\xe2\x94 \xed\xa0\x80 x\n";
    expect_model(raw, "bytes that are no UTF-8");
    expect_model(std::string(253, 'x') + "\xd2yyyyy\n" + std::string(1100, '\xcc') + "\n", "a lead byte alone");
    std::string marks = "a";
    for (int k = 0; k < 600; ++k)
        marks += "\xcc\x81";
    expect_model(marks + "b\n" + std::string(200, ' ') + marks + "\n", "a letter with more marks than a piece holds");
}

}  // namespace

// utf8_encode writes each code point as the model above spells it, and
// utf8_length and utf8_code_point read it back.
TEST(Utf8Encode, EveryCodePointAsTheModelSpellsIt)
{
    for (unsigned cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF)
            continue;
        unsigned char out[4];
        const int n = utf8_encode(cp, out);
        ASSERT_EQ(utf8(cp), std::string(reinterpret_cast<char *>(out), static_cast<std::size_t>(n))) << std::hex << cp;
        ASSERT_EQ(n, utf8_length(out, 4)) << std::hex << cp;
        ASSERT_EQ(cp, utf8_code_point(out, n)) << std::hex << cp;
    }
}

// end_of_ascii finds the first byte 0x80-0xFF from i on, or n, wherever
// it stands against the 8-byte words: each of 0x7F, 0x80 and 0xFF at
// every place of texts of up to 20 bytes, from every start.
TEST(Utf8Encode, TheEndOfAsciiWhereverItStands)
{
    for (std::size_t n = 0; n <= 20; ++n) {
        for (std::size_t at = 0; at <= n; ++at) {
            for (const int b : {0x7F, 0x80, 0xFF}) {
                std::string text(n, 'a');
                if (at < n)
                    text[at] = static_cast<char>(b);
                const auto *p = reinterpret_cast<const unsigned char *>(text.data());
                for (std::size_t from = 0; from <= n; ++from) {
                    std::size_t want = from;
                    while (want < n && p[want] < 0x80)
                        ++want;
                    ASSERT_EQ(want, end_of_ascii(p, from, n)) << "byte " << b << " at " << at << " of " << n
                                                              << ", from " << from;
                }
            }
        }
    }
}
