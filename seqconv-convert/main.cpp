// seqconv-convert: makes each legacy text file right UTF-8 by what it is
// (convert_file.cpp), to standard output, to the file -o names, or in
// place; says on standard error what it did not convert, and why.
#include "command_line.h"
#include "output_file.h"
#include "pattern.h"
#include "seqconv_convert.h"

#include "code_page_names.h"
#include "files.h"
#include "forms.h"
#include "textstream.h"
#include "utf8.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#elif !defined(__EMSCRIPTEN__)
#include <ftw.h>
#include <sched.h>
#endif

extern char **environ;

#ifndef SEQCONV_CONVERT_VERSION
#define SEQCONV_CONVERT_VERSION "unknown"
#endif

namespace {

constexpr int STATUS_DONE = 0;      // every input converted or UTF-8 already
constexpr int STATUS_NOT_DONE = 1;  // one was unsure, binary or refused: nothing written for it
constexpr int STATUS_TROUBLE = 2;   // a usage error, or a read or write that failed

const char *const PROGRAM = "seqconv-convert";

#if defined(_WIN32)
constexpr bool WINDOWS = true;  // where \ parts a path too, and a name may begin with a drive
#else
constexpr bool WINDOWS = false;
#endif

const char USAGE[] = "usage: seqconv-convert [-o FILE | --out-dir DIR |\n"
                     "                        --in-place [--backup[=SUFFIX]] [--touch]]\n"
                     "                       [--from PAGE | --to PAGE] [--line-ends keep|lf|crlf]\n"
                     "                       [--bom keep|drop|add] [--dry-run] [--report FILE]\n"
                     "                       [--include GLOB] [--exclude GLOB] [-j N] [-q | -v]\n"
                     "                       [FILE | FOLDER]...\n";

const char HELP[] =
    "Makes each FILE (standard input if none, or -) right UTF-8 by what\n"
    "seqconv-guess finds it to be: a code page's text converted by its table,\n"
    "UTF-16 decoded, ASCII and UTF-8 kept as they are, the UTF-8 lines of a\n"
    "mixed file kept and the others converted, mojibake put right. Line ends\n"
    "stay as they are. Nothing is written for a file that is unsure, binary,\n"
    "UTF-8 with stray bytes, or holds bytes its page has no character for:\n"
    "standard error says why.\n"
    "\n"
    "  -o, --output FILE   write the result to FILE (one input), as '>' would\n"
    "      --out-dir DIR   write each result under DIR, at the path its input has\n"
    "      --in-place      replace each FILE by its result, whole, where it changes\n"
    "      --backup[=SUFFIX]  with --in-place, keep the old file as FILE.orig\n"
    "                      (or FILE and SUFFIX)\n"
    "      --touch         with --in-place, give a file replaced the time now as\n"
    "                      its modification time (by default it keeps its own)\n"
    "      --from PAGE     take each file in a code page as PAGE, not the guess\n"
    "      --to PAGE       write UTF-8 files in PAGE instead (none that holds a\n"
    "                      character PAGE lacks: each such named)\n"
    "      --line-ends keep|lf|crlf  the file's own line ends (the default), or\n"
    "                      all as LF or CR LF (up to a 0x1A)\n"
    "      --bom keep|drop|add  a UTF-8 byte-order mark where the input had one\n"
    "                      (the default), none, or one always\n"
    "      --dry-run       say what would be done, write nothing\n"
    "      --report FILE   a line a file for scripts, tab-separated: file (quoted),\n"
    "                      kind, page, times damaged, sure, action, bytes in, bytes\n"
    "                      out, lines kept, line ends in, line ends out, message\n"
    "  -j, --jobs N        convert N files at once (default: one a processor)\n"
    "  -q, --quiet         no summary, no progress\n"
    "  -v, --verbose       a line for every file, converted ones too\n"
    "  -h, --help          show this help and exit\n"
    "      --version       show the version and exit\n"
    "\n"
    "A FOLDER, with --out-dir or --in-place, stands for the regular files in it\n"
    "and its folders (symbolic links are not followed), those --include names\n"
    "(any of its patterns; all if none) and --exclude does not: a pattern with a\n"
    "/ is matched against the path below FOLDER, another against the name.\n"
    "\n"
    "Exit status: 0 every file converted or UTF-8 already, 1 one was not (nothing\n"
    "written for it), 2 a usage error, or a file that could not be read or\n"
    "written. Example:\n"
    "  seqconv-convert --in-place --backup *.txt\n";

const option LONG_OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"out-dir", required_argument, nullptr, 'O'},
    {"in-place", no_argument, nullptr, 'I'},
    {"backup", optional_argument, nullptr, 'B'},
    {"touch", no_argument, nullptr, 't'},
    {"from", required_argument, nullptr, 'F'},
    {"to", required_argument, nullptr, 'T'},
    {"dry-run", no_argument, nullptr, 'D'},
    {"line-ends", required_argument, nullptr, 'L'},
    {"bom", required_argument, nullptr, 'M'},
    {"report", required_argument, nullptr, 'R'},
    {"include", required_argument, nullptr, 'i'},
    {"exclude", required_argument, nullptr, 'x'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const OptionArgument ARGUMENTS[] = {{'o', "a file name"}, {'O', "a folder"}, {'F', "a code page"}, {'T', "a code page"}, {'R', "a file name"},
                                    {'L', "keep, lf or crlf"}, {'M', "keep, drop or add"}, {'i', "a pattern"},
                                    {'x', "a pattern"}, {'j', "a number of files"}, {0, nullptr}};

const Command COMMAND = {PROGRAM, USAGE, HELP, SEQCONV_CONVERT_VERSION, "o:j:qvh", LONG_OPTIONS, ARGUMENTS,
                         STATUS_TROUBLE};

struct Tally {
    int converted, already, unsure, refused, failed;
};

int status_of(int result)
{
    return result == RESULT_FAILED                                 ? STATUS_TROUBLE
           : result == RESULT_CONVERTED || result == RESULT_ALREADY ? STATUS_DONE
                                                                    : STATUS_NOT_DONE;
}

void count(Tally *t, int result)
{
    switch (result) {
    case RESULT_CONVERTED:
        ++t->converted;
        break;
    case RESULT_ALREADY:
        ++t->already;
        break;
    case RESULT_UNSURE:
        ++t->unsure;
        break;
    case RESULT_FAILED:
        ++t->failed;
        break;
    default:
        ++t->refused;
        break;
    }
}

const char *shown(const char *input) { return std::strcmp(input, "-") == 0 ? "(standard input)" : input; }

// The progress line, on a terminal, for a run over a second: written over
// itself, and cleared for any other line and at the end.
bool progress_wanted, progress_shown;
timespec started, last_shown;
int files_done;
unsigned long long bytes_done;

double seconds_since(const timespec &t)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec - t.tv_sec) + static_cast<double>(now.tv_nsec - t.tv_nsec) / 1e9;
}

