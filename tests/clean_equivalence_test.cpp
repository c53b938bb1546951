// The line cleaner by masks must give exactly clean_line's output for
// every line, those it hands back to clean_line included; the stream loop
// that marks whole buffers what the loop over single lines gives; and with
// a charset, a screen cleaned in its code page what the same screen in
// UTF-8 gives cleaned as UTF-8.
#include "buffer_marks.h"
#include "charset_classes.h"
#include "compact_line.h"
#include "every_form.h"
#include "seqconv.h"
#include "text_model.h"
#include "txtclean.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

TextSink sink;
unsigned char area[1 << 12];
unsigned char line[LINE_SPAN];

std::string cleaned(bool fast, const std::string &text)
{
    std::memset(line, 0x55, sizeof line);  // stale bytes after the line
    std::memcpy(line, text.data(), text.size());
    line[text.size()] = 0;
    text_sink_mem(&sink, area, sizeof area);
    if (fast)
        clean_read_line(line, text.size(), &sink);
    else
        clean_line(line, &sink);
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(area), sink.mem_len);
}

// Word, punctuation and other bytes, delimiters at both ends of the high
// range, and the bytes with a meaning of their own.
const std::string line_bytes("aZ09-()[]!\"\\/%&.,:~*_\t\r\x7f \x80\xba\xfd\xfe\xff\0\n", 32);

std::string random_line(std::mt19937 &rng)
{
    std::string text;
    std::size_t size = rng() % 5 == 0 ? static_cast<std::size_t>(LINE_READ_MAX) : rng() % LINE_READ_MAX;
    int shape = static_cast<int>(rng() % 4);
    while (text.size() < size) {
        if (shape == 0 && rng() % 40 == 0)  // long runs of delimiters: gaps near 250
            text.append(std::min(size - text.size(), static_cast<std::size_t>(240 + rng() % 20)), ' ');
        else if (shape == 1)
            text += line_bytes[rng() % 8 == 0 ? 24 : rng() % (line_bytes.size() - 1)];  // NUL, no LF inside
        else
            text += line_bytes[rng() % (line_bytes.size() - 2)];  // no NUL, no LF inside
    }
    if (rng() % 2 && !text.empty())
        text.back() = '\n';
    return text;
}

class LinesInForms : public EveryForm {};
EVERY_FORM(LinesInForms);

TEST_P(LinesInForms, RandomLines)
{
    std::mt19937 rng(20261222);
    for (int i = 0; i < 200000; ++i) {
        std::string text = random_line(rng);
        ASSERT_EQ(cleaned(false, text), cleaned(true, text)) << "line " << i << " of " << text.size() << " bytes";
    }
}

TEST_P(LinesInForms, EdgeLines)
{
    const std::string lines[] = {
        "", "\n", " ", "a", "a\n", std::string(250, ' ') + "ab\n", std::string(251, ' ') + "ab\n",
        "ab" + std::string(250, ' ') + "c", "ab" + std::string(251, ' ') + "c", std::string(249, '~') + " ab\n",
        std::string(250, '~') + " ab\n", std::string(253, '~') + "\n", std::string(254, 'a'),
        std::string(63, 'a') + " " + std::string(64, 'b') + "\n", std::string(64, ' ') + std::string(128, 'x'),
        std::string("ab\0cd\n", 6), std::string("\0abc", 4), "a b c\n",
    };
    for (const std::string &text : lines)
        EXPECT_EQ(cleaned(false, text), cleaned(true, text)) << text.size() << " bytes";
}

// Streams of many buffers: lines of every length up to past 254 bytes
// (pieces then), lines across the buffers' ends, NULs, lone CRs, a last
// line without a line feed, now and then a 0x1A.
std::string random_stream(std::mt19937 &rng)
{
    std::string raw;
    const std::size_t size = rng() % (3 * TEXT_BLOCK);
    while (raw.size() < size) {
        const std::size_t length = rng() % 8 == 0 ? 200 + rng() % 400 : rng() % 120;
        for (std::size_t i = 0; i < length; ++i)
            raw += line_bytes[rng() % (line_bytes.size() - 2)];
        raw += rng() % 10 == 0 ? std::string("\0x\n", 3) : rng() % 3 == 0 ? "\n" : "\r\n";
    }
    if (rng() % 2 && !raw.empty())
        raw.pop_back();
    if (rng() % 10 == 0)
        raw.insert(rng() % (raw.size() + 1), 1, '\x1a');
    return raw;
}

