// The text-stream layer: what a reader delivers and a writer sends out.
#include "textstream.h"
#include "text_model.h"

#include "every_form.h"
#include "guarded_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cerrno>
#include <random>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

TextSource source;
TextSink sink;
unsigned char sink_area[1 << 20];

std::string read_all_bytewise(const std::string &raw)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    std::string got;
    for (int c; (c = text_getc(&source)) != TEXT_END;)
        got += static_cast<char>(c);
    return got;
}

std::string read_all_blockwise(const std::string &raw)
{
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    std::string got;
    const unsigned char *p;
    while (std::size_t n = text_peek(&source, &p)) {
        got.append(reinterpret_cast<const char *>(p), n);
        text_skip(&source, n);
    }
    return got;
}

struct ReadCase {
    const char *what;
    std::string raw, delivered;
};

const std::string block_pad(TEXT_BLOCK - 1, 'x');  // puts the next byte last in a block

const ReadCase read_cases[] = {
    {"plain bytes pass", "abc\n", "abc\n"},
    {"CR LF gives LF", "a\r\nb\r\n", "a\nb\n"},
    {"lone CR is dropped", "a\rb", "ab"},
    {"CR CR gives one CR", "a\r\rb", "a\rb"},
    {"three CRs give one CR", "\r\r\rb", "\rb"},
    {"CR 0x1A gives 0x1A as data", "a\r\x1a" "b", "a\x1a" "b"},
    {"0x1A ends the stream", "ab\x1a" "cd\r\n", "ab"},
    {"0x1A first gives nothing", "\x1a" "abc", ""},
    {"CR at the very end gives nothing", "ab\r", "ab"},
    {"NUL and high bytes pass", std::string("\0\x80\xfe\xff", 4), std::string("\0\x80\xfe\xff", 4)},
    {"0xFF is not the end", "\xff\xff" "a", "\xff\xff" "a"},
    {"empty stream", "", ""},
    {"CR ending a block takes the next block's first byte", block_pad + "\r\rz", block_pad + "\rz"},
    {"CR ending a block drops itself only", block_pad + "\r\x1a" "z", block_pad + "\x1a" "z"},
    {"0x1A starting a block ends", block_pad + "y\x1a" "z", block_pad + "y"},
    {"block of only a CR", block_pad + "q\r", block_pad + "q"},
};

// What the reader tells a checker of the CRs it dropped: a CR is lone
// unless an LF, or a CR and an LF, come next (a CR CR LF line end); the
// first of each as the offset of the byte delivered in its place.
struct CrAccount {
    unsigned long long lone = 0, first = 0, pairs = 0, first_pair = 0;
};

CrAccount cr_account(const std::string &raw)
{
    CrAccount a;
    std::string delivered;
    for (std::size_t r = 0; r < raw.size() && raw[r] != '\x1a'; ++r) {  // a 0x1A read as such ends it
        if (raw[r] == '\r') {
            const bool lf = r + 1 < raw.size() && raw[r + 1] == '\n';
            const bool cr_lf = r + 2 < raw.size() && raw[r + 1] == '\r' && raw[r + 2] == '\n';
            if (cr_lf && a.pairs++ == 0)
                a.first_pair = delivered.size();
            if (!lf && !cr_lf && a.lone++ == 0)
                a.first = delivered.size();
            if (++r < raw.size())
                delivered += raw[r];
        } else {
            delivered += raw[r];
        }
    }
    return a;
}

void expect_cr_account(const CrAccount &a, const std::string &where)
{
    EXPECT_EQ(a.lone, source.lone_crs) << where;
    EXPECT_EQ(a.first, source.first_lone_cr) << where;
    EXPECT_EQ(a.pairs, source.cr_cr_lfs) << where;
    EXPECT_EQ(a.first_pair, source.first_cr_cr_lf) << where;
}

// The reading tests, once in each form of the CR removal.
class TextSourceInForms : public EveryForm {};
EVERY_FORM(TextSourceInForms);

