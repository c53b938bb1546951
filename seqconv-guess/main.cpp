// seqconv-guess: names the shipped code page each file is in (or ascii,
// utf-8, utf-16le, utf-16be, binary), or with --table the table that
// converts it to UTF-8.
#include "command_line.h"
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "forms.h"
#include "language_pairs.h"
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

// Turns the command line into one output form and a candidate count, then takes the operands in
// order through guess_file, which opens a file, has file_verdict judge it and hands the Verdict to
// report for printing. A file's candidates must be printed before the next file is judged, since
// the ranked pages and the counts they came from are shared storage that file_verdict fills anew.
// A file that fails gets a message on standard error and the run goes on; the exit status is the
// worst one met.
extern char **environ;

#ifndef SEQCONV_GUESS_VERSION
#define SEQCONV_GUESS_VERSION "unknown"
#endif

namespace {

// The numbers rise with severity, and worst() depends on that: it merges two files' statuses by
// taking the larger.
constexpr int STATUS_NAMED = 0;
constexpr int STATUS_UNDECIDED = 1;  // a file's page could not be told
constexpr int STATUS_TROUBLE = 2;    // a usage error (STATUS_USAGE), or a file that cannot be read

const char *const PROGRAM = "seqconv-guess";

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

// T, F and V are missing from the short options "n:h" in COMMAND, so they serve just as the values
// that stand for --table, --format and --version in main's switch.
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


void print_reasons(const char *name, const PageScore &s)
{
    // The division drops the fraction, so candidates with different scores can print the same
    // number: 807 and 800 both show as 100. Comparisons elsewhere use the undivided score.
    std::printf("%s: %s: score %lld; ", name, CODE_PAGES[s.page].name, s.score / 8);
    // A negative language means that none was matched, and it must not index LANGUAGES.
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

// The counts c have to be those the ranking was made from (Verdict's ranked_by), because same_text
// compares two pages over them. For a mixed file they cover just the lines that are not UTF-8.
void print_candidates(const FileCounts *c, const char *name, int count, int wanted)
{
    const PageScore *ranked = verdict_candidates();
    int shown = 0;
    for (int i = 0; i < count && shown < wanted; ++i) {
        bool repeat = false;
        // A page that reads the bytes as an earlier one does, with an equal score, was already
        // named under that one and takes up no place. With A and B alike, C different and 2
        // wanted, A is shown with "A = B", B is skipped and C comes second.
        for (int j = 0; j < i && !repeat; ++j)
            repeat = same_text(c, ranked[j].page, ranked[i].page) && ranked[j].score == ranked[i].score;
        if (repeat)
            continue;
        print_reasons(name, ranked[i]);
        ++shown;
        // Runs to the end of the ranking, not to wanted, so that a page's equals are named even
        // where they rank below the last one shown.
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
    // For the page cp437 this gives the folder followed by /cp437-to-utf8.tab.
    std::snprintf(path, sizeof path, "%s/%s-to-utf8.tab", folder, page);
    if (access(path, R_OK) != 0) {
        std::fprintf(stderr, "%s: %s: %s, but its table %s cannot be read: %s\n", PROGRAM, name, page, path,
                     std::strerror(errno));
        return STATUS_TROUBLE;
    }
    std::printf("%s\n", path);
    return STATUS_NAMED;
}

constexpr int FORM_LINES = 0;  // FILE: NAME, a line a file
constexpr int FORM_TABLE = 1;  // --table: the table's path, or nothing
constexpr int FORM_TSV = 2;    // --format tsv

// For lines and tsv the status follows v.sure alone. The table form is stricter: a sure verdict
// that is not a single code page, even ascii, still returns STATUS_UNDECIDED.
int report(const Verdict &v, const char *name, int form, int candidates)
{
    const int status = v.sure ? STATUS_NAMED : STATUS_UNDECIDED;
    if (form == FORM_TSV) {
        char quoted[4 * PATH_MAX + 3];
        quote_name(name, quoted, sizeof quoted);
        std::fputs(quoted, stdout);
        // Empty fields are written as "-" so that no column is blank. A UTF-8 file mis-decoded
        // twice as cp1252 gives mojibake, cp1252, 2, yes, -. The page is tested first because -1
        // stands for no page.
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
        // The kind is tested and not the page number, since mojibake and mixed verdicts carry a
        // page too, though its table alone would not convert the whole file.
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
    // Filled by file_verdict only when it returns 0, so after an error it still holds the previous
    // file's verdict and must not be read.
    static Verdict v;
    int status = STATUS_TROUBLE;
    const int error = file_verdict(fd, &v);
    if (error != 0) {
        std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, std::strerror(error));
    } else {
        // ranked_by is null where no pages were ranked, as for ascii; -n then prints just the
        // usual line. For an undecided page the candidates come first and the question after them.
        if (candidates > 0 && v.ranked_by)
            print_candidates(v.ranked_by, name, v.ranked_count, candidates);
        status = report(v, name, form, candidates);
    }
    // Descriptor 0 was not opened here, so it is left open.
    if (!standard)
        close_raw_file(fd);
    return status;
}

int worst(int a, int b) { return a > b ? a : b; }

}  // namespace

int main(int argc, char **argv)
{
    hold_std_descriptors();
    int candidates = 0, status = STATUS_NAMED;
    bool table = false, tsv = false;
    for (int c; (c = next_option(&COMMAND, argc, argv, &status)) != -1;) {
        switch (c) {
        case 'n': {
            char *end = nullptr;
            const long n = std::strtol(optarg, &end, 10);
            // An empty argument, trailing characters as in "5x", and numbers out of range are
            // refused. strtol returns LONG_MAX or LONG_MIN on overflow, which the range test
            // catches, so errno need not be looked at.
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
    // Adds the three choices as 0 or 1 each: --table with -n 3 makes 2 and is refused, while
    // --table given twice still counts once.
    if (table + tsv + (candidates > 0) > 1)
        return usage_error(&COMMAND, "-n, --table and --format exclude each other", "");
    if (choose_forms(environ, PROGRAM) != 0)
        return STATUS_TROUBLE;
    const int form = tsv ? FORM_TSV : table ? FORM_TABLE : FORM_LINES;
    // Printed once, before any file is opened, so the heading is there even when no file can be
    // read.
    if (tsv)
        std::printf("file\tkind\tpage\ttimes\tsure\treason\n");
    // Once a write has failed, no more is read: the answers would be lost.
    if (optind == argc) {
        status = guess_file("-", candidates, form);
    } else {
        // Standard output may be buffered, so a failed write can show in ferror some files later
        // than the one whose line was lost.
        for (int i = optind; i < argc && !std::ferror(stdout); ++i)
            status = worst(status, guess_file(argv[i], candidates, form));
    }
    return finish_standard_output(&COMMAND, status);
}
