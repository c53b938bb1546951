// What a file is, from its bytes: read once to its end (a file that is
// UTF-8 so far only checked from there on), looked at again where UTF-8
// lines stand beside others, and named as a kind, a code page, mojibake,
// or UTF-8 with stray bytes or lines in a page beside it, sure or not.
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "files.h"
#include "mojibake_chains.h"
#include "textstream.h"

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

// Under this many bytes 0x80-0xFF, a tie is for want of them.
constexpr unsigned long long FEW_HIGH_BYTES = 16;
// The characters of UTF-8 lines that tell a file of UTF-8 and stray bytes
// from a page's: a page's bytes are seldom UTF-8 through a whole line.
constexpr unsigned long long UTF8_EVIDENCE = 2, UTF8_LINE_EVIDENCE = 6;
// Stray bytes fewer than this are named as such: too few to tell a page by.
constexpr unsigned long long MIXED_EVIDENCE = 4;

FileCounts counts;
PageScore ranked[PAGES_MAX];
unsigned char block[TEXT_BLOCK];

bool spool_block(int spool, const unsigned char *p, std::size_t n)
{
    while (n > 0) {
        const long long put = raw_write(spool, p, n);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put, n -= static_cast<std::size_t>(put);
    }
    return true;
}

// The next block of a file into block[], a signal's interruption passed
// over: its length, 0 at the end, or -1 (errno says why).
long long read_block(int fd)
{
    long long got;
    do
        got = raw_read(fd, block, sizeof block);
    while (got < 0 && errno == EINTR);
    return got;
}

// The last SAUCE_SIZE bytes read, held back from the counts until it is
// known whether they are a SAUCE record: the title, author and sizes
// that ANSI art carries after a 0x1A, with binary fields (NULs) that are
// no text of the file. The 0x1A and the comment lines before it are
// counted: no page reads them otherwise.
constexpr std::size_t SAUCE_SIZE = 128;
unsigned char held[SAUCE_SIZE];
std::size_t held_count;

void count_holding_back(const unsigned char *p, std::size_t n)
{
    const std::size_t total = held_count + n;
    if (total > SAUCE_SIZE) {
        const std::size_t out = total - SAUCE_SIZE, from_held = std::min(out, held_count);
        count_bytes(&counts, held, from_held);
        std::memmove(held, held + from_held, held_count - from_held);
        held_count -= from_held;
        count_bytes(&counts, p, out - from_held);
        p += out - from_held, n -= out - from_held;
    }
    std::memcpy(held + held_count, p, n);
    held_count += n;
}

void count_held()
{
    if (!(held_count == SAUCE_SIZE && std::memcmp(held, "SAUCE00", 7) == 0))
        count_bytes(&counts, held, held_count);
    held_count = 0;
}

// The file from where its reading began: for the second look.
struct Input {
    int fd;         // the file, or the spool; -1 where it cannot be read again
    off_t start;    // where it began
    bool spooled;   // fd is the spool, to close
};

// Whether the counts can name nothing but UTF-8 or its mojibake from here
// on: the file is UTF-8 so far (a byte 0x80-0xFF among it), with no
// character open. The rest is then
// only checked (check_utf8) and, while a mojibake page could still read
// it (its text, written back, is still UTF-8), taken through that page's
// stages (count_mojibake_rest), where the file can be read again to
// count it all should the check fail.
Utf8Check rest;

bool utf8_so_far(const FileCounts *c) { return c->high > 0 && c->utf8_valid && c->utf8_need == 0; }

// Every byte counted, from where the file began. Returns 0 or errno.
int count_again(int fd, off_t start)
{
    start_counts(&counts);
    held_count = 0;
    if (lseek(fd, start, SEEK_SET) != start)
        return errno;
    for (long long got; (got = read_block(fd)) != 0;) {
        if (got < 0)
            return errno;
        count_holding_back(block, static_cast<std::size_t>(got));
    }
    count_held();
    return 0;
}

