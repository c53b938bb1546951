// seqconv-guess: names the shipped code page each file is in (or ascii,
// utf-8, utf-16le, utf-16be, binary), or with --table the table that
// converts it to UTF-8.
#include "command_line.h"
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "forms.h"
#include "language_pairs.h"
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

extern char **environ;

#ifndef SEQCONV_GUESS_VERSION
#define SEQCONV_GUESS_VERSION "unknown"
#endif

namespace {

constexpr int STATUS_NAMED = 0;
constexpr int STATUS_UNDECIDED = 1;  // a file's page could not be told
constexpr int STATUS_TROUBLE = 2;    // a usage error (STATUS_USAGE), or a file that cannot be read

const char *const PROGRAM = "seqconv-guess";

// Under this many bytes 0x80-0xFF, a tie is for want of them.
constexpr unsigned long long FEW_HIGH_BYTES = 16;
// The characters of UTF-8 lines that tell a file of UTF-8 and stray bytes
// from a page's: a page's bytes are seldom UTF-8 through a whole line.
constexpr unsigned long long UTF8_EVIDENCE = 2, UTF8_LINE_EVIDENCE = 6;
// Stray bytes fewer than this are named as such: too few to tell a page by.
constexpr unsigned long long MIXED_EVIDENCE = 4;

const char USAGE[] = "usage: seqconv-guess [-n N | --table | --format tsv] [FILE...]\n";

const char HELP[] =
    "Names the charset each FILE (standard input if none, or -) is in: one of the\n"
    "code pages whose seqconv tables ship (cp437, cp866, cp1252, iso-8859-2,\n"
    "koi8-u, mac-roman, ...), or ascii, utf-8, utf-16le, utf-16be, binary. One\n"
    "line a file, FILE: NAME.\n"
    "\n"
    "  -n, --candidates N  the N likeliest code pages, with why, a line each\n"
    "      --table         the table that converts the file to UTF-8 instead of\n"
    "                      the name\n"
    "      --format tsv    a line a file for scripts: FILE (quoted), kind, page,\n"
    "                      times damaged, sure (yes or no), reason, a tab between,\n"
    "                      after a line that names them\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "Exit status: 0 every file named, 1 one could not be told (too few bytes\n"
    "0x80-0xFF, or two pages that read it otherwise score alike; with --table,\n"
    "a file no one table converts), 2 a usage error, a file that cannot be read\n"
    "or a table that cannot. Example:\n"
    "  t=$(seqconv-guess --table old.txt) && SEQCONVTAB=$t seqconv <old.txt >new.txt\n";

const option LONG_OPTIONS[] = {
    {"candidates", required_argument, nullptr, 'n'},
    {"table", no_argument, nullptr, 'T'},
    {"format", required_argument, nullptr, 'F'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const OptionArgument ARGUMENTS[] = {{'n', "a number"}, {'F', "a form"}, {0, nullptr}};

const Command COMMAND = {PROGRAM, USAGE, HELP, SEQCONV_GUESS_VERSION, "n:h", LONG_OPTIONS, ARGUMENTS,
                         STATUS_TROUBLE};

FileCounts counts;
PageScore ranked[PAGES_MAX];
unsigned char block[TEXT_BLOCK];
char table_dir[PATH_MAX];

// The tables' folder: TABLES_FOLDER (the data folder's seqconv, as the
// install puts it) below the folder that holds the program's folder, so
// that an installed bin/seqconv-guess finds share/seqconv and a build
// tree's seqconv-guess/seqconv-guess the copy the build makes beside it.
#ifndef TABLES_FOLDER
#define TABLES_FOLDER "share/seqconv"
#endif
const char *tables_folder()
{
    if (table_dir[0])
        return table_dir;
    const char *relative = TABLES_FOLDER;
    if (relative[0] == '/') {
        if (std::strlen(relative) >= sizeof table_dir)
            return nullptr;
        std::strcpy(table_dir, relative);
        return table_dir;
    }
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return nullptr;
    self[n] = '\0';
    for (int up = 0; up < 2; ++up) {
        char *slash = std::strrchr(self, '/');
        if (slash)
            *slash = '\0';
    }
    const int written = std::snprintf(table_dir, sizeof table_dir, "%s/%s", self, relative);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof table_dir) {
        table_dir[0] = '\0';
        return nullptr;
    }
    return table_dir;
}

// Standard input that cannot be read again (a pipe, a terminal) is kept
// in a file of no name while it is counted, for the second look that a
// file of UTF-8 and other bytes gets; where none can be made, or a write
// to it fails, there is no second look.
int make_spool()
{
    const char *folder = std::getenv("TMPDIR");
    if (!folder || folder[0] != '/')
        folder = "/tmp";
#if defined(O_TMPFILE)
    const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    char path[PATH_MAX];
    if (std::snprintf(path, sizeof path, "%s/seqconv-guess.XXXXXX", folder) >= static_cast<int>(sizeof path))
        return -1;
    const int made = mkstemp(path);
    if (made >= 0)
        unlink(path);
    return made;
}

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

// Whether the counts can name nothing but UTF-8 from here on: the file is
// UTF-8 so far, with no character open and no mojibake page left that
// could read it (one whose text, written back, is still UTF-8). The rest
// is then only checked (check_utf8), where the file can be read again to
// count it all should the check fail.
Utf8Check rest;

bool only_utf8_ahead(const FileCounts *c)
{
    return c->high > 0 && c->utf8_valid && c->utf8_need == 0 &&
           (c->mojibake_pages & c->mojibake_second) == 0;
}

// Every byte counted, from where the file began.
int count_again(int fd, off_t start, const char *name)
{
    start_counts(&counts);
    held_count = 0;
    if (lseek(fd, start, SEEK_SET) != start) {
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, std::strerror(errno));
        return STATUS_TROUBLE;
    }
    for (long long got; (got = read_block(fd)) != 0;) {
        if (got < 0) {
            std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, std::strerror(errno));
            return STATUS_TROUBLE;
        }
        count_holding_back(block, static_cast<std::size_t>(got));
    }
    count_held();
    return STATUS_NAMED;
}

int read_counts(Input *in, int fd, const char *name)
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
            std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, std::strerror(errno));
            if (spool >= 0)
                close(spool);
            return STATUS_TROUBLE;
        }
        if (got == 0)
            break;
        if (!checking && again && only_utf8_ahead(&counts)) {
            // The bytes held back come before more: no SAUCE record.
            count_bytes(&counts, held, held_count);
            held_count = 0;
            checking = only_utf8_ahead(&counts);
            start_utf8_check(&rest);
        }
        if (checking)
            check_utf8(&rest, block, static_cast<std::size_t>(got));
        else
            count_holding_back(block, static_cast<std::size_t>(got));
        if (spool >= 0 && !spool_block(spool, block, static_cast<std::size_t>(got))) {
            close(spool);
            spool = -1;
        }
    }
    if (checking && !utf8_check_passed(&rest)) {
        const int status = count_again(fd, in->start, name);
        if (status != STATUS_NAMED)
            return status;
    } else if (checking) {
        counts.bytes += rest.bytes;
    } else {
        count_held();
    }
    if (!again) {
        in->fd = spool, in->start = 0, in->spooled = spool >= 0;
        return STATUS_NAMED;
    }
    in->fd = fd;
    return STATUS_NAMED;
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

