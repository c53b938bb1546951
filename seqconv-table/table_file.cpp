// The table as text, and writing it out whole or not at all.
#include "seqconv_table.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

char *put_word(char *p, const unsigned char *word, int len)
{
    std::memcpy(p, word, static_cast<std::size_t>(len));
    return p + len;
}

int write_all(int fd, const char *text, std::size_t n)
{
    while (n > 0) {
        ssize_t done = write(fd, text, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return -1;
        text += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

// The mode a new file gets from open(..., 0666): mkstemp makes it 0600.
mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

char temporary_path[PATH_MAX];

}  // namespace

std::size_t format_table(const TableDraft *draft, char *text)
{
    char *p = text;
    for (int i = 0; i < draft->pair_count; ++i) {
        const TablePair *pair = &draft->pair[i];
        if (i > 0)
            *p++ = '\n';
        p = put_word(p, pair->replacement, pair->replacement_len);
        *p++ = ' ';
        p = put_word(p, pair->pattern, pair->pattern_len);
    }
    return static_cast<std::size_t>(p - text);
}

int write_table_file(const char *path, const char *text, std::size_t n)
{
    if (!path)
        return write_all(STDOUT_FILENO, text, n);

    int len = std::snprintf(temporary_path, sizeof temporary_path, "%s.XXXXXX", path);
    if (len < 0 || static_cast<std::size_t>(len) >= sizeof temporary_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = mkstemp(temporary_path);
    if (fd < 0)
        return -1;
    int result = write_all(fd, text, n);
    if (result == 0)
        result = fchmod(fd, new_file_mode());
    if (close(fd) != 0)
        result = -1;
    if (result == 0)
        result = rename(temporary_path, path);
    if (result != 0) {
        int error = errno;
        unlink(temporary_path);
        errno = error;
    }
    return result;
}
