#include "byte_masks.h"
#include "forms.h"
#include "textstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Every field but the buffers, which are written before they are read:
// clearing those would touch all their pages on a run that reads little.
void reset_source(TextSource *s, int fd, const unsigned char *mem, std::size_t size)
{
    s->fd = fd;
    s->mem = mem;
    s->mem_left = size;
    s->pos = s->len = 0;
    s->after_cr = s->ended = s->sub_met = false;
    s->error = 0;
    s->block_start = s->lone_crs = s->first_lone_cr = 0;
    s->cr_cr_lfs = s->first_cr_cr_lf = s->cr_pair_at = 0;
    s->cr_pair_open = false;
    s->cr_marks = nullptr;
    s->raw_after_sub = 0;
}

void reset_sink(TextSink *k, int fd, unsigned char *area, std::size_t cap)
{
    k->fd = fd;
    k->mem = area;
    k->mem_cap = cap;
    k->mem_len = k->len = 0;
    k->flush_at = fd < 0 ? TEXT_SINK_SIZE : fit_descriptor(fd, TEXT_SINK_SIZE);
    k->error = 0;
}

}  // namespace

void text_open_fd(TextSource *s, int fd)
{
    reset_source(s, fd, nullptr, 0);
    fit_descriptor(fd, TEXT_SINK_SIZE);  // the writer before us writes as we do
}

void text_open_mem(TextSource *s, const unsigned char *data, std::size_t size) { reset_source(s, -1, data, size); }

void text_sink_fd(TextSink *k, int fd) { reset_sink(k, fd, nullptr, 0); }

void text_sink_mem(TextSink *k, unsigned char *area, std::size_t cap) { reset_sink(k, -1, area, cap); }

namespace {

// Fills raw with the next bytes. Returns their count; 0 at the end or on
// error.
std::size_t read_raw(TextSource *s)
{
    if (s->fd < 0) {
        std::size_t n = std::min(s->mem_left, sizeof s->raw);
        if (n > 0)
            std::memcpy(s->raw, s->mem, n);
        s->mem += n;
        s->mem_left -= n;
        return n;
    }
    for (;;) {
        long long n = raw_read(s->fd, s->raw, sizeof s->raw);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            s->error = errno;
            return 0;
        }
    }
}

}  // namespace

bool text_refill(TextSource *s)
{
    s->block_start += s->len;
    s->pos = s->len = 0;
    while (!s->ended) {
        std::size_t n = read_raw(s);
        if (n == 0) {
            // A CR at the very end, or a CR and a CR: no LF follows.
            if ((s->after_cr || s->cr_pair_open) && s->lone_crs++ == 0)
                s->first_lone_cr = s->after_cr ? s->block_start : s->cr_pair_at;
            s->cr_pair_open = false;
            s->ended = true;
            break;
        }
        s->len = text_translate(s, n);
        if (s->len > 0)
            return true;
    }
    return false;
}

std::size_t text_gets(TextSource *s, unsigned char *line, std::size_t cap)
{
    std::size_t n = 0;
    while (n < cap) {
        const unsigned char *p;
        std::size_t avail = text_peek(s, &p);
        if (avail == 0)
            break;
        std::size_t want = std::min(avail, cap - n);
        const void *lf = std::memchr(p, TEXT_LF, want);
        std::size_t take = lf ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - p) + 1 : want;
        std::memcpy(line + n, p, take);
        n += take;
        text_skip(s, take);
        if (lf)
            break;
    }
    return n;
}

namespace {

// The first LF in p[0..n), or nullptr: by the C library.
const unsigned char *line_feed_by_memchr(const unsigned char *p, std::size_t n)
{
    return static_cast<const unsigned char *>(std::memchr(p, TEXT_LF, n));
}

#if defined(__SSE2__)
// The same, the first 128 bytes looked at all at once (p lies in a
// source's buffer, TEXT_SLACK bytes of it may be read), so a typical line
// costs no loop whose end depends on its length.
const unsigned char *line_feed_by_window(const unsigned char *p, std::size_t n)
{
    static_assert(TEXT_SLACK >= 128, "a window fits the slack");
    Mask64 half[2] = {Sse2Bytes64::load(p).equal(TEXT_LF), Sse2Bytes64::load(p + 64).equal(TEXT_LF)};
    if (n < 64) {
        half[0] &= (1ull << n) - 1;
        half[1] = 0;
    } else if (n < 128) {
        half[1] &= (1ull << (n - 64)) - 1;
    }
    if (half[0])
        return p + __builtin_ctzll(half[0]);
    if (half[1])
        return p + 64 + __builtin_ctzll(half[1]);
    if (n <= 128)
        return nullptr;
    return line_feed_by_memchr(p + 128, n - 128);
}
#endif

using FindLineFeed = const unsigned char *(*)(const unsigned char *, std::size_t);
constexpr FindLineFeed LINE_FEED_FINDERS[FORM_COUNT] = {
    line_feed_by_memchr,
#if defined(__SSE2__)
    line_feed_by_window,
#else
    nullptr,
#endif
    nullptr,
    nullptr,
};
Routine line_feeds{"a line's LF", forms_of(LINE_FEED_FINDERS), FORM_PORTABLE, nullptr};
[[maybe_unused]] const int line_feeds_added = add_routine(&line_feeds);

const unsigned char *find_line_feed(const unsigned char *p, std::size_t n)
{
    return LINE_FEED_FINDERS[line_feeds.form](p, n);
}

}  // namespace