TextSource source;
unsigned char stream_area[8 << 20];

std::string cleaned_stream(void (*clean)(TextSource *, TextSink *), const std::string &raw)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    text_sink_mem(&sink, stream_area, sizeof stream_area);
    clean(&source, &sink);
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(stream_area), sink.mem_len);
}

// The stream tests, once in each processor form, the charset set back
// after each.
class CleanInForms : public EveryForm {
protected:
    void TearDown() override
    {
        choose_charset(nullptr);
        EveryForm::TearDown();
    }
};
EVERY_FORM(CleanInForms);

// With no charset and with two code pages (whose letters among the high
// bytes differ).
TEST_P(CleanInForms, MarkedBuffersGiveWhatSingleLinesGive)
{
    std::mt19937 rng(2026);
    for (int t = 0; t < 60; ++t) {
        const std::string raw = random_stream(rng);
        const char *charset = t % 3 == 0 ? nullptr : t % 3 == 1 ? "cp437" : "cp866";
        ASSERT_NE(CHARSET_UNKNOWN, choose_charset(charset));
        const std::string want = cleaned_stream(clean_stream_by_lines, raw);
        ASSERT_EQ(want, cleaned_stream(clean_stream, raw)) << "stream " << t << " of " << raw.size() << " bytes" << form();
        // Each line as read, cleaned by clean_line alone.
        std::string each;
        const std::string cooked = model_read(raw);
        for (std::size_t at = 0; at < cooked.size();) {
            std::size_t lf = cooked.find('\n', at);
            std::size_t end = std::min({lf == std::string::npos ? cooked.size() : lf + 1, at + LINE_READ_MAX, cooked.size()});
            each += cleaned(false, cooked.substr(at, end - at));
            at = end;
        }
        choose_charset(nullptr);
        ASSERT_EQ(each, want) << "stream " << t << form();
    }
}

// Through seqconv with a shipped table.
std::string converted(const char *table, const std::string &text)
{
    const std::string path = std::string(EXAMPLES_DIR) + "/tables/" + table;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(nullptr, f) << path;
    if (!f)
        return "";
    static unsigned char file[1 << 16];
    const std::size_t size = std::fread(file, 1, sizeof file, f);
    std::fclose(f);
    text_open_mem(&source, file, size);
    EXPECT_EQ(LOAD_OK, load_table(&source));
    return cleaned_stream(convert_stream, text);
}

// The high bytes of a code page that stand for a character of one column
// that joins no other: what its table turns into UTF-8 that is not a
// mark or of another width. (A mark is a word byte of its own in the code
// page but joins the letter before it in UTF-8; a format character takes
// a column in the code page and none in UTF-8; a byte the page leaves
// undefined is no character in either.)
std::string screen_bytes(const char *page)
{
    std::string bytes, each;
    for (int b = 0x80; b < 0x100; ++b)
        each += std::string(1, static_cast<char>(b)) + "\n";
    const std::string converted_bytes = converted((std::string(page) + "-to-utf8.tab").c_str(), each);
    std::size_t at = 0;
    for (int b = 0x80; b < 0x100; ++b) {
        const std::size_t end = converted_bytes.find("\r\n", at);
        const std::string c = converted_bytes.substr(at, end - at);
        at = end + 2;
        if (c.size() < 2)
            continue;  // undefined: passed as it was
        unsigned cp = static_cast<unsigned char>(c[0]) & (0x7Fu >> c.size());
        for (std::size_t k = 1; k < c.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(c[k]) & 0x3Fu);
        bool odd = false;
        for (const CodeRange &r : UNICODE_MARK)
            odd = odd || (cp >= r.first && cp <= r.last);
        for (const CodeRange &r : UNICODE_ZERO_WIDTH)
            odd = odd || (cp >= r.first && cp <= r.last);
        if (!odd)
            bytes += static_cast<char>(b);
    }
    return bytes;
}

