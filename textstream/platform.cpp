// The descriptors under the text streams, on POSIX and on Windows. All
// translation is the text-stream layer's own: here every descriptor is
// read and written as raw bytes. (The Windows C runtime would otherwise
// fold CR LF, stop at 0x1A and write LF as CR LF itself, a second
// translation on top of ours.)
#include "textstream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(_WIN32)
#include <io.h>
#endif

namespace {

#if defined(_WIN32)
// Windows counts bytes of a read or write in an unsigned int.
unsigned io_count(std::size_t n) { return n > 0x40000000 ? 0x40000000u : static_cast<unsigned>(n); }
#else
std::size_t io_count(std::size_t n) { return n; }
#endif

}  // namespace

long long raw_read(int fd, void *buf, std::size_t n) { return read(fd, buf, io_count(n)); }

long long raw_write(int fd, const void *buf, std::size_t n) { return write(fd, buf, io_count(n)); }

void hold_std_descriptors()
{
#if !defined(_WIN32)
    // In order, so that each open takes the number just found free.
    for (int fd = 0; fd <= 2; ++fd)
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
#endif
}

void use_raw_std_streams()
{
    hold_std_descriptors();
#if defined(_WIN32)
    for (int fd = 0; fd <= 2; ++fd)
        _setmode(fd, _O_BINARY);
#endif
}

namespace {

int open_reading(const char *name, bool wait)
{
#if defined(_WIN32)
    (void)wait;
    int fd = open(name, O_RDONLY | O_BINARY);
#else
    int fd = open(name, O_RDONLY | O_CLOEXEC | (wait ? 0 : O_NONBLOCK));
#endif
    if (fd < 0)
        return -1;
    struct stat st;
    const bool unknown = fstat(fd, &st) != 0;
    if (unknown || S_ISDIR(st.st_mode)) {
        const int error = unknown ? errno : EISDIR;
        close(fd);
        errno = error;
        return -1;
    }
#if !defined(_WIN32)
    if (!wait)
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
#endif
    return fd;
}

}  // namespace

// Without waiting for a FIFO's writer: the open returns at once; reads
// then block again.
int open_raw_file(const char *name) { return open_reading(name, false); }

int open_raw_file_waiting(const char *name) { return open_reading(name, true); }

void close_raw_file(int fd) { close(fd); }

void internal_error(const char *program, const char *what)
{
    report_error_text(program, "internal error", what);
    _exit(EXIT_FAILED);
}

std::size_t fit_descriptor(int fd, std::size_t want)
{
#if defined(F_GETPIPE_SZ) && defined(F_SETPIPE_SZ)
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return want;
    int size = fcntl(fd, F_GETPIPE_SZ);
    if (size > 0 && static_cast<std::size_t>(size) < want && fcntl(fd, F_SETPIPE_SZ, static_cast<int>(want)) > 0)
        size = fcntl(fd, F_GETPIPE_SZ);
    return size > 0 && static_cast<std::size_t>(size) < want ? static_cast<std::size_t>(size) : want;
#else
    (void)fd;
    return want;
#endif
}