// The file counted to its end. Returns 0 or errno.
int read_counts(Input *in, int fd)
{
    start_counts(&counts);
    held_count = 0;
    in->spooled = false;
    in->start = lseek(fd, 0, SEEK_CUR);
    struct stat st;
    const bool again = in->start >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int spool = again ? -1 : make_spool();
    bool checking = false;
    for (;;) {
        const long long got = read_block(fd);
        if (got < 0) {
            const int error = errno;
            if (spool >= 0)
                close(spool);
            return error;
        }
        if (got == 0)
            break;
        if (!checking && again && utf8_so_far(&counts)) {
            // The bytes held back come before more: no SAUCE record.
            count_bytes(&counts, held, held_count);
            held_count = 0;
            checking = utf8_so_far(&counts);
            start_utf8_check(&rest);
        }
        if (checking) {
            check_utf8(&rest, block, static_cast<std::size_t>(got));
            if (!rest.failed)
                count_mojibake_rest(&counts, block, static_cast<std::size_t>(got));
        }
        else
            count_holding_back(block, static_cast<std::size_t>(got));
        if (spool >= 0 && !spool_block(spool, block, static_cast<std::size_t>(got))) {
            close(spool);
            spool = -1;
        }
    }
    if (checking && !utf8_check_passed(&rest)) {
        const int error = count_again(fd, in->start);
        if (error != 0)
            return error;
    } else if (checking) {
        counts.bytes += rest.bytes;
    } else {
        count_held();
    }
    if (!again) {
        in->fd = spool, in->start = 0, in->spooled = spool >= 0;
        return 0;
    }
    in->fd = fd;
    return 0;
}

Utf8Lines survey;

// Whether a pair of bytes may be a UTF-8 character of two bytes, or begin
// a longer one: where none is, a file that is not UTF-8 holds none of it.
bool utf8_shaped(const FileCounts *c)
{
    for (int lead = 0xC2; lead <= 0xF4; ++lead)
        for (int next = 0x80; next <= 0xBF; ++next)
            if (c->pair[lead][next] != 0)
                return true;
    return false;
}

// A look, line by line, from where the file began: the counts of the
// lines that are no UTF-8 only where asked (a pass of its own, for a file
// the first look found such lines in beside UTF-8 ones).
bool survey_file(const Input *in, bool counting)
{
    if (in->fd < 0 || lseek(in->fd, in->start, SEEK_SET) != in->start)
        return false;
    start_utf8_lines(&survey, counting);
    for (;;) {
        const long long got = read_block(in->fd);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        survey_utf8_lines(&survey, block, static_cast<std::size_t>(got));
    }
    finish_utf8_lines(&survey);
    return true;
}

// Whether the UTF-8 lines are UTF-8 written so, not bytes of a page that
// happen to be UTF-8 as well: a page's text seldom is through a line of
// many letters, or in many characters beside few stray bytes. (In
// 14,000 files of the pages, no line held more than 3.)
bool utf8_beside(const Utf8Lines *s)
{
    if (s->utf8_lines == 0)
        return false;
    return s->cut_at_end || s->longest >= UTF8_LINE_EVIDENCE ||
           (s->characters >= UTF8_EVIDENCE && s->characters * 4 >= s->stray);
}

Verdict verdict;

void start_verdict(const char *kind)
{
    verdict = Verdict{};
    verdict.kind = kind, verdict.page = -1, verdict.sure = true;
}

// The pages ranked by counts c are those the verdict shows as candidates.
void keep_candidates(const FileCounts *c, int count)
{
    verdict.ranked_by = c;
    verdict.ranked_count = count;
}

// The tables that put a page's mojibake right, in the order they run,
// after ": ".
void name_chain(char *out, std::size_t room, const char *page)
{
    const std::size_t length = std::strlen(page);
    std::size_t used = 0;
    out[0] = '\0';
    for (const char *chain : MOJIBAKE_CHAINS) {
        if (std::strncmp(chain, page, length) != 0 || chain[length] != ' ')
            continue;
        for (const char *kind = chain + length + 1; *kind && used < room;) {
            const int n = static_cast<int>(std::strcspn(kind, " "));
            const int wrote = std::snprintf(out + used, room - used, "%s mojibake-%s-%.*s.tab", used ? "" : ":",
                                            page, n, kind);
            used += wrote > 0 ? static_cast<std::size_t>(wrote) : room;
            kind += n + (kind[n] == ' ');
        }
    }
}