void clear_progress()
{
    if (progress_shown)
        std::fputs("\r\033[K", stderr);
    progress_shown = false;
}

void show_progress()
{
    const double elapsed = seconds_since(started);
    if (!progress_wanted || elapsed < 1 || (progress_shown && seconds_since(last_shown) < 0.25))
        return;
    const double mib = static_cast<double>(bytes_done) / (1 << 20);
    std::fprintf(stderr, "\r\033[K%s: %d file%s, %.1f MiB, %.1f MiB/s", PROGRAM, files_done,
                 files_done == 1 ? "" : "s", mib, mib / elapsed);
    clock_gettime(CLOCK_MONOTONIC, &last_shown);
    progress_shown = true;
}

// --to: a line for each character the page lacks, where it first stands.
void say_missing(const ConvertJob *job, const ConvertOutcome &o, const char *name)
{
    for (int k = 0; k < o.missing_count; ++k) {
        const MissingCharacter &m = o.missing[k];
        unsigned char shown_as[5] = {0};
        if (m.code_point >= 0xA0)
            utf8_encode(m.code_point, shown_as);
        std::fprintf(stderr, "%s: %s:%llu:%llu: U+%04X%s%s%s has no byte in %s (%llu time%s, first here)\n", PROGRAM,
                     name, m.line, m.column, m.code_point, shown_as[0] ? " \"" : "",
                     reinterpret_cast<const char *>(shown_as), shown_as[0] ? "\"" : "",
                     CODE_PAGES[job->to_page].name, m.times, m.times == 1 ? "" : "s");
    }
}

