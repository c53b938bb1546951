// Text streams in the DOS convention, on POSIX file descriptors.
//
// Reading: a CR (0x0D) is dropped and the byte after it is delivered in its
// place without being looked at again; a 0x1A ends the stream for good; every
// other byte passes unchanged. Writing: every LF goes out as CR LF.
// The end of a stream is its state after a read, never a byte value, so
// 0xFF is ordinary data. The descriptors themselves are read and written as
// raw bytes: all translation happens here, the same on every platform.
//
// A stream reads from or writes to either a descriptor or a memory region
// (the latter for fuzzing and tests). Nothing here allocates.
#ifndef TEXTSTREAM_TEXTSTREAM_H
#define TEXTSTREAM_TEXTSTREAM_H

#include <cstddef>

// Writes are the larger: writing to a file costs the kernel more per call
// than reading does.
constexpr std::size_t TEXT_BLOCK = 128 * 1024;      // bytes per read
constexpr std::size_t TEXT_CR_MARKS = TEXT_BLOCK / 8;  // a bit per byte of a block
constexpr std::size_t TEXT_SINK_SIZE = 512 * 1024;  // bytes per write, at most
constexpr std::size_t TEXT_SLACK = 256;            // room after a block
constexpr int TEXT_END = -1;
constexpr unsigned char TEXT_CR = 0x0D;
constexpr unsigned char TEXT_LF = 0x0A;
constexpr unsigned char TEXT_SUB = 0x1A;  // ends a text stream

// The programs' exit statuses; a shell sees the -1 as 255.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = -1;

