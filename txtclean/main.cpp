// txtclean: cleans standard input line by line to standard output.
#include "txtclean.h"

#include <unistd.h>

namespace {

TextSource input;
TextSink output;

}  // namespace

int main()
{
    text_open_fd(&input, STDIN_FILENO);
    text_sink_fd(&output, STDOUT_FILENO);
    clean_stream(&input, &output);
    return finish_streams("txtclean", &input, &output) != 0 ? EXIT_FAILED : EXIT_OK;
}