// Random screens of a code page: words of its bytes and ASCII letters,
// digits and punctuation, runs of spaces (gaps near 250 too), lines long
// enough to be cut.
std::string random_screen(std::mt19937 &rng, const std::string &high)
{
    static const std::string ascii = "abcXYZ019-()[].,!:;~*_ \t";
    std::string text;
    for (int lines = 1 + static_cast<int>(rng() % 12); lines > 0; --lines) {
        const std::size_t length = rng() % 8 == 0 ? 200 + rng() % 150 : rng() % 90;
        std::string one;
        while (one.size() < length) {
            if (rng() % 80 == 0)
                one.append(240 + rng() % 20, ' ');
            const std::size_t word = 1 + rng() % 7;
            for (std::size_t k = 0; k < word; ++k)
                one += rng() % 2 ? high[rng() % high.size()] : ascii[rng() % ascii.size()];
            one += rng() % 3 ? " " : "";
        }
        text += one + (rng() % 8 ? "\n" : "\r\n");
    }
    return text;
}

// A screen cleaned in its code page and then turned into UTF-8 is the
// screen turned into UTF-8 and then cleaned as UTF-8: the same words in
// the same columns.
TEST_P(CleanInForms, ScreensGiveTheSameWordsInTheirCodePageAndInUtf8)
{
    std::mt19937 rng(437);
    for (const char *page : {"cp437", "cp850", "cp852", "cp866", "cp737", "cp1251", "cp1252", "iso-8859-7", "koi8-r",
                             "mac-roman"}) {
        const std::string high = screen_bytes(page);
        ASSERT_GT(high.size(), 60u) << page;
        const std::string table = std::string(page) + "-to-utf8.tab";
        for (int t = 0; t < 40; ++t) {
            const std::string text = random_screen(rng, high);
            ASSERT_EQ(CHARSET_CODE_PAGE, choose_charset(page));
            const std::string in_page = cleaned_stream(clean_stream, text);
            ASSERT_EQ(CHARSET_UTF8, choose_charset("utf-8"));
            const std::string as_utf8 = cleaned_stream(clean_stream, converted(table.c_str(), text));
            choose_charset(nullptr);
            ASSERT_EQ(converted(table.c_str(), in_page), as_utf8) << page << ", screen " << t << form();
        }
    }
}

// UTF-8 streams of many buffers: ASCII words, letters of two, three and
// four bytes (and the signs × and ÷ among the two-byte letters), combining
// marks (after ASCII and other letters), frames
// (and a frame's first two bytes alone), bytes that are no UTF-8, gaps
// near 250 characters, lines long
// enough to be cut in pieces (where a character may fall on the cut) and
// lines across the buffers' ends. The loop over marked buffers gives what
// the loop that gathers every line gives.
TEST_P(CleanInForms, Utf8MarkedBuffersGiveWhatGatheredLinesGive)
{
    static const std::string pieces[] = {"word", " ", "  ", "caf\xc3\xa9", "\xd0\x96\xd1\x83\xd0\xba", "\xe4\xb8\xad",
                                         "\xf0\x9f\x98\x80", "e\xcc\x81", "\xe2\x95\x91", "\xe2\x94\x80\xe2\x94\x80",
                                         "\xc2\xa0", "\xff", "\xc3", ",", "a1", "\xe2\x82\xac" "5",
                                         "\xe2\x95", "\xd0\x96\xcc\x88", "\xa9", "\xe2\x96\x91" "x.",
                                         "2\xc3\x97" "3", "\xc3\xb7", "\xc5\x82\xc3\xb3" "d\xc5\xba", "\xd0" "a"};
    std::mt19937 rng(8);
    for (int t = 0; t < 40; ++t) {
        std::string raw;
        const std::size_t size = rng() % (3 * TEXT_BLOCK);
        while (raw.size() < size) {
            for (std::size_t k = rng() % 6 == 0 ? 60 + rng() % 100 : rng() % 20; k > 0; --k) {
                if (rng() % 60 == 0)  // a gap near 250 characters: over it, the columns after it move
                    raw.append(245 + rng() % 10, ' ');
                raw += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            }
            raw += rng() % 4 == 0 ? "\r\n" : "\n";
        }
        if (rng() % 2 && !raw.empty())
            raw.pop_back();
        ASSERT_EQ(CHARSET_UTF8, choose_charset("utf-8"));
        const std::string want = cleaned_stream(clean_stream_utf8, raw);
        ASSERT_EQ(want, cleaned_stream(clean_stream, raw)) << "stream " << t << " of " << raw.size() << " bytes" << form();
        choose_charset(nullptr);
    }
}

}  // namespace