// The line a file gets: always where it was not converted; with -v or a
// dry run for every file.
void say(const ConvertJob *job, const ConvertOutcome &o, bool verbose)
{
    const char *name = shown(job->input);
    if (o.message[0] || verbose || job->dry_run)
        clear_progress();
    if (o.message[0]) {
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, o.message);
        say_missing(job, o, name);
    } else if (verbose || job->dry_run) {
        const char *would = job->dry_run ? "would be " : "";
        if (o.result == RESULT_ALREADY)
            std::fprintf(stderr, "%s: %s: utf-8 already, %skept as it is\n", PROGRAM, name, would);
        else
            std::fprintf(stderr, "%s: %s: %sconverted from %s\n", PROGRAM, name, would, o.from);
    }
}

// Files at once by default: one a processor this process may run on.
// (Windows and WebAssembly have no worker processes here: one file at a
// time.)
int processor_count()
{
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    return 1;
#else
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n < 1 ? 1 : n > WORKERS_MAX ? WORKERS_MAX : n;
#endif
}

// A count as -j gives it: digits only, or -1.
int parse_count(const char *text)
{
    long n = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9' || n > 1000)
            return -1;
        n = n * 10 + (*p - '0');
    }
    return text[0] ? static_cast<int>(n) : -1;
}

ConvertJob job;
Tally tally;
bool verbose;
const char *out_dir;
char out_path[PATH_MAX];
int status;

// The folders of path (all but what follows its last /), made where they
// are missing, as mkdir -p makes them; those of the last path made are
// not made again. Returns 0 or errno.
char folders_made[PATH_MAX];

int make_folders(char *path)
{
    const char *last = std::strrchr(path, '/');
    const std::size_t folders = static_cast<std::size_t>(last - path);
    if (std::strlen(folders_made) == folders && std::strncmp(folders_made, path, folders) == 0)
        return 0;
    folders_made[0] = '\0';
    for (char *slash = std::strchr(path + 1, '/'); slash; slash = std::strchr(slash + 1, '/')) {
        *slash = '\0';
        const int error = make_folder(path);
        *slash = '/';
        if (error != 0 && error != EEXIST)
            return error;
    }
    std::memcpy(folders_made, path, folders);
    folders_made[folders] = '\0';
    return 0;
}

// The path of an input's result under --out-dir: the input's as given,
// less a leading "/" or "./". None for a path through "..", which could
// lead out of the folder. Its folders are made, DIR's own too.
bool out_dir_path(const char *input, ConvertOutcome *o)
{
    static char own[PATH_MAX];
    if (WINDOWS) {
        // (On Windows, less its drive, its \ as /.)
        if (((input[0] | 0x20) >= 'a' && (input[0] | 0x20) <= 'z') && input[1] == ':')
            input += 2;
        std::snprintf(own, sizeof own, "%s", input);
        for (char *p = own; *p; ++p)
            *p = *p == '\\' ? '/' : *p;
        input = own;
    }
    while (input[0] == '/' || (input[0] == '.' && input[1] == '/'))
        input += input[0] == '/' ? 1 : 2;
    for (const char *p = input; *p; p = std::strchr(p, '/') ? std::strchr(p, '/') + 1 : p + std::strlen(p)) {
        if (p[0] == '.' && p[1] == '.' && (p[2] == '/' || p[2] == '\0')) {
            o->result = RESULT_REFUSED;
            std::snprintf(o->message, sizeof o->message, "not converted: its path leads out of --out-dir by \"..\"");
            return false;
        }
    }
    if (std::snprintf(out_path, sizeof out_path, "%s/%s", out_dir, input) >= static_cast<int>(sizeof out_path)) {
        o->result = RESULT_FAILED;
        std::snprintf(o->message, sizeof o->message, "cannot write the result: %s", std::strerror(ENAMETOOLONG));
        return false;
    }
    const int error = job.dry_run ? 0 : make_folders(out_path);
    if (error != 0) {
        o->result = RESULT_FAILED;
        std::snprintf(o->message, sizeof o->message, "cannot make a folder for the result: %s",
                      std::strerror(error));
        return false;
    }
    job.output = out_path;
    return true;
}