// The white space of table files and the bytes that end any sequence.
inline bool is_white(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

struct TextSource {
    int fd;                      // -1: read from mem instead
    const unsigned char *mem;    // memory source, consumed from the front
    std::size_t mem_left;
    unsigned char raw[TEXT_BLOCK];      // bytes as read
    unsigned char buf[TEXT_BLOCK + TEXT_SLACK]; // translated; wide stores and reads may pass the end
    std::size_t pos, len;        // translated bytes not yet taken: buf[pos..len)
    bool after_cr;               // the previous raw byte was a dropping CR
    bool ended;                  // end of data, 0x1A or a read error was met
    int error;                   // errno of a failed read, 0 if none
    // What the reading saw, for a checker: none of it changes a byte.
    unsigned long long block_start;    // bytes delivered before buf[0]
    unsigned long long lone_crs;       // CRs dropped with no LF after them (classic Mac line ends),
                                       // nor a CR and an LF
    unsigned long long first_lone_cr;  // where the first stood: the offset of the byte taken in its place
    unsigned long long cr_cr_lfs;      // CR CR LF line ends: one CR dropped, one kept as data
    unsigned long long first_cr_cr_lf; // where the first stood, as first_lone_cr
    bool cr_pair_open;                 // a block ended in a dropped CR and the CR after it
    unsigned long long cr_pair_at;     // where they stood
    unsigned char *cr_marks;           // nullptr, or TEXT_CR_MARKS bytes: bit w set where a CR was
                                       // dropped before buf[w] of the current block (for a checker's
                                       // columns in bytes of the file; set after opening)
    bool sub_met;                      // a 0x1A ended the stream
    std::size_t raw_after_sub;         // bytes of the raw block after that 0x1A
};

struct TextSink {
    int fd;                      // -1: write to mem instead
    unsigned char *mem;          // memory sink and its capacity
    std::size_t mem_cap, mem_len;
    unsigned char buf[TEXT_SINK_SIZE];
    std::size_t len;
    std::size_t flush_at;        // written out once it holds this much: what the descriptor takes at once
    int error;                   // errno of the first failed write, 0 if none
};

void text_open_fd(TextSource *s, int fd);
void text_open_mem(TextSource *s, const unsigned char *data, std::size_t size);
void text_sink_fd(TextSink *k, int fd);
void text_sink_mem(TextSink *k, unsigned char *area, std::size_t cap);

// Translates the next raw block. Returns false once the stream has ended.
bool text_refill(TextSource *s);

// Applies reading's rules to s->raw[0, n) into s->buf; returns the bytes
// put there. In one of three forms that give the same bytes (portable,
// SSE2, AVX2: the routine "CR removal" of translate.cpp).
std::size_t text_translate(TextSource *s, std::size_t n);

// The same on raw[0, n) into buf, with s's state: what text_translate
// does, on buffers a test may place where a read or write past them
// faults. Reads only raw[0, n); writes buf[0, n) at most.
std::size_t text_translate_block(TextSource *s, const unsigned char *raw, std::size_t n, unsigned char *buf);

// The next byte, or TEXT_END.
inline int text_getc(TextSource *s)
{
    if (s->pos == s->len && !text_refill(s))
        return TEXT_END;
    return s->buf[s->pos++];
}

// Makes translated bytes available: sets *p to them and returns how many,
// 0 at the end. The caller consumes them with text_skip.
inline std::size_t text_peek(TextSource *s, const unsigned char **p)
{
    if (s->pos == s->len && !text_refill(s))
        return 0;
    *p = s->buf + s->pos;
    return s->len - s->pos;
}

inline void text_skip(TextSource *s, std::size_t n) { s->pos += n; }

// Reads up to and including an LF, or cap bytes, or to the end of the
// stream, into line (no terminator added). Returns the count, 0 at the end.
std::size_t text_gets(TextSource *s, unsigned char *line, std::size_t cap);

// The same line without copying where it lies whole in the stream's
// buffer: *line points there, valid until the next read, and TEXT_SLACK
// bytes from its start may be read, past its end too. A line that runs
// past the buffer is gathered in spare (cap bytes) by text_gets.
std::size_t text_getline(TextSource *s, unsigned char *spare, std::size_t cap, const unsigned char **line);

// Writes the buffer out. Returns 0, or -1 once any write has failed.
int text_flush(TextSink *k);

// Writes n bytes, each LF as CR LF.
void text_write(TextSink *k, const unsigned char *p, std::size_t n);

// The output rule, in its one place: byte c as it goes out, an LF as CR
// LF, stored at q; returns the end of what was stored (at most
// TEXT_PUT_MAX bytes).
constexpr std::size_t TEXT_PUT_MAX = 2;
inline unsigned char *text_put(unsigned char *q, unsigned char c)
{
    if (c == TEXT_LF)
        *q++ = TEXT_CR;
    *q++ = c;
    return q;
}

inline void text_putc(TextSink *k, unsigned char c)
{
    if (k->len > k->flush_at - TEXT_PUT_MAX)
        text_flush(k);
    k->len = static_cast<std::size_t>(text_put(k->buf + k->len, c) - k->buf);
}

// The value of the first environment entry whose name equals name with
// ASCII letters compared without case, or nullptr if none does.
const char *find_env_value(char *const *envp, const char *name);

// Where text goes on after prefix, ASCII letters compared without case,
// or nullptr if it does not begin with it.
const char *after_ascii_prefix(const char *text, const char *prefix);

// A failure of the program's own reasoning (a capacity it was sure of is
// exceeded): reports it on standard error and ends the program at once
// with EXIT_FAILED, before anything wrong can be written.
[[noreturn]] void internal_error(const char *program, const char *what);

// Direct writing, for a caller that applies the output rule itself (by
// text_put): room for n bytes at the returned position, then text_commit
// with the end of what was put there. A reservation that is not committed
// is simply dropped. n beyond the buffer's size is an internal error.
inline unsigned char *text_reserve(TextSink *k, std::size_t n)
{
    if (n > sizeof k->buf)
        internal_error("text stream", "a reservation larger than the output buffer");
    if (sizeof k->buf - k->len < n || k->len >= k->flush_at)
        text_flush(k);
    return k->buf + k->len;
}

inline void text_commit(TextSink *k, const unsigned char *end)
{
    k->len = static_cast<std::size_t>(end - k->buf);
}

// --- The descriptors underneath (platform.cpp) ---

// read and write on a descriptor, as raw bytes: a count, or -1 and errno.
long long raw_read(int fd, void *buf, std::size_t n);
long long raw_write(int fd, const void *buf, std::size_t n);

// Makes standard input, output and error carry raw bytes, before the
// program uses them: on Windows they start in text mode. Holds them open
// too (hold_std_descriptors).
void use_raw_std_streams();

// Standard input, output or error that the program was started without
// would be the number the next file opened gets: a result written to
// standard output would go into that file, and a read of standard input
// would read it. Each one closed is held by /dev/null opened the other
// way, so that its reads or writes still fail with EBADF, as they would
// closed. Called first thing by every command.
void hold_std_descriptors();

// Opens a file for reading as raw bytes, without waiting for a FIFO's
// writer. A directory is no file (errno EISDIR). Returns a descriptor, or
// -1.
int open_raw_file(const char *name);

// The bytes a write to fd should carry at most, up to want: want, but
// for a pipe the pipe's buffer, first raised towards want where the system
// allows (never lowered). Called for a reading end too, which raises the
// buffer the writer before fills.
std::size_t fit_descriptor(int fd, std::size_t want);

// The same, but as cat opens a file: a FIFO waits for its writer.
int open_raw_file_waiting(const char *name);
void close_raw_file(int fd);

// Writes "<program>: <what>: <error text>" and a line feed to standard
// error, unbuffered and untranslated: the system's text for errno error,
// or text itself (one line, cut to its room), then after, list and end
// where given.
void report_error(const char *program, const char *what, int error);
void report_error_text(const char *program, const char *what, const char *text, const char *after = nullptr,
                       const char *list = nullptr, const char *end = nullptr);

// Ends a run: writes out what out holds, then reports a read error of in
// (may be null) and a write error of out. Returns 0, or -1 if either failed.
int finish_streams(const char *program, const TextSource *in, TextSink *out);

#endif
