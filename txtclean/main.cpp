// txtclean: cleans standard input line by line to standard output, in
// the charset TXTCLEANCHARSET names, if any.
#include "forms.h"
#include "txtclean.h"

namespace {

TextSource input;
TextSink output;

constexpr int EXIT_UNKNOWN_CHARSET = 2;
constexpr int EXIT_BAD_FORM = 2;  // TEXTFILTERS_CPU names no form this processor has

}  // namespace

int main(int, char **, char **envp)
{
    use_raw_std_streams();
    if (choose_forms(envp, "txtclean") != 0)
        return EXIT_BAD_FORM;
    const char *name = find_env_value(envp, "TXTCLEANCHARSET");
    if (choose_charset(name) == CHARSET_UNKNOWN) {
        report_error_text("txtclean", "unknown charset in TXTCLEANCHARSET", name, "; known: ", known_charsets(),
                          " (and their other names; see txtclean(1))");
        return EXIT_UNKNOWN_CHARSET;
    }
    text_open_fd(&input, 0);
    text_sink_fd(&output, 1);
    clean_stream(&input, &output);
    return finish_streams("txtclean", &input, &output) != 0 ? EXIT_FAILED : EXIT_OK;
}
