// txtclean: cleans standard input line by line to standard output.
#include "txtclean.h"

namespace {

TextSource input;
TextSink output;

}  // namespace

int main()
{
    use_raw_std_streams();
    text_open_fd(&input, 0);
    text_sink_fd(&output, 1);
    clean_stream(&input, &output);
    return finish_streams("txtclean", &input, &output) != 0 ? EXIT_FAILED : EXIT_OK;
}
