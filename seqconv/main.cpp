// seqconv: finds the conversion table through SEQCONVTAB, loads it, then
// converts standard input to standard output.
#include "forms.h"
#include "seqconv.h"

#include <cstring>

namespace {

constexpr int EXIT_BAD_FORM = 2;  // TEXTFILTERS_CPU names no form this processor has

TextSource table_stream;
TextSource input;
TextSink output;

void say(const char *text)
{
    text_write(&output, reinterpret_cast<const unsigned char *>(text), std::strlen(text));
}

// A start-up failure: its message on standard output, then the table's
// name as found in the environment.
int fail_startup(const char *message, const char *value)
{
    say(message);
    if (value)
        say(value);
    return EXIT_FAILED;
}

// Opens the table file for reading. Leading spaces of the value are not
// part of the name.
int open_table(const char *value)
{
    while (*value == ' ')
        ++value;
    return open_raw_file(value);
}

int load_named_table(const char *value)
{
    int fd = open_table(value);
    if (fd < 0)
        return fail_startup(STARTUP_CANNOT_OPEN, value);
    text_open_fd(&table_stream, fd);
    int loaded = load_table(&table_stream);
    close_raw_file(fd);
    switch (loaded) {
    case LOAD_OK:
        return EXIT_OK;
    case LOAD_WORD_TOO_LONG:
        return fail_startup(STARTUP_WORD_TOO_LONG, value);
    case LOAD_TOO_MANY:
        return fail_startup(STARTUP_TOO_MANY, value);
    default:
        return fail_startup(STARTUP_CANNOT_READ, value);
    }
}

// Output is checked once, at the end: a failed write turns any result
// into a failure.
int finish(int status)
{
    return finish_streams("seqconv", &input, &output) != 0 ? EXIT_FAILED : status;
}

}  // namespace

int main(int, char **, char **envp)
{
    use_raw_std_streams();
    if (choose_forms(envp, "seqconv") != 0)
        return EXIT_BAD_FORM;
    text_sink_fd(&output, 1);
    const char *value = find_env_value(envp, "SEQCONVTAB");
    if (!value)
        return finish(fail_startup(STARTUP_NO_TABLE, nullptr));
    int status = load_named_table(value);
    if (status != EXIT_OK)
        return finish(status);

    text_open_fd(&input, 0);
    convert_stream(&input, &output);
    return finish(EXIT_OK);
}
