// One input made right UTF-8. The guesser reads it through and says what
// it is; what it is decides what is written:
// - ASCII or UTF-8: the bytes as they are;
// - a code page it is sure of: the page's shipped table, through
//   seqconv's kernels, between the bytes of line ends, which stay as they
//   are (CR LF, LF or CR alone); a 0x1A and all after it (a SAUCE record)
//   pass unchanged;
// - UTF-16: decoded, a byte-order mark kept as UTF-8's;
// - UTF-8 lines beside lines of a page (mixed), and any file in a page
//   that --from names: the UTF-8 lines kept, the others through the page;
// - mojibake (UTF-8 read as a page and saved again, times over): each
//   line read back through the page and decoded again as often, the
//   exact inverse of the damage; a line that does not come back as UTF-8
//   kept as it was, and counted;
// - unsure, binary, bytes the page has no character for, UTF-8 with stray
//   bytes: nothing written, the reason given.
// Every input is read again from its start for each pass: one to check
// that all of it can be converted (so that nothing is written for an
// input that cannot), one to convert. Input that cannot be read twice is
// kept in a spool first. Nothing is held but a block at a time, and a
// line where lines are told apart.
#include "seqconv_convert.h"

#include "charset_classes.h"
#include "files.h"
#include "output_file.h"
#include "seqconv.h"
#include "seqconv_guess.h"
#include "textstream.h"
#include "utf8.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How the bytes are made UTF-8.
constexpr int KEEP = 0;      // as they are
constexpr int PAGE = 1;      // every byte through the page
constexpr int LINES = 2;     // a line not UTF-8 through the page, the others as they are
constexpr int UTF16LE = 3;
constexpr int UTF16BE = 4;
constexpr int UNDAMAGE = 5;  // mojibake: a line read back through the page and decoded again, times over
constexpr int TO_PAGE = 6;   // --to: UTF-8 through the table to the page

constexpr std::size_t LINE_MAX_BYTES = 1 << 20;  // a line of LINES held whole, at most

// A block as read, and after it the bytes the kernels may read past a
// piece of it (PIECE_READ_SLACK), which a read never fills.
struct ReadBlock {
    unsigned char bytes[TEXT_BLOCK];
    unsigned char read_past[PIECE_READ_SLACK];
};
ReadBlock block;
unsigned char line[LINE_MAX_BYTES + PIECE_READ_SLACK];  // (and those bytes past a piece of a line)
unsigned char converted[piece_room(TEXT_BLOCK)];  // a block's piece through the table
unsigned char undamaged[LINE_MAX_BYTES];
unsigned char back_byte[0x10000];  // of the page: each character's byte, 0 for none (ASCII is its own)
int damage_times;                  // of the mojibake put right
unsigned long long lines_kept;     // lines of it that did not come back as UTF-8
bool undefined[256];  // of the page: bytes it has no character for
bool any_undefined;   // one or more

// --- The output ----------------------------------------------------------

OutputFile output_file;

// Line ends as counted: CR LF, LF alone, CR alone.
struct LineEnds {
    unsigned long long crlf, lf, cr;
    bool after_cr;
};

void count_line_ends(LineEnds *e, const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\n')
            ++(e->after_cr ? e->crlf : e->lf);
        else if (e->after_cr)
            ++e->cr;
        e->after_cr = p[i] == '\r';
    }
}

const char *line_ends_of(const LineEnds *e)
{
    const unsigned long long cr = e->cr + e->after_cr;
    const int kinds = (e->crlf > 0) + (e->lf > 0) + (cr > 0);
    return kinds > 1 ? "mixed" : e->crlf ? "crlf" : e->lf ? "lf" : cr ? "cr" : "none";
}

constexpr unsigned char BOM[] = {0xEF, 0xBB, 0xBF};

struct Sink {
    int fd;           // standard output, or the writer's file
    bool to_file;     // through output_file
    bool in_place;    // output_file is the input, written where it stands (read from a copy)
    bool discard;     // a dry run
    int error;        // errno of the first failed write
    unsigned char buf[1 << 16];
    std::size_t len;
    // The result as made (in) and as it goes out (out), after the line
    // ends and the byte-order mark the job asks for.
    int line_ends, bom;
    LineEnds in, out;
    unsigned long long bytes;
    bool pending_cr;          // a CR whose line end is not yet told (CR LF or CR alone)
    bool tail;                // a 0x1A has gone out: all after it passes as it is
    unsigned char head[3];    // the first bytes, until a byte-order mark is told
    std::size_t head_len;
    bool head_done;
    bool changed;             // a line end or a byte-order mark rewritten
    bool count_ends;          // line ends counted, for a report
};
Sink sink;