void name_kind(int kind)
{
    int page = 0;
    const int times = kind == KIND_UTF8 ? mojibake_times(&counts, &page) : 0;
    if (times > 0) {
        start_verdict("mojibake");
        verdict.page = page, verdict.times = times;
        std::snprintf(verdict.what, sizeof verdict.what, "utf-8 (mis-decoded as %s %d time%s)",
                      CODE_PAGES[page].name, times, times == 1 ? "" : "s");
        name_chain(verdict.repair, sizeof verdict.repair, CODE_PAGES[page].name);
    } else {
        start_verdict(kind_name(kind));
        std::snprintf(verdict.what, sizeof verdict.what, "%s", kind_name(kind));
    }
}

// The pages ranked for counts c, and whether the best is told from the
// next that reads the bytes otherwise (ranked[*other]).
bool rank_told(const FileCounts *c, int *count, int *other)
{
    *count = rank_pages(c, ranked);
    return best_is_told(c, ranked, *count, other);
}

void name_page()
{
    int count = 0, other = 0;
    const bool decided = rank_told(&counts, &count, &other);
    start_verdict("code-page");
    keep_candidates(&counts, count);
    verdict.page = ranked[0].page, verdict.sure = decided;
    if (decided) {
        std::snprintf(verdict.what, sizeof verdict.what, "%s", CODE_PAGES[ranked[0].page].name);
        return;
    }
    char why[160];
    if (counts.high < FEW_HIGH_BYTES)
        std::snprintf(why, sizeof why, "too few bytes 0x80-0xFF (%llu) to tell", counts.high);
    else if (ranked[0].listed_letters > 0)
        std::snprintf(why, sizeof why,
                      "its %llu bytes 0x80-0xFF are letters alone (a list, a keymap), which other alphabets read "
                      "nearly as well", counts.high);
    else
        std::snprintf(why, sizeof why,
                      "they read its %llu bytes 0x80-0xFF otherwise and score within 2 bits of each other",
                      counts.high);
    const char *first = CODE_PAGES[ranked[0].page].name, *second = CODE_PAGES[ranked[other].page].name;
    std::snprintf(verdict.what, sizeof verdict.what, "%s or %s? %s", first, second, why);
    std::snprintf(verdict.reason, sizeof verdict.reason, "or %s: %s", second, why);
}

const char *plural(unsigned long long n) { return n == 1 ? "" : "s"; }

// A file of UTF-8 lines and others: its last character cut, lines in a
// page that their own bytes tell (with letters of it), or stray bytes.
void name_utf8_beside(const Input *in)
{
    const Utf8Lines &s = survey;
    int count = 0, other = 0;
    if (s.cut_at_end) {
        start_verdict("utf-8-cut");
        std::snprintf(verdict.reason, sizeof verdict.reason, "last character cut");
        std::snprintf(verdict.what, sizeof verdict.what, "utf-8 (%s)", verdict.reason);
    } else if (s.stray >= MIXED_EVIDENCE && survey_file(in, true) && rank_told(&s.other, &count, &other) &&
               ranked[0].language >= 0) {
        const char *page = CODE_PAGES[ranked[0].page].name;
        start_verdict("mixed");
        keep_candidates(&s.other, count);
        verdict.page = ranked[0].page;
        std::snprintf(verdict.reason, sizeof verdict.reason, "%llu line%s in %s", s.other_lines,
                      plural(s.other_lines), page);
        std::snprintf(verdict.what, sizeof verdict.what, "mixed: utf-8 and %s (%s)", page, verdict.reason);
    } else {
        start_verdict("utf-8-stray");
        std::snprintf(verdict.reason, sizeof verdict.reason, "%llu byte%s not UTF-8, first at %llu:%llu", s.stray,
                      plural(s.stray), s.first_line, s.first_column);
        std::snprintf(verdict.what, sizeof verdict.what, "utf-8 (%s)", verdict.reason);
    }
}

}  // namespace