void print_reasons(const char *name, const PageScore &s)
{
    std::printf("%s: %s: score %lld; ", name, CODE_PAGES[s.page].name, s.score / 8);
    if (s.language >= 0)
        std::printf("%s letters, %llu pairs", LANGUAGES[s.language].name, s.letter_pairs);
    else
        std::printf("no letters other than ASCII");
    std::printf("; box drawing: %llu pairs in frames, %llu beside other box drawing, %llu beside letters; "
                "%llu undefined bytes, %llu control characters; %llu capitals inside words, %llu pairs of letters "
                "of two scripts, %llu letters in runs of one, %llu signs inside words, %llu letters in a list\n",
                s.frames, s.boxes_by_boxes, s.boxes_by_letters, s.undefined, s.controls, s.case_breaks,
                s.mixed_scripts, s.repeated_letters, s.signs_in_words, s.listed_letters);
}

void print_candidates(const FileCounts *c, const char *name, int count, int wanted)
{
    int shown = 0;
    for (int i = 0; i < count && shown < wanted; ++i) {
        bool repeat = false;
        for (int j = 0; j < i && !repeat; ++j)
            repeat = same_text(c, ranked[j].page, ranked[i].page) && ranked[j].score == ranked[i].score;
        if (repeat)
            continue;
        print_reasons(name, ranked[i]);
        ++shown;
        for (int j = i + 1; j < count; ++j) {
            if (ranked[j].score == ranked[i].score && same_text(c, ranked[i].page, ranked[j].page))
                std::printf("%s: %s = %s here: they read the file's bytes 0x80-0xFF alike\n", name,
                            CODE_PAGES[ranked[i].page].name, CODE_PAGES[ranked[j].page].name);
        }
    }
}