std::size_t text_getline(TextSource *s, unsigned char *spare, std::size_t cap, const unsigned char **line)
{
    const unsigned char *p;
    std::size_t avail = text_peek(s, &p);
    if (avail == 0)
        return 0;
    std::size_t want = std::min(avail, cap);
    const unsigned char *lf = find_line_feed(p, want);
    if (lf || avail >= cap) {
        std::size_t n = lf ? static_cast<std::size_t>(lf - p) + 1 : want;
        text_skip(s, n);
        *line = p;
        return n;
    }
    *line = spare;
    return text_gets(s, spare, cap);
}

namespace {

int write_raw(TextSink *k, const unsigned char *p, std::size_t n)
{
    if (k->fd < 0) {
        if (n > k->mem_cap - k->mem_len)
            return ENOSPC;
        std::memcpy(k->mem + k->mem_len, p, n);
        k->mem_len += n;
        return 0;
    }
    while (n > 0) {
        long long w = raw_write(k->fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

}  // namespace

int text_flush(TextSink *k)
{
    // After the first failure nothing more is written: the caller reports
    // that one error and stops.
    if (k->error == 0 && k->len > 0)
        k->error = write_raw(k, k->buf, k->len);
    k->len = 0;
    return k->error ? -1 : 0;
}

void text_write(TextSink *k, const unsigned char *p, std::size_t n)
{
    while (n > 0) {
        std::size_t room = k->len < k->flush_at ? k->flush_at - k->len : 0;
        if (room < TEXT_PUT_MAX) {
            text_flush(k);
            continue;
        }
        std::size_t m = std::min(n, room - (TEXT_PUT_MAX - 1));  // keep room for an added CR
        const void *lf = std::memchr(p, TEXT_LF, m);
        std::size_t seg = lf ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - p) : m;
        std::memcpy(k->buf + k->len, p, seg);
        k->len += seg;
        p += seg;
        n -= seg;
        if (lf) {
            k->len = static_cast<std::size_t>(text_put(k->buf + k->len, TEXT_LF) - k->buf);
            ++p;
            --n;
        }
    }
}

void report_error_text(const char *program, const char *what, const char *text, const char *after,
                       const char *list, const char *end)
{
    // One line, whatever the text: a control byte in it (a line feed in a
    // name) is written as '?', and a text too long for its room is cut
    // before a character and ends in "...", so that the line feed stays.
    // What follows the text (after, list, end: ours) has room of its own.
    constexpr std::size_t TEXT_ROOM = 255, FOLLOWING_ROOM = 1024;
    char line[TEXT_ROOM + FOLLOWING_ROOM + 1];
    std::size_t n = 0;
    const std::size_t room = TEXT_ROOM;
    auto append = [&line, &n](const char *p, std::size_t len) {
        for (std::size_t i = 0; i < len; ++i) {
            const unsigned char c = static_cast<unsigned char>(p[i]);
            line[n++] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
        }
    };
    const char *parts[] = {program, ": ", what, ": "};
    for (const char *part : parts)
        append(part, std::min(std::strlen(part), room - 3 - n));
    std::size_t len = std::strlen(text);
    if (len > room - n) {
        len = room - n - 3;
        while (len > 0 && (static_cast<unsigned char>(text[len]) & 0xC0) == 0x80)
            --len;  // not inside a UTF-8 character
        append(text, len);
        append("...", 3);
    } else {
        append(text, len);
    }
    for (const char *part : {after, list, end})
        if (part)
            append(part, std::min(std::strlen(part), sizeof line - 1 - n));
    line[n++] = '\n';
    long long ignored = raw_write(2, line, n);
    (void)ignored;  // nowhere left to report a failing error stream
}

void report_error(const char *program, const char *what, int error)
{
    report_error_text(program, what, std::strerror(error));
}

int finish_streams(const char *program, const TextSource *in, TextSink *out)
{
    int status = text_flush(out);
    if (in && in->error) {
        report_error(program, "standard input", in->error);
        status = -1;
    }
    if (out->error)
        report_error(program, "standard output", out->error);
    return status;
}