bool flush_sink()
{
    std::size_t done = 0;
    while (done < sink.len && sink.error == 0) {
        if (sink.to_file) {
            if (write_output(&output_file, reinterpret_cast<const char *>(sink.buf + done), sink.len - done) !=
                OUTPUT_OK)
                sink.error = output_file.error;
            done = sink.len;
            continue;
        }
        const long long put = raw_write(sink.fd, sink.buf + done, sink.len - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            sink.error = put < 0 ? errno : EIO;
        else
            done += static_cast<std::size_t>(put);
    }
    sink.len = 0;
    return sink.error == 0;
}

void emit(const unsigned char *p, std::size_t n)
{
    if (sink.count_ends)
        count_line_ends(&sink.out, p, n);
    sink.bytes += n;
    if (sink.discard)
        return;
    while (n > 0 && sink.error == 0) {
        if (sink.len == sizeof sink.buf)
            flush_sink();
        const std::size_t take = std::min(n, sizeof sink.buf - sink.len);
        std::memcpy(sink.buf + sink.len, p, take);
        sink.len += take, p += take, n -= take;
    }
}

void emit_line_end()
{
    static const unsigned char LF[] = {'\n'}, CRLF[] = {'\r', '\n'};
    sink.line_ends == LINE_ENDS_LF ? emit(LF, 1) : emit(CRLF, 2);
}

// Line ends as the job asks, up to a 0x1A.
void emit_ends(const unsigned char *p, std::size_t n)
{
    if (sink.line_ends == LINE_ENDS_KEEP) {
        emit(p, n);
        return;
    }
    const bool to_lf = sink.line_ends == LINE_ENDS_LF;
    std::size_t from = 0;
    for (std::size_t i = 0; i < n && !sink.tail; ++i) {
        const unsigned char c = p[i];
        if (c != '\r' && c != '\n' && !sink.pending_cr) {
            if (c == 0x1A)
                sink.tail = true;
            continue;
        }
        emit(p + from, i - from);
        from = i + 1;
        if (sink.pending_cr) {
            sink.pending_cr = false;
            sink.changed = sink.changed || to_lf || c != '\n';  // CR LF as LF, or a CR alone
            emit_line_end();
            if (c == '\n')
                continue;
        }
        if (c == '\r') {
            sink.pending_cr = true;
        } else if (c == '\n') {
            sink.changed = sink.changed || !to_lf;  // an LF alone as CR LF
            emit_line_end();
        } else {
            from = i;  // the byte after a CR alone: as it is
            sink.tail = c == 0x1A;
        }
    }
    emit(p + from, n - from);
}

void pass_head()
{
    const bool has_bom = sink.head_len == 3 && std::memcmp(sink.head, BOM, 3) == 0;
    sink.head_done = true;
    if (has_bom && sink.bom == BOM_DROP) {
        sink.changed = true;
        return;
    }
    if (!has_bom && sink.bom == BOM_ADD) {
        sink.changed = true;
        emit(BOM, 3);
    }
    emit_ends(sink.head, sink.head_len);
}

void put(const unsigned char *p, std::size_t n)
{
    if (sink.count_ends)
        count_line_ends(&sink.in, p, n);
    while (!sink.head_done && n > 0) {
        sink.head[sink.head_len++] = *p++, --n;
        if (sink.head_len == 3)
            pass_head();
    }
    if (n > 0)
        emit_ends(p, n);
}

// The result's end: a byte-order mark still untold, a last CR alone.
void end_put()
{
    if (!sink.head_done)
        pass_head();
    if (sink.pending_cr) {
        sink.pending_cr = false;
        sink.changed = true;  // a CR alone, as LF or as CR LF
        emit_line_end();
    }
}

void put_code_point(unsigned cp)
{
    unsigned char u[4];
    put(u, static_cast<std::size_t>(utf8_encode(cp, u)));
}

// --- Reading ---------------------------------------------------------------

long long read_block(int fd)
{
    long long got;
    do
        got = raw_read(fd, block.bytes, sizeof block.bytes);
    while (got < 0 && errno == EINTR);
    return got;
}

// Where a position stands, for the messages: line and column (in bytes),
// from 1.
struct Position {
    unsigned long long line, column;
};

void advance(Position *at, unsigned char b)
{
    if (b == '\n')
        ++at->line, at->column = 1;
    else
        ++at->column;
}

bool valid_utf8(const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        const int length = utf8_length(p + i, n - i);
        if (length == 0)
            return false;
        i += static_cast<std::size_t>(length);
    }
    return true;
}

// --- The passes --------------------------------------------------------------

// --to: the characters of UTF-8 input the page has no byte for, the first
// MISSING_SHOWN of them kept, each with its count and first place.
struct Missing {
    unsigned long long characters;  // in all
    int distinct;                   // distinct characters, up to the first MISSING_SHOWN
    MissingCharacter kept[MISSING_SHOWN];
};
Missing missing;

// What a pass over the input found that rules out writing it.
struct Check {
    unsigned long long undefined;  // bytes the page has no character for
    Position first;                // the first of them, or of the fault below
    bool long_line;                // a line of LINES longer than LINE_MAX_BYTES
    bool broken_utf16;             // an unpaired surrogate, or an odd last byte
    int error;                     // errno of a failed read
};

// Takes out of q the CR the kernels put before each LF they write (a
// page's table makes no CR: the byte before an LF is always theirs).
// Returns the bytes left.
std::size_t without_added_crs(unsigned char *q, std::size_t n)
{
    unsigned char *w = q;
    const unsigned char *r = q, *end = q + n;
    for (const unsigned char *lf;
         (lf = static_cast<const unsigned char *>(std::memchr(r, '\n', static_cast<std::size_t>(end - r))));
         r = lf + 1) {
        const std::size_t before = static_cast<std::size_t>(lf - 1 - r);
        std::memmove(w, r, before);
        w += before;
        *w++ = '\n';
    }
    std::memmove(w, r, static_cast<std::size_t>(end - r));
    return static_cast<std::size_t>(w - q) + static_cast<std::size_t>(end - r);
}