namespace {

// UTF-16 with no byte-order mark whose letters are not Latin (Cyrillic,
// Greek, Hebrew...) has too few NULs to be told by them, and its high
// bytes are controls: the counts call it binary. A second look reads it
// all as UTF-16 both ways. An order names it where every unit is text (no
// control but TAB, LF, FF and CR, no NUL, C1 control or noncharacter,
// every surrogate paired), as one script writes it (its units' high bytes
// of at most 3 values: the script's, ASCII's, punctuation's), with ASCII
// among it (a unit in 16 at least: spaces, digits, line ends), and the
// other order is no text, or spreads its high bytes over more than twice
// as many values. Anything else stays binary: nothing is written for it.
// Returns the kind found: KIND_UTF16LE, KIND_UTF16BE, or kind as it was.
struct Utf16Look {
    bool text;               // so far every unit text
    bool high_surrogate;     // the last unit one, its pair due
    unsigned long long ascii, units;
    unsigned char highs[32]; // of the units' high bytes, a bit each
};

constexpr int ONE_SCRIPT_HIGHS = 3;

void look_unit(Utf16Look *k, unsigned u)
{
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    const bool control = (u < 0x20 && u != '\t' && u != '\n' && u != '\f' && u != '\r') || (u >= 0x7F && u < 0xA0);
    if (control || u == 0xFFFE || u == 0xFFFF || low != k->high_surrogate)
        k->text = false;
    k->high_surrogate = u >= 0xD800 && u <= 0xDBFF;
    k->ascii += u < 0x80, ++k->units;
    k->highs[u >> 11] = static_cast<unsigned char>(k->highs[u >> 11] | 1u << (u >> 8 & 7));
}

int spread(const Utf16Look &k)
{
    int n = 0;
    for (const unsigned char h : k.highs)
        n += __builtin_popcount(h);
    return n;
}

bool one_script(const Utf16Look &k)
{
    return k.text && !k.high_surrogate && spread(k) <= ONE_SCRIPT_HIGHS && k.ascii * 16 >= k.units;
}

int utf16_second_look(const Input *in, int kind)
{
    if (in->fd < 0 || counts.bytes % 2 != 0 || counts.bytes < 8 || lseek(in->fd, in->start, SEEK_SET) != in->start)
        return kind;
    Utf16Look le{true, false, 0, 0, {}}, be{true, false, 0, 0, {}};
    for (long long got; (le.text || be.text) && (got = read_block(in->fd)) != 0;) {
        if (got < 0 || got % 2 != 0)  // (blocks are whole, but for a file that changed)
            return kind;
        for (long long i = 0; i < got; i += 2) {
            look_unit(&le, block[i] | static_cast<unsigned>(block[i + 1]) << 8);
            look_unit(&be, static_cast<unsigned>(block[i]) << 8 | block[i + 1]);
        }
    }
    const bool le_one = one_script(le), be_one = one_script(be);
    if (le_one && (!be.text || be.high_surrogate || 2 * spread(le) < spread(be)))
        return KIND_UTF16LE;
    if (be_one && (!le.text || le.high_surrogate || 2 * spread(be) < spread(le)))
        return KIND_UTF16BE;
    return kind;
}

}  // namespace

int file_verdict(int fd, Verdict *out)
{
    Input in{};
    const int error = read_counts(&in, fd);
    if (error == 0) {
        int kind = file_kind(&counts);
        if (kind == KIND_BINARY)
            kind = utf16_second_look(&in, kind);
        if (kind != KIND_CODE_PAGE)
            name_kind(kind);
        else if (utf8_shaped(&counts) && survey_file(&in, false) && utf8_beside(&survey))
            name_utf8_beside(&in);
        else
            name_page();
        *out = verdict;
    }
    if (in.spooled)
        close(in.fd);
    return error;
}

const PageScore *verdict_candidates() { return ranked; }