TEST_P(TextSourceInForms, DeliversTranslatedBytes)
{
    const std::string form = this->form();
    for (const ReadCase &c : read_cases) {
        EXPECT_EQ(c.delivered, read_all_bytewise(c.raw)) << c.what << " (bytewise)" << form;
        EXPECT_EQ(c.delivered, read_all_blockwise(c.raw)) << c.what << " (blockwise)" << form;
    }
}

TEST_P(TextSourceInForms, AgreesWithTheRulesOnRandomStreams)
{
    const std::string form = this->form();
    std::mt19937 rng(5);
    const std::string bytes("ab\r\r\n\0\xff", 7);
    for (int t = 0; t < 100; ++t) {
        std::string raw;
        std::size_t size = rng() % (3 * TEXT_BLOCK);
        for (std::size_t i = 0; i < size; ++i)
            raw += rng() % 20000 == 0 ? '\x1a' : bytes[rng() % bytes.size()];
        EXPECT_EQ(model_read(raw), read_all_blockwise(raw)) << "stream " << t << form;
        expect_cr_account(cr_account(raw), "stream " + std::to_string(t) + form);
        EXPECT_EQ(model_read(raw), read_all_bytewise(raw)) << "stream " << t << form;
    }
}

// Text lines of any length up to a few windows, with CR LF ends, now and
// then a lone CR, two CRs or a CR before 0x1A, and rarely a 0x1A: the
// reader copies many bytes at once between such bytes.
std::string random_text(std::mt19937 &rng, std::size_t size)
{
    std::string raw;
    while (raw.size() < size) {
        raw.append(rng() % 300, static_cast<char>('a' + rng() % 26));
        switch (rng() % 12) {
        case 0: raw += '\r'; break;
        case 1: raw += "\r\r"; break;
        case 2: raw += "\r\x1a"; break;
        case 3: raw += rng() % 50 == 0 ? "\x1a" : "\n"; break;
        default: raw += "\r\n"; break;
        }
    }
    return raw;
}

TEST_P(TextSourceInForms, AgreesWithTheRulesOnRandomText)
{
    const std::string form = this->form();
    std::mt19937 rng(6);
    for (int t = 0; t < 100; ++t) {
        std::string raw = random_text(rng, rng() % (3 * TEXT_BLOCK));
        EXPECT_EQ(model_read(raw), read_all_blockwise(raw)) << "text " << t << form;
    }
}

// CR LF text with CRs placed at every offset of the 16-byte blocks and
// the 128-byte windows, CR pairs across them, and what the checker is
// told: the lone CRs and where the first stood.
TEST_P(TextSourceInForms, CrsAtEveryPlaceOfABlock)
{
    std::string raw;
    for (std::size_t line = 1; raw.size() < 2 * TEXT_BLOCK + 300; ++line) {
        raw.append(line % 37, 'x');
        raw += line % 11 == 0 ? "\r\r\n" : line % 13 == 0 ? "\ry" : line % 17 == 0 ? "\r\x1a"
               : line % 19 == 0 ? "\r\rz" : "\r\n";
    }
    const std::string want = model_read(raw);
    const CrAccount account = cr_account(raw);
    const std::string form = this->form();
    EXPECT_EQ(want, read_all_blockwise(raw)) << form;
    expect_cr_account(account, form);
}

// A CR CR that ends a block: the next block's first byte tells whether
// the line ends at an LF; and at the very end of the stream.
TEST_P(TextSourceInForms, CrPairsAtABlocksEnd)
{
    const std::string pad(TEXT_BLOCK - 2, 'x');
    for (const std::string &raw : {pad + "\r\r\nab", pad + "\r\rab", pad + "\r\r", pad + "\r\r\x1a" "ab",
                                   std::string("a\r\r"), std::string("\r\r\n"), pad + "x\r\r\n"}) {
        const CrAccount account = cr_account(raw);
        EXPECT_EQ(model_read(raw), read_all_blockwise(raw)) << this->form();
        expect_cr_account(account, this->form() + " after " + std::to_string(raw.size()) + " bytes");
    }
}

// A block translated from raw bytes that end (or start) right at a page
// the process may not touch, into a buffer that does the same: a byte
// read past raw[n) or before raw[0], or written past buf[n), kills the
// test. Sizes about every block length of the forms and a whole block;
// bytes dense in CRs, CR LF text, a CR or CR CR as the last byte.
TextSource guarded_state;

