// The companion commands' command line, written once.
#include "command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

// Turns a Command's data into option parsing, messages and exit statuses. A getopt failure goes
// from next_option through option_error to usage_error, while help and version text end in
// finish_standard_output, which settles the status.
int usage_error(const Command *c, const char *what, const char *detail)
{
    // Nothing is put between what and detail, so what brings its own trailing space.
    std::fprintf(stderr, "%s: %s%s; try '%s --help'\n", c->program, what, detail, c->program);
    return STATUS_USAGE;
}

namespace {

// What getopt stopped at, in the user's own spelling.
int option_error(const Command *c, char **argv)
{
    const char *arg = argv[optind - 1];
    for (const OptionArgument *a = c->arguments; a && a->option; ++a) {
        if (optopt == a->option) {
            char message[64];
            std::snprintf(message, sizeof message, "option needs %s: ", a->what);
            return usage_error(c, message, arg);
        }
    }
    // optopt is 0 for an unknown long option, which is then shown as typed; a short one is rebuilt
    // from optopt, since in a cluster such as -xz optind may not have moved past it yet.
    if (optopt != 0 && std::strncmp(arg, "--", 2) != 0) {
        char shown[3] = {'-', static_cast<char>(optopt), '\0'};
        return usage_error(c, "unknown option ", shown);
    }
    return usage_error(c, "unknown option ", arg);
}

}  // namespace

int next_option(const Command *c, int argc, char **argv, int *status)
{
    opterr = 0;
    const int got = getopt_long(argc, argv, c->short_options, c->long_options, nullptr);
    // getopt returns ':' for a missing argument only if short_options asks for it; callers see '?'
    // either way.
    if (got == '?' || got == ':') {
        *status = option_error(c, argv);
        return '?';
    }
    return got;
}

int show_help(const Command *c)
{
    std::fputs(c->usage, stdout);
    std::fputs(c->help, stdout);
    return finish_standard_output(c, 0);
}

int show_version(const Command *c)
{
    std::printf("%s (textfilters) %s\n", c->program, c->version);
    return finish_standard_output(c, 0);
}

int finish_standard_output(const Command *c, int status)
{
    // fflush catches text still buffered, ferror a write that failed earlier.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "%s: standard output: %s\n", c->program, std::strerror(errno));
        return c->output_failed;
    }
    return status;
}

void quote_name(const char *name, char *out, std::size_t room)
{
    std::size_t n = 0;
    const auto add = [&](const char *text) {  // room kept for the closing quote and the NUL
        for (; *text && n + 2 < room; ++text)
            out[n++] = *text;
    };
    add("\"");
    // Unsigned, so that bytes from 0x80 up don't compare below 0x20 and pass unescaped.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        char piece[5] = {static_cast<char>(*p), 0};
        if (*p == '"' || *p == '\\')
            piece[0] = '\\', piece[1] = static_cast<char>(*p);
        else if (*p == '\t')
            std::memcpy(piece, "\\t", 3);
        else if (*p == '\n')
            std::memcpy(piece, "\\n", 3);
        else if (*p < 0x20 || *p == 0x7F)
            std::snprintf(piece, sizeof piece, "\\x%02X", *p);
        add(piece);
    }
    out[n++] = '"';
    out[n] = '\0';
}
