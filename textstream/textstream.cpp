#include "textstream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

void text_open_fd(TextSource *s, int fd)
{
    *s = TextSource{};
    s->fd = fd;
}

void text_open_mem(TextSource *s, const unsigned char *data, std::size_t size)
{
    *s = TextSource{};
    s->fd = -1;
    s->mem = data;
    s->mem_left = size;
}

void text_sink_fd(TextSink *k, int fd)
{
    *k = TextSink{};
    k->fd = fd;
}

void text_sink_mem(TextSink *k, unsigned char *area, std::size_t cap)
{
    *k = TextSink{};
    k->fd = -1;
    k->mem = area;
    k->mem_cap = cap;
}

namespace {

// Fills buf with raw bytes. Returns their count; 0 at the end or on error.
std::size_t read_raw(TextSource *s)
{
    if (s->fd < 0) {
        std::size_t n = std::min(s->mem_left, sizeof s->buf);
        if (n > 0)
            std::memcpy(s->buf, s->mem, n);
        s->mem += n;
        s->mem_left -= n;
        return n;
    }
    for (;;) {
        ssize_t n = read(s->fd, s->buf, sizeof s->buf);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR) {
            s->error = errno;
            return 0;
        }
    }
}

unsigned char *find_byte(unsigned char *from, std::size_t n, unsigned char c)
{
    return static_cast<unsigned char *>(std::memchr(from, c, n));
}

// Translates buf[0..n) in place and returns the translated length.
// A CR is dropped and the byte after it copied unexamined, even when that
// byte lies in the next block (after_cr carries over). A 0x1A that is not
// taken that way ends the stream.
std::size_t translate(TextSource *s, std::size_t n)
{
    unsigned char *b = s->buf;
    std::size_t r = 0, w = 0;
    if (s->after_cr) {
        s->after_cr = false;
        w = r = 1;
    }
    unsigned char *sub = r < n ? find_byte(b + r, n - r, TEXT_SUB) : nullptr;
    while (r < n) {
        unsigned char *cr = find_byte(b + r, n - r, TEXT_CR);
        std::size_t stop = n;
        if (cr)
            stop = static_cast<std::size_t>(cr - b);
        if (sub && static_cast<std::size_t>(sub - b) < stop)
            stop = static_cast<std::size_t>(sub - b);
        if (w != r)
            std::memmove(b + w, b + r, stop - r);
        w += stop - r;
        r = stop;
        if (r == n)
            break;
        if (b[r] == TEXT_SUB) {
            s->ended = true;
            break;
        }
        if (++r == n) {
            s->after_cr = true;
            break;
        }
        if (b + r == sub)
            sub = r + 1 < n ? find_byte(b + r + 1, n - r - 1, TEXT_SUB) : nullptr;
        b[w++] = b[r++];
    }
    return w;
}

}  // namespace

bool text_refill(TextSource *s)
{
    s->pos = s->len = 0;
    while (!s->ended) {
        std::size_t n = read_raw(s);
        if (n == 0) {
            s->ended = true;
            break;
        }
        s->len = translate(s, n);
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
        ssize_t w = write(k->fd, p, n);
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
        std::size_t room = sizeof k->buf - k->len;
        if (room < 2) {
            text_flush(k);
            continue;
        }
        std::size_t m = std::min(n, room - 1);  // keep a byte for an added CR
        const void *lf = std::memchr(p, TEXT_LF, m);
        std::size_t seg = lf ? static_cast<std::size_t>(static_cast<const unsigned char *>(lf) - p) : m;
        std::memcpy(k->buf + k->len, p, seg);
        k->len += seg;
        p += seg;
        n -= seg;
        if (lf) {
            k->buf[k->len++] = TEXT_CR;
            k->buf[k->len++] = TEXT_LF;
            ++p;
            --n;
        }
    }
}

void report_error(const char *program, const char *what, int error)
{
    char line[256];
    int n = std::snprintf(line, sizeof line, "%s: %s: %s\n", program, what, std::strerror(error));
    if (n > 0) {
        std::size_t len = std::min(static_cast<std::size_t>(n), sizeof line - 1);
        ssize_t ignored = write(STDERR_FILENO, line, len);
        (void)ignored;  // nowhere left to report a failing error stream
    }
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