std::string translate_at(const unsigned char *raw, std::size_t n, unsigned char *buf)
{
    text_open_mem(&guarded_state, nullptr, 0);
    return std::string(reinterpret_cast<const char *>(buf), text_translate_block(&guarded_state, raw, n, buf));
}

TEST_P(TextSourceInForms, ReadsAndWritesNoByteOutsideTheBlock)
{
    GuardedBytes raw_room(TEXT_BLOCK), buf_room(TEXT_BLOCK);
    ASSERT_TRUE(raw_room.ready() && buf_room.ready());
    std::mt19937 rng(9);
    const std::string bytes("ab\r\r\n\n\x1a", 7);
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 400; ++n)
        sizes.push_back(n);
    for (std::size_t n : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}, TEXT_BLOCK - 65, TEXT_BLOCK - 1,
                          TEXT_BLOCK})
        sizes.push_back(n);
    for (std::size_t n : sizes) {
        for (int kind = 0; kind < 4; ++kind) {
            std::string raw;
            if (kind == 0) {  // dense in CRs, now and then a 0x1A
                for (std::size_t i = 0; i < n; ++i)
                    raw += rng() % 1000 == 0 ? '\x1a' : bytes[rng() % 5];
            } else {  // CR LF text, the block's end at any place of it
                for (std::size_t i = 0; raw.size() < n; ++i)
                    raw += i % 40 == 39 ? "\r\n" : "x";
                raw.resize(n);
                if (kind == 2 && n >= 1)
                    raw[n - 1] = '\r';
                if (kind == 3 && n >= 2)
                    raw[n - 2] = raw[n - 1] = '\r';
            }
            const std::string want = model_read(raw);
            const std::string where = std::to_string(n) + " bytes, kind " + std::to_string(kind) + form();
            EXPECT_EQ(want, translate_at(raw_room.ending_with(raw), n, buf_room.starting())) << where;
            EXPECT_EQ(want, translate_at(raw_room.starting_with(raw), n, buf_room.ending(n))) << where;
            // The next block, where this one ended in a CR: its first byte
            // is the one the CR takes along.
            if (kind >= 2 && n >= 2) {
                const std::string next = n % 2 ? "x\r\nyz" : "\r\x1a";
                const std::string rest = model_read(raw + next).substr(want.size());
                const std::size_t m = text_translate_block(&guarded_state, raw_room.ending_with(next), next.size(),
                                                           buf_room.starting());
                EXPECT_EQ(rest, std::string(reinterpret_cast<const char *>(buf_room.starting()), m))
                    << where << ", the block after";
            }
        }
    }
}

TEST(TextSource, StaysEndedAfterSub)
{
    std::string raw = "a\x1a" "b";
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    EXPECT_EQ('a', text_getc(&source));
    EXPECT_EQ(TEXT_END, text_getc(&source));
    EXPECT_EQ(TEXT_END, text_getc(&source));
    EXPECT_EQ(0, source.error);
}

TEST(TextSource, ReportsReadErrorOfDescriptor)
{
    // A descriptor open for writing only: every read of it fails.
    std::FILE *f = std::fopen("text_source_read_error.tmp", "wb");
    ASSERT_NE(nullptr, f);
    text_open_fd(&source, fileno(f));
    EXPECT_EQ(TEXT_END, text_getc(&source));
    EXPECT_EQ(EBADF, source.error);
    EXPECT_EQ(TEXT_END, text_getc(&source));
    std::fclose(f);
    std::remove("text_source_read_error.tmp");
}

TEST(TextSource, GetsStopsAfterLineFeedOrAtCapacity)
{
    std::string raw = "ab\r\ncdefg\nh";
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    unsigned char line[8];
    EXPECT_EQ(3u, text_gets(&source, line, 4));
    EXPECT_EQ("ab\n", std::string(reinterpret_cast<char *>(line), 3));
    EXPECT_EQ(4u, text_gets(&source, line, 4));
    EXPECT_EQ("cdef", std::string(reinterpret_cast<char *>(line), 4));
    EXPECT_EQ(2u, text_gets(&source, line, 4));
    EXPECT_EQ(1u, text_gets(&source, line, 4));
    EXPECT_EQ('h', line[0]);
    EXPECT_EQ(0u, text_gets(&source, line, 4));
}

