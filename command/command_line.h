// The command line of the companion commands (seqconv-table,
// seqconv-check): options by getopt_long, --help and --version, a usage
// error as one line on standard error with status 2, and standard output
// checked once, at the end.
#ifndef COMMAND_COMMAND_LINE_H
#define COMMAND_COMMAND_LINE_H

#include <cstddef>
#include <getopt.h>

constexpr int STATUS_USAGE = 2;  // a usage error, in every companion command

// An option that takes an argument, and what its usage error calls that
// argument ("a file name", "a table").
struct OptionArgument {
    char option;
    const char *what;
};

struct Command {
    const char *program;
    const char *usage;      // "usage: ..." lines
    const char *help;       // the rest of --help
    const char *version;    // the package's version
    const char *short_options;
    const option *long_options;
    const OptionArgument *arguments;  // ended by {0, nullptr}
    int output_failed;      // the status when standard output fails
};

// Writes "PROGRAM: WHAT DETAIL; try 'PROGRAM --help'"; returns STATUS_USAGE.
int usage_error(const Command *c, const char *what, const char *detail);

// Reads the next option as getopt_long does, with getopt's own messages
// off. Returns the option, -1 at the end of the options, or '?' where it
// wrote the usage error for an unknown option or a missing argument
// (*status then STATUS_USAGE).
int next_option(const Command *c, int argc, char **argv, int *status);

// --help and --version: written to standard output, then
// finish_standard_output.
int show_help(const Command *c);
int show_version(const Command *c);

// Flushes standard output; a failure there is reported and turns status
// into c->output_failed.
int finish_standard_output(const Command *c, int status);

// A file's name in double quotes for a line of tab-separated fields, with
// \, ", tab, CR, LF and every other control byte escaped (\t, \n, \xHH):
// no name can break a line or a field. Writes at most room bytes (at
// least 3), the NUL included: a name too long for them is cut, its quotes
// still closed (4 a byte of the name, and 3, is always room enough).
void quote_name(const char *name, char *out, std::size_t room);

#endif
