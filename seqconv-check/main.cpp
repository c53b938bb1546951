// seqconv-check: what a seqconv table leaves unconverted in its inputs,
// with where it is, and the traps in the table file.
#include "command_line.h"
#include "forms.h"
#include "textstream.h"
#include "seqconv_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#ifndef SEQCONV_CHECK_VERSION
#define SEQCONV_CHECK_VERSION "unknown"
#endif

extern char **environ;

namespace {

constexpr int STATUS_CLEAN = 0;
constexpr int STATUS_FOUND = 1;    // something was reported
constexpr int STATUS_TROUBLE = 2;  // a usage error (STATUS_USAGE), or a file that cannot be read

const char *const PROGRAM = "seqconv-check";

const char USAGE[] = "usage: seqconv-check [-t TABLE] [-q | -l] [FILE...]\n";

const char HELP[] =
    "Reports what a seqconv table leaves unconverted in each FILE (standard\n"
    "input if none, or -), and the traps in the table file itself, one finding a\n"
    "line as FILE:LINE:COLUMN: warning: ..., then a line per input.\n"
    "\n"
    "  -t, --table TABLE  the table (default: the file SEQCONVTAB names)\n"
    "  -q, --quiet        print nothing; the exit status tells\n"
    "  -l, --files-with-findings\n"
    "                     print only the name of each input with a finding\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "Exit status: 0 all clean, 1 something reported, 2 a usage error or a file\n"
    "that cannot be read. Example:\n"
    "  find . -name '*.txt' -print0 | xargs -0 seqconv-check -l -t t.tab\n";

const option LONG_OPTIONS[] = {
    {"table", required_argument, nullptr, 't'},
    {"quiet", no_argument, nullptr, 'q'},
    {"files-with-findings", no_argument, nullptr, 'l'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const OptionArgument ARGUMENTS[] = {{'t', "a table"}, {0, nullptr}};

const Command COMMAND = {PROGRAM, USAGE, HELP, SEQCONV_CHECK_VERSION, "t:qlh", LONG_OPTIONS, ARGUMENTS,
                         STATUS_TROUBLE};

TextSource table_stream;
TextSource input;
TableWords table_words;
unsigned short reading[128];  // the code page the table reads, where it reads one
bool has_reading;

int usage_error(const char *what, const char *detail) { return usage_error(&COMMAND, what, detail); }

void cannot_read(const char *name, int error)
{
    std::fprintf(stderr, "%s: %s: %s\n", PROGRAM, name, std::strerror(error ? error : EIO));
}

// The table named, read twice: word by word with where each stands, and
// by seqconv's own loader. Returns the loader's result, or 1 for a file
// that cannot be read.
constexpr int TABLE_UNREADABLE = 1;
int read_table(const char *path)
{
    for (int pass = 0; pass < 2; ++pass) {
        int fd = open_raw_file(path);
        if (fd < 0) {
            cannot_read(path, errno);
            return TABLE_UNREADABLE;
        }
        text_open_fd(&table_stream, fd);
        int result = pass == 0 ? read_table_words(&table_stream, &table_words) : load_table(&table_stream);
        close_raw_file(fd);
        if (pass == 0 ? result == TABLE_READ_ERROR : result == LOAD_READ_ERROR) {
            cannot_read(path, table_stream.error);
            return TABLE_UNREADABLE;
        }
        if (pass == 1)
            return result;
    }
    return TABLE_UNREADABLE;
}

// Checks one input; returns its status.
int check_file(const char *path, int show)
{
    const bool standard = std::strcmp(path, "-") == 0;
    const char *name = standard ? "(standard input)" : path;
    int fd = standard ? 0 : open_raw_file_waiting(path);  // a FIFO is read as cat reads it
    if (fd < 0) {
        cannot_read(path, errno);
        return STATUS_TROUBLE;
    }
    text_open_fd(&input, fd);
    InputReport r{};
    check_input(name, &input, fd, fields_are_utf8(true), replacements_are_utf8(), has_reading ? reading : nullptr,
                show, &r);
    const int error = input.error;
    if (!standard)
        close_raw_file(fd);
    if (error) {
        cannot_read(name, error);
        return STATUS_TROUBLE;
    }
    const bool found = r.unconverted > 0 || r.other_findings;
    if (found && show == SHOW_NAMES)
        std::printf("%s\n", name);
    return found ? STATUS_FOUND : STATUS_CLEAN;
}

int worst(int a, int b) { return a > b ? a : b; }

int finish(int status) { return finish_standard_output(&COMMAND, status); }

}  // namespace

int main(int argc, char **argv)
{
    hold_std_descriptors();
    const char *table = nullptr;
    int show = SHOW_ALL;
    bool quiet = false, names = false;
    int status = STATUS_CLEAN;
    for (int c; (c = next_option(&COMMAND, argc, argv, &status)) != -1;) {
        switch (c) {
        case 't':
            table = optarg;
            break;
        case 'q':
            quiet = true;
            break;
        case 'l':
            names = true;
            break;
        case 'h':
            return show_help(&COMMAND);
        case 'V':
            return show_version(&COMMAND);
        default:
            return status;
        }
    }
    if (quiet && names)
        return usage_error("-q and -l exclude each other", "");
    if (choose_forms(environ, PROGRAM) != 0)
        return STATUS_TROUBLE;
    show = quiet ? SHOW_NOTHING : names ? SHOW_NAMES : SHOW_ALL;
    if (!table) {
        // Found as seqconv finds it; spaces before the name are no part of it.
        table = find_env_value(environ, "SEQCONVTAB");
        if (!table)
            return usage_error("no table: give -t TABLE or set SEQCONVTAB", "");
        while (*table == ' ')
            ++table;
    }
    if (*table == '\0')
        return usage_error("the table's name is empty", "");

    const int loaded = read_table(table);
    if (loaded == TABLE_UNREADABLE)
        return finish(STATUS_TROUBLE);
    status = report_table(table, &table_words, loaded, show) > 0 ? STATUS_FOUND : STATUS_CLEAN;
    if (loaded != LOAD_OK)
        return finish(STATUS_FOUND);  // seqconv would refuse it: nothing to convert by

    has_reading = table_reading(reading);
    // Once a write has failed, no more is read: the findings would be lost.
    if (optind == argc) {
        if (!std::ferror(stdout))
            status = worst(status, check_file("-", show));
    } else {
        for (int i = optind; i < argc && !std::ferror(stdout); ++i)
            status = worst(status, check_file(argv[i], show));
    }
    return finish(status);
}