// A page's bytes through the table, a block at a time: the kernels write
// each LF as CR LF, as the text stream has it, and that CR is taken out
// again, so that every line end stays as it was (a CR of the text they
// pass as it is). A 0x1A and all after it as they are. *sub says the 0x1A
// was met.
void page_bytes(const unsigned char *p, std::size_t n, bool *sub)
{
    if (*sub) {
        put(p, n);
        return;
    }
    const unsigned char *at_sub = static_cast<const unsigned char *>(std::memchr(p, 0x1A, n));
    const std::size_t text = at_sub ? static_cast<std::size_t>(at_sub - p) : n;
    for (std::size_t i = 0; i < text;) {
        // (A piece of at most a block: the room converted has.)
        const std::size_t piece = std::min(text - i, TEXT_BLOCK);
        put(converted, without_added_crs(converted, convert_piece(p + i, piece, converted)));
        i += piece;
    }
    if (at_sub) {
        *sub = true;
        put(at_sub, n - text);
    }
}

// Where the UTF-8 character holding p[end] begins: a piece through the
// table ends there, not inside a character.
std::size_t character_start(const unsigned char *p, std::size_t end, std::size_t from)
{
    while (end > from && (p[end] & 0xC0) == 0x80)
        --end;
    return end;
}

// --to: UTF-8 (valid: the guesser found it so) through the table, a
// byte-order mark at its start left out, LFs as they are. Unless last,
// a character cut by the end waits for the next bytes. Returns the bytes
// taken.
std::size_t to_page_bytes(const unsigned char *p, std::size_t n, bool last, unsigned long long *offset)
{
    std::size_t i = 0;
    if (*offset == 0 && n >= 3 && std::memcmp(p, BOM, 3) == 0)
        i = 3;
    const std::size_t whole = last || n == 0 ? n : character_start(p, n - 1, i) + (p[n - 1] < 0x80 ? 1 : 0);
    n = std::max(whole, i);
    *offset += n;
    while (i < n) {
        const std::size_t room = std::min(n - i, TEXT_BLOCK);
        const unsigned char *lf = static_cast<const unsigned char *>(std::memchr(p + i, '\n', room));
        const std::size_t end = lf ? static_cast<std::size_t>(lf - p) : i + room == n ? n : character_start(p, i + room, i);
        if (end > i)
            put(converted, convert_piece(p + i, end - i, converted));
        if (lf)
            put(lf, 1);
        i = end + (lf ? 1 : 0);
    }
    return n;
}

void note_missing(unsigned cp, const Position &at)
{
    ++missing.characters;
    for (int k = 0; k < missing.distinct; ++k) {
        if (missing.kept[k].code_point == cp) {
            ++missing.kept[k].times;
            return;
        }
    }
    if (missing.distinct < MISSING_SHOWN)
        missing.kept[missing.distinct++] = MissingCharacter{cp, 1, at.line, at.column};
}

// --to's look first: each character the page has no byte for, where it
// stands (line, and column in characters). A character cut by the block's
// end is taken whole with the next block.
std::size_t check_to_page(const unsigned char *p, std::size_t n, bool last, Position *at, unsigned long long *offset)
{
    std::size_t i = *offset == 0 && n >= 3 && std::memcmp(p, BOM, 3) == 0 ? 3 : 0;
    while (i < n) {
        const int k = utf8_length(p + i, n - i);
        if (k == 0 && !last && n - i < 4)
            break;  // cut by the block's end
        const unsigned cp = k > 0 ? utf8_code_point(p + i, k) : 0xFFFD;
        if (cp >= 0x80 && (cp >= 0x10000 || back_byte[cp] == 0))
            note_missing(cp, *at);
        if (cp == '\n')
            ++at->line, at->column = 1;
        else
            ++at->column;
        i += static_cast<std::size_t>(k > 0 ? k : 1);
    }
    *offset += i;
    return i;
}

void check_page_bytes(const unsigned char *p, std::size_t n, Check *c, Position *at, bool *sub)
{
    for (std::size_t i = 0; i < n && !*sub; ++i) {
        if (p[i] == 0x1A) {
            *sub = true;
            break;
        }
        if (undefined[p[i]] && c->undefined++ == 0)
            c->first = *at;
        advance(at, p[i]);
    }
}

// A line of mojibake read back through the page, its bytes decoded as
// UTF-8 again, damage_times over: the text before the damage, or the
// line as it is where a round does not give UTF-8 back.
void undamaged_line(const unsigned char *p, std::size_t n)
{
    const unsigned char *from = p;
    std::size_t length = n;
    for (int round = 0; round < damage_times; ++round) {
        std::size_t made = 0;
        for (std::size_t i = 0; i < length;) {
            const int k = utf8_length(from + i, length - i);
            const unsigned cp = k > 0 ? utf8_code_point(from + i, k) : 0x10000;
            const unsigned char b = cp < 0x80 ? static_cast<unsigned char>(cp) : cp < 0x10000 ? back_byte[cp] : 0;
            if (k == 0 || (b == 0 && cp != 0)) {
                ++lines_kept;
                put(p, n);
                return;
            }
            undamaged[made++] = b;  // in place: a character takes one byte or more
            i += static_cast<std::size_t>(k);
        }
        if (!valid_utf8(undamaged, made)) {
            ++lines_kept;
            put(p, n);
            return;
        }
        from = undamaged, length = made;
    }
    put(from, length);
}