// --report: a line a file, through the one writer, whole at the end.
const char *report_path;
OutputFile report_file;
bool report_failed;

void report_text(const char *text)
{
    if (report_path && !report_failed &&
        write_output(&report_file, text, std::strlen(text)) != OUTPUT_OK)
        report_failed = true;
}

const char *action_of(const ConvertJob *j, int result)
{
    static const char *const DONE[] = {"converted", "kept", "unsure", "refused", "skipped", "failed"};
    static const char *const WOULD[] = {"would-convert", "would-keep", "unsure", "refused", "skipped", "failed"};
    return (j->dry_run ? WOULD : DONE)[result];
}

void report_line(const ConvertJob *j, const ConvertOutcome &o)
{
    static char line[4 * PATH_MAX + 1024];
    quote_name(j->input, line, 4 * PATH_MAX + 3);
    std::size_t n = std::strlen(line);
    std::snprintf(line + n, sizeof line - n, "\t%s\t%s\t%d\t%s\t%s\t%llu\t%llu\t%llu\t%s\t%s\t", o.kind, o.page,
                  o.times, o.sure ? "yes" : "no", action_of(j, o.result), o.bytes_in, o.bytes_out, o.lines_kept,
                  o.ends_in, o.line_ends);
    n = std::strlen(line);
    // The message as the one field it is: a tab or line break in it (from
    // a name) shown as a space.
    const char *message = o.message[0] ? o.message : "-";
    for (std::size_t i = 0; message[i] && n + 2 < sizeof line; ++i)
        line[n++] = message[i] == '\t' || message[i] == '\n' ? ' ' : message[i];
    line[n++] = '\n';
    line[n] = '\0';
    report_text(line);
}

// One input converted (here, or in a worker of -j).
void convert_one(const char *input, ConvertOutcome *outcome)
{
    job.input = input;
    *outcome = ConvertOutcome{};
    if (!out_dir || out_dir_path(input, outcome))
        convert_file(&job, outcome);
}

