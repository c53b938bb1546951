// What both systems' writers share (output_file.cpp, on POSIX, and
// output_file_windows.cpp): the writes of a file open for output, and a
// text made whole in memory written through the writer.
#include "output_file.h"

#include "textstream.h"

#include <cerrno>
#include <unistd.h>

int write_output(OutputFile *out, const char *text, std::size_t n)
{
    // Cut only now, with the text made, so that a failure before leaves
    // the file as it was; once, before the first of the writes.
    if (out->way == OUTPUT_IN_PLACE && !out->cut && ftruncate(out->fd, 0) != 0) {
        out->error = errno;
        return OUTPUT_CANNOT_WRITE;
    }
    out->cut = true;
    while (n > 0) {
        const long long done = raw_write(out->fd, text, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0) {
            out->error = errno;
            return OUTPUT_CANNOT_WRITE;
        }
        text += done;
        n -= static_cast<std::size_t>(done);
    }
    return OUTPUT_OK;
}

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