// A line of LINES: as it is where it is UTF-8 (up to a 0x1A, after
// which all passes as it is), else through the page.
void line_out(const unsigned char *p, std::size_t n, bool *sub)
{
    const unsigned char *at_sub = static_cast<const unsigned char *>(std::memchr(p, 0x1A, n));
    const std::size_t text = at_sub ? static_cast<std::size_t>(at_sub - p) : n;
    if (!valid_utf8(p, text)) {
        page_bytes(p, n, sub);
        return;
    }
    put(p, n);
    *sub = at_sub != nullptr;
}

void check_line(const unsigned char *p, std::size_t n, Check *c, Position *at, bool *sub)
{
    const unsigned char *at_sub = static_cast<const unsigned char *>(std::memchr(p, 0x1A, n));
    const std::size_t text = at_sub ? static_cast<std::size_t>(at_sub - p) : n;
    if (!valid_utf8(p, text)) {
        check_page_bytes(p, n, c, at, sub);
        return;
    }
    for (std::size_t i = 0; i < text; ++i)
        advance(at, p[i]);
    *sub = at_sub != nullptr;
}

struct Utf16 {
    bool big_endian;
    int carry;           // a byte of a unit begun, or -1
    unsigned high;       // a high surrogate waiting for its pair, or 0
    unsigned long long units;
};

// UTF-16 units to UTF-8 (writing where out is set, else only checking).
void utf16_bytes(Utf16 *u, const unsigned char *p, std::size_t n, bool out, Check *c)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (u->carry < 0) {
            u->carry = p[i];
            continue;
        }
        const unsigned a = static_cast<unsigned>(u->carry), b = p[i];
        const unsigned unit = u->big_endian ? a << 8 | b : b << 8 | a;
        u->carry = -1;
        const unsigned long long at = u->units++;
        if (u->high != 0) {
            const unsigned high = u->high;
            u->high = 0;
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (out)
                    put_code_point(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                continue;
            }
            if (!c->broken_utf16)
                c->broken_utf16 = true, c->first = Position{0, 2 * at - 1};
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            u->high = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (!c->broken_utf16)
                c->broken_utf16 = true, c->first = Position{0, 2 * at + 1};
        } else if (out) {
            put_code_point(unit);
        }
    }
}

// A whole line held, written or checked as the way asks.
void line_done(int how, bool out, std::size_t held, Check *c, Position *at, bool *sub)
{
    if (how == UNDAMAGE)
        out ? undamaged_line(line, held) : (void)0;
    else
        out ? line_out(line, held, sub) : check_line(line, held, c, at, sub);
}

// One pass from start: checking (out false) or writing.
void pass(int fd, off_t start, int how, bool out, Check *c)
{
    *c = Check{};
    Position at{1, 1};
    bool sub = false;
    std::size_t held = 0;  // of a line of LINES
    Utf16 u{how == UTF16BE, -1, 0, 0};
    std::size_t cut = 0;              // TO_PAGE's check: the bytes of a character cut by a block's end
    unsigned long long offset = 0;    // TO_PAGE: bytes passed
    if (how == TO_PAGE && !out)
        missing = Missing{};
    if (lseek(fd, start, SEEK_SET) != start) {
        c->error = errno;
        return;
    }
    for (;;) {
        const long long got = read_block(fd);
        if (got < 0) {
            c->error = errno;
            return;
        }
        if (got == 0)
            break;
        const std::size_t n = static_cast<std::size_t>(got);
        if (how == KEEP) {
            if (out)
                put(block.bytes, n);
        } else if (how == PAGE) {
            if (out)
                page_bytes(block.bytes, n, &sub);
            else
                check_page_bytes(block.bytes, n, c, &at, &sub);
        } else if (how == LINES || how == UNDAMAGE) {
            for (std::size_t i = 0; i < n;) {
                if (sub) {
                    if (out)
                        put(block.bytes + i, n - i);
                    break;
                }
                const unsigned char *lf = static_cast<const unsigned char *>(std::memchr(block.bytes + i, '\n', n - i));
                const std::size_t end = lf ? static_cast<std::size_t>(lf - block.bytes) + 1 : n;
                if (held + (end - i) > LINE_MAX_BYTES) {
                    c->long_line = true;
                    return;
                }
                std::memcpy(line + held, block.bytes + i, end - i);
                held += end - i;
                i = end;
                if (lf) {
                    line_done(how, out, held, c, &at, &sub);
                    held = 0;
                }
            }
        } else if (how == TO_PAGE) {
            // (A character cut by the block's end waits at the start of
            // the next.)
            std::memcpy(line + cut, block.bytes, n);
            const std::size_t took =
                out ? to_page_bytes(line, cut + n, false, &offset) : check_to_page(line, cut + n, false, &at, &offset);
            cut = cut + n - took;
            std::memmove(line, line + took, cut);
        } else {
            utf16_bytes(&u, block.bytes, n, out, c);
        }
    }
    if (how == TO_PAGE && cut > 0)
        out ? (void)to_page_bytes(line, cut, true, &offset) : (void)check_to_page(line, cut, true, &at, &offset);
    if ((how == LINES || how == UNDAMAGE) && held > 0)
        line_done(how, out, held, c, &at, &sub);
    if ((how == UTF16LE || how == UTF16BE) && (u.carry >= 0 || u.high != 0) && !c->broken_utf16)
        c->broken_utf16 = true, c->first = Position{0, 2 * u.units - (u.high != 0 ? 2 : 0) + 1};
}