// The table's path, where it can be read: nothing on standard output
// otherwise, so that t=$(seqconv-guess --table f) && ... stops.
int print_table(const char *name, const char *page)
{
    const char *folder = tables_folder();
    if (!folder) {
        std::fprintf(stderr, "%s: %s: cannot find the tables' folder\n", PROGRAM, name);
        return STATUS_TROUBLE;
    }
    char path[PATH_MAX + 64];
    std::snprintf(path, sizeof path, "%s/%s-to-utf8.tab", folder, page);
    if (access(path, R_OK) != 0) {
        std::fprintf(stderr, "%s: %s: %s, but its table %s cannot be read: %s\n", PROGRAM, name, page, path,
                     std::strerror(errno));
        return STATUS_TROUBLE;
    }
    std::printf("%s\n", path);
    return STATUS_NAMED;
}

// What a file is, as the naming routines find it, for the one routine of
// each output form to print.
struct Verdict {
    const char *kind;   // ascii, utf-8, ..., code-page, mojibake, utf-8-cut, utf-8-stray, mixed
    int page;           // index of CODE_PAGES, or -1
    int times;          // of mojibake
    bool sure;
    char what[320];     // the line after "FILE: "
    char repair[512];   // after it: the tables that put mojibake right
    char reason[224];   // why it is not sure, or what is not UTF-8 in it
};

Verdict verdict;