// ... and its outcome said and counted, in the order of the inputs.
void tell_one(const char *input, const ConvertOutcome *outcome)
{
    job.input = input;
    say(&job, *outcome, verbose);
    report_line(&job, *outcome);
    count(&tally, outcome->result);
    if (status_of(outcome->result) > status)
        status = status_of(outcome->result);
    ++files_done;
    bytes_done += outcome->bytes_in;
    show_progress();
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
bool workers_on;
#endif

void run(const char *input)
{
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    if (workers_on) {
        give_to_workers(input);
        return;
    }
#endif
    static ConvertOutcome outcome;
    convert_one(input, &outcome);
    tell_one(input, &outcome);
}

// --include and --exclude: patterns of the shell's, on the path of a file
// below the folder walked, or on its name where a pattern holds no /.
constexpr int PATTERNS_MAX = 64;
const char *includes[PATTERNS_MAX], *excludes[PATTERNS_MAX];
int include_count, exclude_count;
std::size_t walked_length;  // of the folder operand walked, its / after it

bool matches_any(const char *const *patterns, int count, const char *below)
{
    const char *slash = std::strrchr(below, '/');
    const char *name = slash ? slash + 1 : below;
    for (int i = 0; i < count; ++i)
        if (pattern_matches(patterns[i], std::strchr(patterns[i], '/') ? below : name))
            return true;
    return false;
}

[[maybe_unused]] bool taken(const char *path)  // (no walk in WebAssembly)
{
    const char *below = std::strlen(path) > walked_length ? path + walked_length : path;
    return (include_count == 0 || matches_any(includes, include_count, below)) &&
           !matches_any(excludes, exclude_count, below);
}

#if defined(_WIN32)

// A folder's regular files, its folders' too; a link or junction (a
// reparse point) is not followed, nor a folder that cannot be read
// entered (that is said). walk_path holds the folder, length bytes.
char walk_path[4 * PATH_MAX];
char out_dir_full[4 * PATH_MAX];

bool is_out_dir(const char *folder)
{
    char full[4 * PATH_MAX];
    const DWORD n = GetFullPathNameA(folder, sizeof full, full, nullptr);
    return out_dir_full[0] && n > 0 && n < sizeof full && _stricmp(full, out_dir_full) == 0;
}

void walk(std::size_t length)
{
    WIN32_FIND_DATAA found;
    std::memcpy(walk_path + length, "/*", 3);
    HANDLE h = FindFirstFileExA(walk_path, FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    walk_path[length] = '\0';
    if (h == INVALID_HANDLE_VALUE) {
        run(walk_path);  // (its open fails as the walk's did: said and reported in its turn, as a file's)
        return;
    }
    do {
        const char *name = found.cFileName;
        const std::size_t n = std::strlen(name);
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
            (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || length + n + 4 > sizeof walk_path)
            continue;
        walk_path[length] = '/';
        std::memcpy(walk_path + length + 1, name, n + 1);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            if (taken(walk_path))
                run(walk_path);
        } else if (!is_out_dir(walk_path)) {
            walk(length + 1 + n);
        }
        walk_path[length] = '\0';
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

bool walk_folder(const char *operand)
{
    const DWORD n = out_dir ? GetFullPathNameA(out_dir, sizeof out_dir_full, out_dir_full, nullptr) : 0;
    if (n == 0 || n >= sizeof out_dir_full)
        out_dir_full[0] = '\0';
    std::size_t length = std::strlen(operand);
    if (length + 4 > sizeof walk_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(walk_path, operand, length + 1);
    while (length > 1 && (walk_path[length - 1] == '/' || walk_path[length - 1] == '\\'))
        walk_path[--length] = '\0';
    walk(length);
    return true;
}

#elif defined(__EMSCRIPTEN__)

// (WebAssembly's C library walks no folder this way: the page and the
// package give it files.)
bool walk_folder(const char *)
{
    errno = ENOTSUP;
    return false;
}

#else

// The folder --out-dir names, where it is inside a folder walked: its
// results are no inputs.
struct stat out_dir_stat;
bool out_dir_known;

// A folder's regular files, its folders' too; a symbolic link is not
// followed, nor a folder that cannot be read entered (that is said).
int visit(const char *path, const struct stat *st, int type, FTW *)
{
    if (type == FTW_D && out_dir_known && st->st_dev == out_dir_stat.st_dev && st->st_ino == out_dir_stat.st_ino)
        return FTW_SKIP_SUBTREE;
    if (type == FTW_F && taken(path))
        run(path);
    else if (type == FTW_DNR || type == FTW_NS)
        run(path);  // (its open fails as the walk's did: said and reported in its turn, as a file's)
    return 0;
}

bool walk_folder(const char *operand)
{
    out_dir_known = out_dir && stat(out_dir, &out_dir_stat) == 0;
    return nftw(operand, visit, 16, FTW_PHYS | FTW_ACTIONRETVAL) == 0;
}

#endif

void run_operand(const char *operand)
{
    struct stat st;
    if (std::strcmp(operand, "-") != 0 && stat(operand, &st) == 0 && S_ISDIR(st.st_mode)) {
        if (out_dir && !job.dry_run) {
            // Made first, so that a walk that meets it passes it by.
            std::snprintf(out_path, sizeof out_path, "%s/", out_dir);
            make_folders(out_path);  // where it cannot be, each file says so
        }
        const char last = operand[std::strlen(operand) - 1];
        walked_length = std::strlen(operand) + (last == '/' || (WINDOWS && last == '\\') ? 0 : 1);
        if (!walk_folder(operand)) {
            std::fprintf(stderr, "%s: %s: cannot read: %s\n", PROGRAM, operand, std::strerror(errno));
            status = STATUS_TROUBLE;
        }
        return;
    }
    run(operand);
}

}  // namespace

int main(int argc, char **argv)
{
    use_raw_std_streams();
    job.where = TO_STANDARD_OUTPUT;
    job.from_page = -1;
    job.to_page = -1;
    bool quiet = false, in_place = false;
    int jobs = processor_count();
    status = STATUS_DONE;
    for (int c; (c = next_option(&COMMAND, argc, argv, &status)) != -1;) {
        switch (c) {
        case 'o':
            job.output = optarg;
            job.where = TO_FILE;
            break;
        case 'O':
            out_dir = optarg;
            break;
        case 'I':
            in_place = true;
            break;
        case 'B':
            job.backup = optarg ? optarg : ".orig";
            if (job.backup[0] == '\0')
                return usage_error(&COMMAND, "--backup takes a suffix that is not empty", "");
            break;
        case 't':
            job.touch = true;
            break;
        case 'F':
            job.from_page = code_page_named(optarg);
            if (job.from_page < 0)
                return usage_error(&COMMAND, "--from takes a code page (seqconv-table --list), not ", optarg);
            break;
        case 'T':
            job.to_page = code_page_named(optarg);
            if (job.to_page < 0)
                return usage_error(&COMMAND, "--to takes a code page (seqconv-table --list), not ", optarg);
            break;
        case 'D':
            job.dry_run = true;
            break;
        case 'R':
            report_path = optarg;
            job.report = true;
            break;
        case 'i':
        case 'x':
            if ((c == 'i' ? include_count : exclude_count) == PATTERNS_MAX)
                return usage_error(&COMMAND, c == 'i' ? "--include" : "--exclude", " takes at most 64 patterns");
            (c == 'i' ? includes[include_count++] : excludes[exclude_count++]) = optarg;
            break;
        case 'L':
            job.line_ends = std::strcmp(optarg, "keep") == 0 ? LINE_ENDS_KEEP
                            : std::strcmp(optarg, "lf") == 0  ? LINE_ENDS_LF
                            : std::strcmp(optarg, "crlf") == 0 ? LINE_ENDS_CRLF
                                                               : -1;
            if (job.line_ends < 0)
                return usage_error(&COMMAND, "--line-ends takes keep, lf or crlf, not ", optarg);
            break;
        case 'M':
            job.bom = std::strcmp(optarg, "keep") == 0   ? BOM_KEEP
                      : std::strcmp(optarg, "drop") == 0 ? BOM_DROP
                      : std::strcmp(optarg, "add") == 0  ? BOM_ADD
                                                         : -1;
            if (job.bom < 0)
                return usage_error(&COMMAND, "--bom takes keep, drop or add, not ", optarg);
            break;
        case 'j':
            jobs = parse_count(optarg);
            if (jobs < 1 || jobs > WORKERS_MAX)
                return usage_error(&COMMAND, "-j takes a number of files from 1 to 64, not ", optarg);
            break;
        case 'q':
            quiet = true;
            break;
        case 'v':
            verbose = true;
            break;
        case 'h':
            return show_help(&COMMAND);
        case 'V':
            return show_version(&COMMAND);
        default:
            return status;
        }
    }
    int inputs = optind == argc ? 1 : argc - optind;
    if (in_place + (job.output != nullptr) + (out_dir != nullptr) > 1)
        return usage_error(&COMMAND, "-o, --out-dir and --in-place exclude each other", "");
    if (job.backup && !in_place)
        return usage_error(&COMMAND, "--backup goes with --in-place", "");
    if (job.touch && !in_place)
        return usage_error(&COMMAND, "--touch goes with --in-place", "");
    if (job.from_page >= 0 && job.to_page >= 0)
        return usage_error(&COMMAND, "--from and --to exclude each other", "");
    if (job.to_page >= 0 && job.bom != BOM_KEEP)
        return usage_error(&COMMAND, "--bom is for UTF-8 written, not --to's page", "");
    if (quiet && verbose)
        return usage_error(&COMMAND, "-q and -v exclude each other", "");
    if (in_place)
        job.where = IN_PLACE;
    if (out_dir)
        job.where = TO_FILE;
    for (int i = optind; i < argc; ++i) {
        struct stat st;
        if (std::strcmp(argv[i], "-") != 0 && stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) {
            if (job.where == TO_STANDARD_OUTPUT || job.output)
                return usage_error(&COMMAND, "a folder takes --out-dir or --in-place: ", argv[i]);
            inputs = 2;  // its files, many
        }
    }
    if (job.where != IN_PLACE && !out_dir && inputs > 1)
        return usage_error(&COMMAND, job.output ? "-o takes one input" : "standard output takes one input",
                           "; give --out-dir or --in-place for many files");
    for (int i = optind; i < argc && (in_place || out_dir); ++i)
        if (std::strcmp(argv[i], "-") == 0)
            return usage_error(&COMMAND, "--in-place and --out-dir take files, not standard input", "");
    if (optind == argc && (in_place || out_dir))
        return usage_error(&COMMAND, in_place ? "--in-place takes files" : "--out-dir takes files", "");
    if (choose_forms(environ, PROGRAM) != 0)
        return STATUS_TROUBLE;
    guard_temporary_files();
    if (report_path && open_output(report_path, &report_file) != OUTPUT_OK) {
        std::fprintf(stderr, "%s: cannot write the report %s: %s\n", PROGRAM, report_path,
                     std::strerror(report_file.error));
        return STATUS_TROUBLE;
    }
    report_text("file\tkind\tpage\ttimes\tsure\taction\tbytes in\tbytes out\tlines kept\tline ends in\t"
                "line ends out\tmessage\n");
    status = STATUS_DONE;
    clock_gettime(CLOCK_MONOTONIC, &started);
    progress_wanted = !quiet && isatty(2);
    if (out_dir && !job.dry_run)
        sync_new_files_later();
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    (void)jobs;
#else
    workers_on = inputs > 1 && jobs > 1;
    if (workers_on)
        start_workers(jobs, convert_one, tell_one, show_progress);
#endif
    if (optind == argc)
        run("-");
    for (int i = optind; i < argc; ++i)
        run_operand(argv[i]);
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    if (workers_on)
        finish_workers();
#endif
    clear_progress();
    // The new files, flushed to disk at once before they are said written.
    const int unsynced = out_dir && !job.dry_run ? sync_file_system(out_dir) : 0;
    if (unsynced != 0 && unsynced != ENOENT) {
        std::fprintf(stderr, "%s: cannot flush the results under %s to disk: %s\n", PROGRAM, out_dir,
                     std::strerror(unsynced));
        status = STATUS_TROUBLE;
    }
    if (report_path && (report_failed || finish_output(&report_file) != OUTPUT_OK)) {
        std::fprintf(stderr, "%s: cannot write the report %s: %s\n", PROGRAM, report_path,
                     std::strerror(report_file.error));
        abandon_output(&report_file);
        status = STATUS_TROUBLE;
    }
    if (inputs > 1 && !quiet)
        std::fprintf(stderr, "%s: %d converted, %d already UTF-8, %d unsure, %d refused, %d failed\n", PROGRAM,
                     tally.converted, tally.already, tally.unsure, tally.refused, tally.failed);
    return finish_standard_output(&COMMAND, status);
}