// --- The job -------------------------------------------------------------------

bool kind_is(const Verdict &v, const char *kind) { return std::strcmp(v.kind, kind) == 0; }

// The page's shipped table into seqconv's loader, and the bytes it has no
// character for; kept for the next file in the same page. Returns 0 or
// errno.
int page_loaded = -1;  // 2 * page, + 1 for the table to it

int load_page(int page, bool to)
{
    if (2 * page + to == page_loaded)
        return 0;
    page_loaded = -1;
    const char *folder = tables_folder();
    if (!folder)
        return ENOENT;
    char path[PATH_MAX + 64];
    std::snprintf(path, sizeof path, to ? "%s/utf8-to-%s.tab" : "%s/%s-to-utf8.tab", folder, CODE_PAGES[page].name);
    const int fd = open_input(path);
    if (fd < 0)
        return errno;
    static TextSource table;
    text_open_fd(&table, fd);
    const int loaded = load_table(&table);
    close(fd);
    if (loaded != LOAD_OK)
        return EINVAL;
    start_pieces();
    any_undefined = false;
    for (int b = 0; b < 256; ++b) {
        undefined[b] = b >= 0x80 && CODE_PAGES[page].character[b - 0x80] == NO_CHARACTER;
        any_undefined = any_undefined || undefined[b];
    }
    page_loaded = 2 * page + to;
    return 0;
}

// The page's byte for each of its characters, and (for damage, which
// read them so) for a byte it leaves undefined the C1 control of that
// number.
void read_back(int page, bool undefined_as_c1)
{
    std::memset(back_byte, 0, sizeof back_byte);
    for (int b = 0x80; b < 256; ++b) {
        const unsigned cp = CODE_PAGES[page].character[b - 0x80];
        if (cp != NO_CHARACTER || undefined_as_c1)
            back_byte[cp == NO_CHARACTER ? static_cast<unsigned>(b) : cp] = static_cast<unsigned char>(b);
    }
    lines_kept = 0;
}

// The second name of an unsure verdict's question ("or PAGE: why").
void second_name(const Verdict &v, char *out, std::size_t room)
{
    const char *from = std::strncmp(v.reason, "or ", 3) == 0 ? v.reason + 3 : "";
    const std::size_t n = std::strcspn(from, ":");
    std::snprintf(out, room, "%.*s", static_cast<int>(n), from);
}

int decide(const ConvertJob *job, const Verdict &v, int *page, ConvertOutcome *out)
{
    *page = job->from_page;
    if (job->to_page >= 0) {
        *page = job->to_page;
        if (kind_is(v, "ascii") || kind_is(v, "utf-8"))
            return kind_is(v, "ascii") ? KEEP : TO_PAGE;
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message, "not converted: --to takes UTF-8, and this is %s",
                      kind_is(v, "code-page") ? v.what : v.kind);
        return -1;
    }
    if (kind_is(v, "ascii") || kind_is(v, "utf-8"))
        return KEEP;
    if (kind_is(v, "utf-16le"))
        return UTF16LE;
    if (kind_is(v, "utf-16be"))
        return UTF16BE;
    if (kind_is(v, "binary")) {
        out->result = RESULT_SKIPPED;
        std::snprintf(out->message, sizeof out->message, "binary, not converted");
        return -1;
    }
    if (kind_is(v, "code-page")) {
        // A page named, not guessed: a line that is UTF-8 all the same is
        // kept, as in a mixed file.
        if (*page >= 0)
            return LINES;
        if (v.sure) {
            *page = v.page;
            return PAGE;
        }
        char other[64];
        second_name(v, other, sizeof other);
        out->result = RESULT_UNSURE;
        std::snprintf(out->message, sizeof out->message, "not converted: %s (--from %s or --from %s says which)",
                      v.what, CODE_PAGES[v.page].name, other);
        return -1;
    }
    if (kind_is(v, "mixed")) {
        if (*page < 0)
            *page = v.page;
        return LINES;
    }
    if ((kind_is(v, "utf-8-stray") || kind_is(v, "utf-8-cut")) && *page >= 0)
        return LINES;
    if (kind_is(v, "mojibake")) {
        *page = v.page;
        damage_times = v.times;
        return UNDAMAGE;
    }
    out->result = RESULT_REFUSED;
    std::snprintf(out->message, sizeof out->message, "not converted: %s (--from PAGE converts its other lines)",
                  v.what);
    return -1;
}