TEST(TextSource, GetsJoinsALineAcrossBlocks)
{
    std::string raw = block_pad + "abc\n";
    text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
    static unsigned char line[TEXT_BLOCK + 8];
    EXPECT_EQ(raw.size(), text_gets(&source, line, sizeof line));
}

// text_getline gives the lines text_gets gives, whether it hands them
// out in place or gathers one that runs past a block.
TEST_P(TextSourceInForms, GetlineGivesWhatGetsGives)
{
    std::mt19937 rng(7);
    static TextSource other;
    unsigned char spare[256], line[256];
    for (int t = 0; t < 20; ++t) {
        std::string raw = random_text(rng, 2 * TEXT_BLOCK + rng() % 1000);
        text_open_mem(&source, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
        text_open_mem(&other, reinterpret_cast<const unsigned char *>(raw.data()), raw.size());
        const std::size_t cap = 1 + rng() % 254;
        for (;;) {
            const unsigned char *got;
            std::size_t n = text_getline(&source, spare, cap, &got);
            ASSERT_EQ(text_gets(&other, line, cap), n) << "text " << t;
            if (n == 0)
                break;
            ASSERT_EQ(std::string(reinterpret_cast<const char *>(line), n),
                      std::string(reinterpret_cast<const char *>(got), n));
        }
    }
}

std::string sent(const std::string &bytes)
{
    text_sink_mem(&sink, sink_area, sizeof sink_area);
    text_write(&sink, reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    EXPECT_EQ(0, text_flush(&sink));
    return std::string(reinterpret_cast<char *>(sink_area), sink.mem_len);
}

TEST(TextSink, WritesLineFeedAsCrLf)
{
    EXPECT_EQ("a\r\nb", sent("a\nb"));
    EXPECT_EQ("\r\n\r\n", sent("\n\n"));
    EXPECT_EQ("\r\r\n", sent("\r\n"));
    EXPECT_EQ(std::string("\0\xff", 2), sent(std::string("\0\xff", 2)));
    EXPECT_EQ("", sent(""));
}

TEST(TextSink, KeepsEveryByteOverManyFlushes)
{
    std::string in, expected;
    for (int i = 0; i < 300000; ++i) {
        char c = static_cast<char>(i % 7 == 0 ? '\n' : 'a' + i % 26);
        in += c;
        if (c == '\n')
            expected += '\r';
        expected += c;
    }
    EXPECT_EQ(expected, sent(in));
    text_sink_mem(&sink, sink_area, sizeof sink_area);
    for (char c : in)
        text_putc(&sink, static_cast<unsigned char>(c));
    EXPECT_EQ(0, text_flush(&sink));
    EXPECT_EQ(expected, std::string(reinterpret_cast<char *>(sink_area), sink.mem_len));
}

// A sink that writes out at a smaller size (a pipe's buffer) keeps every
// byte whichever way they come: a character, a piece, a reservation that
// passes that size.
TEST(TextSink, KeepsEveryByteWhenItWritesOutSooner)
{
    std::string in, expected;
    for (int i = 0; i < 20000; ++i) {
        const char c = static_cast<char>(i % 9 == 0 ? '\n' : 'a' + i % 26);
        in += c;
        expected += c == '\n' ? "\r\n" : std::string(1, c);
    }
    for (std::size_t at : {std::size_t{2}, std::size_t{3}, std::size_t{1000}, std::size_t{4096}}) {
        text_sink_mem(&sink, sink_area, sizeof sink_area);
        sink.flush_at = at;
        std::size_t k = 0;
        for (std::size_t piece = 0; k < in.size(); ++piece) {
            const std::size_t n = std::min<std::size_t>(1 + piece % 700, in.size() - k);
            if (piece % 3 == 0) {
                text_write(&sink, reinterpret_cast<const unsigned char *>(in.data() + k), n);
            } else if (piece % 3 == 1) {
                for (std::size_t j = 0; j < n; ++j)
                    text_putc(&sink, static_cast<unsigned char>(in[k + j]));
            } else {
                unsigned char *q = text_reserve(&sink, 2 * n);
                for (std::size_t j = 0; j < n; ++j)
                    q = text_put(q, static_cast<unsigned char>(in[k + j]));
                text_commit(&sink, q);
            }
            k += n;
        }
        EXPECT_EQ(0, text_flush(&sink));
        EXPECT_EQ(expected, std::string(reinterpret_cast<char *>(sink_area), sink.mem_len)) << "written out at " << at;
    }
}

#if defined(F_GETPIPE_SZ)
// A pipe's buffer is raised to the sink's size where the system allows,
// and never lowered; a file's sink writes out at its full size.
TEST(TextSink, FitsAPipesBuffer)
{
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, 4096), 0);
    text_sink_fd(&sink, fds[1]);
    const int size = fcntl(fds[1], F_GETPIPE_SZ);
    EXPECT_GT(size, 4096) << "the buffer was raised";
    EXPECT_EQ(std::min<std::size_t>(TEXT_SINK_SIZE, static_cast<std::size_t>(size)), sink.flush_at);
    ASSERT_GT(fcntl(fds[1], F_SETPIPE_SZ, static_cast<int>(2 * TEXT_SINK_SIZE)), 0);
    const int larger = fcntl(fds[1], F_GETPIPE_SZ);
    text_sink_fd(&sink, fds[1]);
    EXPECT_EQ(larger, fcntl(fds[1], F_GETPIPE_SZ)) << "never lowered";
    EXPECT_EQ(TEXT_SINK_SIZE, sink.flush_at);
    ASSERT_GT(fcntl(fds[0], F_SETPIPE_SZ, 4096), 0);
    text_open_fd(&source, fds[0]);
    EXPECT_GT(fcntl(fds[0], F_GETPIPE_SZ), 4096) << "a reading end raises it too";
    close(fds[0]);
    close(fds[1]);

    FILE *file = std::tmpfile();
    ASSERT_NE(nullptr, file);
    text_sink_fd(&sink, fileno(file));
    EXPECT_EQ(TEXT_SINK_SIZE, sink.flush_at);
    std::fclose(file);
}
#endif

