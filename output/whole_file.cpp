// write_whole_file: the one way through the writer for a text made whole
// in memory, the same over either system's writer.
#include "output_file.h"

int write_whole_file(const char *path, const char *text, std::size_t n, OutputFile *out)
{
    int result = open_output(path, out);
    if (result == OUTPUT_OK)
        result = write_output(out, text, n);
    if (result == OUTPUT_OK)
        result = finish_output(out);
    if (result != OUTPUT_OK) {
        int error = out->error;
        abandon_output(out);
        out->error = error;
    }
    return result;
}