// The checking pass's findings as the reason nothing is written.
bool refused(const Check &c, int how, int page, ConvertOutcome *out)
{
    if (how == TO_PAGE && missing.characters > 0) {
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message,
                      "not converted: %llu character%s that %s has no byte for (%s%d distinct)", missing.characters,
                      missing.characters == 1 ? "" : "s", CODE_PAGES[page].name,
                      missing.distinct == MISSING_SHOWN ? "at least " : "", missing.distinct);
        std::memcpy(out->missing, missing.kept, sizeof out->missing);
        out->missing_count = missing.distinct;
        return true;
    }
    if (c.undefined > 0) {
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message,
                      "not converted: %llu byte%s that %s has no character for, first at %llu:%llu", c.undefined,
                      c.undefined == 1 ? "" : "s", CODE_PAGES[page].name, c.first.line, c.first.column);
        return true;
    }
    if (c.long_line) {
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message, "not converted: a line longer than %zu bytes",
                      LINE_MAX_BYTES);
        return true;
    }
    if (c.broken_utf16) {
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message,
                      "not converted: UTF-16 with an unpaired surrogate or a byte left over, at byte %llu",
                      c.first.column);
        return true;
    }
    return false;
}

void fail(ConvertOutcome *out, const char *what, int error)
{
    out->result = RESULT_FAILED;
    std::snprintf(out->message, sizeof out->message, "%.500s: %s", what, std::strerror(error));
}

// Where the result goes: standard output, the file -o names, or over the
// input (only by a new file renamed over it, so that the input read is
// never cut while it is read). Returns false with out set where it
// cannot.
void start_sink()
{
    sink.error = 0, sink.len = 0;
    sink.in = sink.out = LineEnds{};
    sink.bytes = 0, sink.pending_cr = sink.tail = false, sink.head_len = 0, sink.head_done = false;
    sink.changed = false;
}

bool open_sink(const ConvertJob *job, const struct stat &input, ConvertOutcome *out)
{
    start_sink();
    sink.fd = 1, sink.to_file = false, sink.discard = job->dry_run;
    sink.line_ends = job->line_ends, sink.bom = job->bom;
    sink.count_ends = job->report, sink.in_place = false;
    if (job->dry_run || job->where == TO_STANDARD_OUTPUT)
        return true;
    const char *path = job->where == TO_FILE ? job->output : job->input;
    if (open_output(path, &output_file) != OUTPUT_OK) {
        fail(out, "cannot write the result", output_file.error);
        abandon_output(&output_file);
        return false;
    }
    // The input itself, written where it stands, would be cut while it is
    // read (a name of standard input, a second link to it): refused.
    struct stat written;
    if (output_file.way != OUTPUT_REPLACE && fstat(output_file.fd, &written) == 0 &&
        written.st_dev == input.st_dev && written.st_ino == input.st_ino && job->where == TO_FILE) {
        abandon_output(&output_file);
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message,
                      "not converted: the output is the input, and cannot be replaced whole");
        return false;
    }
    // One that no rename can replace (a second link, an owner or an
    // attribute a new file cannot be given, its folder) is written where it
    // stands, as '>' writes it, from a copy of it (keep_old_content).
    if (job->where == IN_PLACE && output_file.way != OUTPUT_REPLACE &&
        (output_file.way != OUTPUT_IN_PLACE || !S_ISREG(input.st_mode))) {
        abandon_output(&output_file);
        out->result = RESULT_REFUSED;
        std::snprintf(out->message, sizeof out->message, "not converted: it is not a regular file to replace");
        return false;
    }
    sink.in_place = job->where == IN_PLACE && output_file.way == OUTPUT_IN_PLACE;
    sink.to_file = true;
    return true;
}

// A file written where it stands: its old content kept first in a copy,
// which the conversion then reads (what is written never cuts what is
// read), and which holds the old bytes if the write does not finish: the
// message then names it. With --backup the copy is the backup, FILE and
// its suffix; else a file in the temporary folder, removed once the file
// is written. Returns the copy's descriptor, or -1 with out set.
char old_copy[PATH_MAX];

int keep_old_content(const ConvertJob *job, int fd, off_t start, const struct stat &before, ConvertOutcome *out)
{
    int copy;
    if (job->backup) {
        std::snprintf(old_copy, sizeof old_copy, "%s%s", job->input, job->backup);
        copy = create_new_file(old_copy);
    } else {
        copy = make_temporary_file("seqconv-convert-old", old_copy, sizeof old_copy);
    }
    if (copy < 0) {
        fail(out, "cannot keep its old content to write it where it stands", errno);
        return -1;
    }
    long long at = start;
    int error = copy_file_bytes(copy, fd, &at, before.st_size);
    if (error == 0)
        error = flush_file(copy);
    if (error == 0 && job->backup)
        error = give_mode(copy, before);
    if (error == 0 && same_file_state(fd, before) && lseek(copy, 0, SEEK_SET) == 0)
        return copy;
    close(copy);
    unlink(old_copy);
    if (error != 0) {
        fail(out, "cannot keep its old content to write it where it stands", error);
    } else {
        out->result = RESULT_FAILED;
        std::snprintf(out->message, sizeof out->message, "changed while it was converted: left as it was");
    }
    return -1;
}