TEST(TextSink, ReportsAndKeepsTheFirstWriteError)
{
    unsigned char small[4];
    text_sink_mem(&sink, small, sizeof small);
    text_write(&sink, reinterpret_cast<const unsigned char *>("abc\n"), 4);
    EXPECT_EQ(-1, text_flush(&sink));
    EXPECT_NE(0, sink.error);
    text_putc(&sink, 'x');
    EXPECT_EQ(-1, text_flush(&sink));

    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    text_sink_fd(&sink, full);
    text_putc(&sink, 'x');
    EXPECT_EQ(-1, text_flush(&sink));
    EXPECT_EQ(ENOSPC, sink.error);
    close(full);
}

// The sink's last bytes: filled to each level near its end, then two LFs,
// each of which needs two bytes, the CR it gains going first. A write past
// the buffer lands in the sink's own fields and garbles what goes out.
TEST(TextSink, FillsToItsLastByteAndNoFurther)
{
    static_assert(TEXT_SINK_SIZE >= 4, "the levels below lie in the buffer");
    for (std::size_t level = TEXT_SINK_SIZE - 4; level <= TEXT_SINK_SIZE; ++level) {
        const std::string fill(level, 'x');
        const std::string expected = fill + "\r\n\r\n";
        EXPECT_EQ(expected, sent(fill + "\n\n")) << "text_write at " << level;

        text_sink_mem(&sink, sink_area, sizeof sink_area);
        text_write(&sink, reinterpret_cast<const unsigned char *>(fill.data()), fill.size());
        text_putc(&sink, TEXT_LF);
        text_putc(&sink, TEXT_LF);
        EXPECT_EQ(0, text_flush(&sink));
        EXPECT_EQ(expected, std::string(reinterpret_cast<char *>(sink_area), sink.mem_len))
            << "text_putc at " << level;
    }
}

}  // namespace