void start_verdict(const char *kind)
{
    verdict = Verdict{};
    verdict.kind = kind, verdict.page = -1, verdict.sure = true;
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

void name_page(const char *name, int candidates)
{
    int count = 0, other = 0;
    const bool decided = rank_told(&counts, &count, &other);
    if (candidates > 0)
        print_candidates(&counts, name, count, candidates);
    start_verdict("code-page");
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
void name_utf8_beside(const Input *in, const char *name, int candidates)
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
        if (candidates > 0)
            print_candidates(&s.other, name, count, candidates);
        start_verdict("mixed");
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

constexpr int FORM_LINES = 0;  // FILE: NAME, a line a file
constexpr int FORM_TABLE = 1;  // --table: the table's path, or nothing
constexpr int FORM_TSV = 2;    // --format tsv

// A file's name in double quotes, with \, ", tab, CR, LF and every other
// control byte escaped (\t, \n, \xHH): no name can break a line or a field.
void print_quoted(const char *name)
{
    std::putchar('"');
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        if (*p == '"' || *p == '\\')
            std::printf("\\%c", *p);
        else if (*p == '\t')
            std::fputs("\\t", stdout);
        else if (*p == '\n')
            std::fputs("\\n", stdout);
        else if (*p < 0x20 || *p == 0x7F)
            std::printf("\\x%02X", *p);
        else
            std::putchar(*p);
    }
    std::putchar('"');
}

int report(const char *name, int form, int candidates)
{
    const Verdict &v = verdict;
    const int status = v.sure ? STATUS_NAMED : STATUS_UNDECIDED;
    if (form == FORM_TSV) {
        print_quoted(name);
        std::printf("\t%s\t%s\t%d\t%s\t%s\n", v.kind, v.page >= 0 ? CODE_PAGES[v.page].name : "-", v.times,
                    v.sure ? "yes" : "no", v.reason[0] ? v.reason : "-");
        return status;
    }
    if (form == FORM_TABLE) {
        // The question or the kind goes where no command substitution
        // takes it for a path.
        if (!v.sure) {
            std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, v.what);
            return status;
        }
        if (std::strcmp(v.kind, "code-page") == 0)
            return print_table(name, CODE_PAGES[v.page].name);
        std::fprintf(stderr, "%s: %s: %s, which no table converts to UTF-8\n", PROGRAM, name, v.what);
        return STATUS_UNDECIDED;
    }
    // With -n, a page told is the first of the candidates shown.
    if (!(candidates > 0 && v.sure && std::strcmp(v.kind, "code-page") == 0))
        std::printf("%s: %s%s\n", name, v.what, v.repair);
    return status;
}

int guess_file(const char *path, int candidates, int form)
{
    const bool standard = std::strcmp(path, "-") == 0;
    const char *name = standard ? "(standard input)" : path;
    const int fd = standard ? 0 : open_raw_file_waiting(path);
    if (fd < 0) {
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, std::strerror(errno));
        return STATUS_TROUBLE;
    }
    Input in{};
    int status = read_counts(&in, fd, name);
    if (status == STATUS_NAMED) {
        const int kind = file_kind(&counts);
        if (kind != KIND_CODE_PAGE)
            name_kind(kind);
        else if (utf8_shaped(&counts) && survey_file(&in, false) && utf8_beside(&survey))
            name_utf8_beside(&in, name, candidates);
        else
            name_page(name, candidates);
        status = report(name, form, candidates);
    }
    if (in.spooled)
        close(in.fd);
    if (!standard)
        close_raw_file(fd);
    return status;
}

int worst(int a, int b) { return a > b ? a : b; }

}  // namespace

int main(int argc, char **argv)
{
    int candidates = 0, status = STATUS_NAMED;
    bool table = false, tsv = false;
    for (int c; (c = next_option(&COMMAND, argc, argv, &status)) != -1;) {
        switch (c) {
        case 'n': {
            char *end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            if (*optarg == '\0' || *end != '\0' || n < 1 || n > PAGES_MAX)
                return usage_error(&COMMAND, "-n takes a number from 1 to 64, not ", optarg);
            candidates = static_cast<int>(n);
            break;
        }
        case 'T':
            table = true;
            break;
        case 'F':
            if (std::strcmp(optarg, "tsv") != 0)
                return usage_error(&COMMAND, "--format takes tsv, not ", optarg);
            tsv = true;
            break;
        case 'h':
            return show_help(&COMMAND);
        case 'V':
            return show_version(&COMMAND);
        default:
            return status;
        }
    }
    if (table + tsv + (candidates > 0) > 1)
        return usage_error(&COMMAND, "-n, --table and --format exclude each other", "");
    if (choose_forms(environ, PROGRAM) != 0)
        return STATUS_TROUBLE;
    const int form = tsv ? FORM_TSV : table ? FORM_TABLE : FORM_LINES;
    if (tsv)
        std::printf("file\tkind\tpage\ttimes\tsure\treason\n");
    if (optind == argc) {
        status = guess_file("-", candidates, form);
    } else {
        for (int i = optind; i < argc; ++i)
            status = worst(status, guess_file(argv[i], candidates, form));
    }
    return finish_output(&COMMAND, status);
}