// The old file kept beside the new one, by a second name for it.
bool keep_backup(const ConvertJob *job, ConvertOutcome *out)
{
    char name[PATH_MAX];
    if (std::snprintf(name, sizeof name, "%s%s", job->input, job->backup) >= static_cast<int>(sizeof name)) {
        fail(out, "cannot keep the old file", ENAMETOOLONG);
        return false;
    }
    const int error = make_second_name(job->input, name);
    if (error != 0) {
        char what[PATH_MAX + 32];
        std::snprintf(what, sizeof what, "cannot keep the old file as %s", name);
        fail(out, what, error);
        return false;
    }
    return true;
}

bool finish_sink(const ConvertJob *job, int fd, const struct stat &before, bool regular, ConvertOutcome *out)
{
    if (!flush_sink()) {
        if (sink.to_file)
            abandon_output(&output_file);
        fail(out, "cannot write the result", sink.error);
        return false;
    }
    if (!sink.to_file)
        return true;
    // (A file written where it stands was looked at before it was.)
    if (regular && !sink.in_place && !same_file_state(fd, before)) {
        abandon_output(&output_file);
        out->result = RESULT_FAILED;
        std::snprintf(out->message, sizeof out->message, "changed while it was converted: left as it was");
        return false;
    }
    // A file converted in place keeps its modification time, unless
    // --touch: what it says has not changed.
    if (job->where == IN_PLACE && !job->touch && !give_modification_time(output_file.fd, fd, before)) {
        fail(out, "cannot keep the modification time", errno);
        abandon_output(&output_file);
        return false;
    }
    if (job->where == IN_PLACE && job->backup && !sink.in_place && !keep_backup(job, out)) {
        abandon_output(&output_file);
        return false;
    }
    const int finished = finish_output(&output_file);
    if (finished != OUTPUT_OK) {
        // (Where only the folder's flush failed, the result is in place.)
        fail(out, finished == OUTPUT_CANNOT_SYNC_FOLDER ? "written, but its folder cannot be flushed to disk"
                                                         : "cannot write the result",
             output_file.error);
        abandon_output(&output_file);
        return false;
    }
    return true;
}

// A file written where it stands whose writing failed: its old content
// written back from the copy. Returns whether it is whole as it was.
bool put_back(const char *path, int copy, const struct stat &before)
{
    const int fd = open_to_write(path);
    if (fd < 0)
        return false;
    long long at = 0;
    const bool whole = ftruncate(fd, 0) == 0 && copy_file_bytes(fd, copy, &at, before.st_size) == 0 &&
                       flush_file(fd) == 0 && give_modification_time(fd, -1, before);
    return close(fd) == 0 && whole;
}

// Whether a file kept as it is (KEEP) would come out with other bytes
// (its line ends, its byte-order mark), by a pass that writes nothing.
bool keeping_changes(int fd, off_t start, Check *check)
{
    sink.discard = true;
    pass(fd, start, KEEP, true, check);
    end_put();
    const bool changed = sink.changed;
    sink.discard = false;
    start_sink();
    return changed;
}

// The writing pass, where the result goes: from the input, or (a file
// written where it stands) from the copy of its old content.
void write_result(const ConvertJob *job, int fd, off_t start, const struct stat &before, bool regular, int how,
                  const Verdict &v, ConvertOutcome *out)
{
    static Check check;
    // One that must be written where it stands is left untouched where
    // its bytes stay.
    if (how == KEEP && sink.in_place && !keeping_changes(fd, start, &check)) {
        abandon_output(&output_file);
        if (check.error != 0)
            fail(out, "cannot read", check.error);
        return;
    }
    const int copy = sink.in_place ? keep_old_content(job, fd, start, before, out) : -1;
    if (sink.in_place && copy < 0) {
        abandon_output(&output_file);
        return;
    }
    pass(copy >= 0 ? copy : fd, copy >= 0 ? 0 : start, how, true, &check);
    end_put();
    if (how == KEEP && sink.changed) {
        out->result = RESULT_CONVERTED;  // its line ends or byte-order mark
        std::snprintf(out->from, sizeof out->from, "%s", v.kind);
    }
    if (check.error != 0) {
        if (sink.to_file)
            abandon_output(&output_file);
        fail(out, "cannot read", check.error);
    } else if (how == KEEP && job->where == IN_PLACE && !sink.changed) {
        abandon_output(&output_file);  // the same bytes: the file stays
    } else if (finish_sink(job, fd, before, regular, out)) {
        out->bytes_out = sink.bytes;
        out->ends_in = sink.count_ends ? line_ends_of(&sink.in) : "-";
        out->line_ends = sink.count_ends ? line_ends_of(&sink.out) : "-";
        out->lines_kept = how == UNDAMAGE ? lines_kept : 0;
        if (out->lines_kept > 0)
            std::snprintf(out->message, sizeof out->message,
                          "converted from %s; %llu line%s that did not come back as UTF-8 kept as they were",
                          out->from, lines_kept, lines_kept == 1 ? "" : "s");
    }
    if (copy < 0)
        return;
    const std::size_t n = std::strlen(out->message);
    if (out->result == RESULT_FAILED && put_back(job->input, copy, before)) {
        std::snprintf(out->message + n, sizeof out->message - n, "; it is as it was");
    } else if (out->result == RESULT_FAILED) {
        std::snprintf(out->message + n, sizeof out->message - n, "; its old content is kept in %s", old_copy);
        close(copy);
        return;
    }
    close(copy);
    if (!job->backup)
        unlink(old_copy);
}

// An input that cannot be read twice (standard input, a pipe) kept whole,
// to be read again: in memory up to SPOOL_IN_MEMORY bytes, in a temporary
// file (the guesser's spool, unnamed where it can be) past that. Returns
// its descriptor, or -1 with errno and *what.
constexpr long long SPOOL_IN_MEMORY = 2 << 20;

int keep_whole(int fd, const char **what)
{
    *what = "cannot keep standard input to read it again";
    int spool = make_memory_spool();
    bool in_memory = spool >= 0;
    if (!in_memory && (spool = make_spool()) < 0)
        return -1;
    long long kept = 0;
    for (long long got; (got = read_block(fd)) != 0; kept += got) {
        int error = got < 0 ? errno : 0;
        if (error == 0 && in_memory && kept + got > SPOOL_IN_MEMORY) {
            const int disk = make_spool();
            long long from = 0;
            error = disk < 0 ? errno : copy_file_bytes(disk, spool, &from, kept);
            if (disk >= 0 && error != 0)
                close(disk);
            if (error == 0)
                close(spool), spool = disk, in_memory = false;
        }
        if (error == 0 && raw_write(spool, block.bytes, static_cast<std::size_t>(got)) != got)
            error = errno ? errno : EIO;
        if (error != 0) {
            close(spool);
            *what = got < 0 ? "cannot read" : *what;
            errno = error;
            return -1;
        }
    }
    return spool;
}

void convert_open_file(const ConvertJob *job, int fd, ConvertOutcome *out)
{
    struct stat before;
    if (fstat(fd, &before) != 0)
        return fail(out, "cannot read", errno);
    if (S_ISDIR(before.st_mode))
        return fail(out, "cannot read", EISDIR);
    off_t start = lseek(fd, 0, SEEK_CUR);
    const bool regular = S_ISREG(before.st_mode) && start >= 0;
    int spool = -1;
    if (!regular) {
        const char *what = "";
        spool = keep_whole(fd, &what);
        if (spool < 0)
            return fail(out, what, errno);
        fd = spool, start = 0;
        if (lseek(fd, 0, SEEK_SET) != 0) {
            close(spool);
            return fail(out, "cannot read", errno);
        }
    }
    static Verdict v;
    const int error = file_verdict(fd, &v);
    const off_t end = lseek(fd, 0, SEEK_END);
    out->bytes_in = end >= start ? static_cast<unsigned long long>(end - start) : 0;
    if (error == 0) {
        out->kind = v.kind, out->times = v.times, out->sure = v.sure;
        std::snprintf(out->page, sizeof out->page, "%s", v.page >= 0 ? CODE_PAGES[v.page].name : "-");
    }
    int page = -1;
    const int how = error == 0 ? decide(job, v, &page, out) : -1;
    if (error != 0)
        fail(out, "cannot read", error);
    static Check check;
    const int loaded = how == PAGE || how == LINES || how == TO_PAGE ? load_page(page, how == TO_PAGE) : 0;
    if (how == UNDAMAGE || how == TO_PAGE)
        read_back(page, how == UNDAMAGE);
    if (how == PAGE || how == LINES)
        std::snprintf(out->from, sizeof out->from, "%s", CODE_PAGES[page].name);
    else if (how == UNDAMAGE)
        std::snprintf(out->from, sizeof out->from, "mojibake (%s, %d time%s)", CODE_PAGES[page].name, damage_times,
                      damage_times == 1 ? "" : "s");
    else if (how == UTF16LE || how == UTF16BE)
        std::snprintf(out->from, sizeof out->from, "%s", v.kind);
    else if (how == TO_PAGE)
        std::snprintf(out->from, sizeof out->from, "utf-8 to %s", CODE_PAGES[page].name);
    if (how >= 0 && loaded != 0) {
        char what[96];
        std::snprintf(what, sizeof what, "cannot read the table of %s", CODE_PAGES[page].name);
        fail(out, what, loaded);
    } else if (how >= 0) {
        out->result = how == KEEP ? RESULT_ALREADY : RESULT_CONVERTED;
        // A page with a character for every byte needs no look first.
        check = Check{};
        if (how != KEEP && !(how == PAGE && !any_undefined))
            pass(fd, start, how, false, &check);
        if (check.error != 0)
            fail(out, "cannot read", check.error);
        else if (how == KEEP && job->where == IN_PLACE && job->line_ends == LINE_ENDS_KEEP &&
                 job->bom == BOM_KEEP)
            ;  // nothing to change
        else if (!refused(check, how, page, out) && open_sink(job, before, out))
            write_result(job, fd, start, before, regular, how, v, out);
    }
    if (spool >= 0)
        close(spool);
}

}  // namespace


void convert_file(const ConvertJob *job, ConvertOutcome *out)
{
    *out = ConvertOutcome{};
    out->kind = "-", out->ends_in = out->line_ends = "-";
    std::snprintf(out->page, sizeof out->page, "-");
    const bool standard = std::strcmp(job->input, "-") == 0;
    const int fd = standard ? 0 : open_input(job->input);
    if (fd < 0)
        return fail(out, "cannot read", errno);
    convert_open_file(job, fd, out);
    if (!standard)
        close(fd);
}
