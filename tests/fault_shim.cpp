// A library the tests preload into a command to make one system call fail
// as a full disk, a broken disk or a lost permission would make it, or to
// hold it a while so that a signal can arrive in the middle of a write:
//
//   FAULT_CALL=read|open|openat|write|fsync|fsync-folder|syncfs|fchmod|fchown|fsetxattr|close|sendfile|linkat|renameat
//                      (or several, a comma between)
//   FAULT_SKIP=N       the first N calls chosen go through
//   FAULT_NO_TMPFILE=1 no unnamed files (O_TMPFILE), as on a file system
//                      without them, whatever FAULT_CALL says
//   FAULT_ERRNO=N      the errno the call fails with (EIO where not given)
//   FAULT_SLEEP=S      instead of failing, sleep S seconds first, then go on
//   FAULT_PATH=TEXT    open and openat: only paths holding TEXT (an unnamed
//                      temporary file, O_TMPFILE, where TEXT begins with ".")
//
// Calls on descriptors fail only where the descriptor is a regular file
// past standard error (fsync-folder: a folder), so that the command's own
// messages still get out; each failure is said on standard error.
// (The shim defines read itself: the C library's fortified inline form of
// it must not be declared here.)
#undef _FORTIFY_SOURCE
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool chosen(const char *call)
{
    const char *want = std::getenv("FAULT_CALL");
    const std::size_t n = std::strlen(call);
    for (const char *p = want; p && *p; p = std::strchr(p, ',') ? std::strchr(p, ',') + 1 : nullptr)
        if (std::strncmp(p, call, n) == 0 && (p[n] == ',' || p[n] == '\0'))
            return true;
    return false;
}

bool on_file(int fd, bool folder)
{
    struct stat st;
    return fd > 2 && fstat(fd, &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

bool on_path(const char *path)
{
    const char *want = std::getenv("FAULT_PATH");
    return !want || (path && std::strstr(path, want));
}

bool on_temporary()
{
    const char *want = std::getenv("FAULT_PATH");
    return !want || want[0] == '.';
}

// Whether the call is to fail now: after the sleep it asks for, if any.
bool fault(const char *call)
{
    const char *sleep_for = std::getenv("FAULT_SLEEP");
    if (sleep_for) {
        sleep(static_cast<unsigned>(std::atoi(sleep_for)));
        return false;
    }
    static int skipped;
    const char *skip = std::getenv("FAULT_SKIP");
    if (skip && skipped < std::atoi(skip)) {
        ++skipped;
        return false;
    }
    const char *number = std::getenv("FAULT_ERRNO");
    errno = number ? std::atoi(number) : EIO;
    const int saved = errno;
    std::fprintf(stderr, "fault_shim: %s fails with errno %d\n", call, saved);
    errno = saved;
    return true;
}

template <typename F> F next(const char *name) { return reinterpret_cast<F>(dlsym(RTLD_NEXT, name)); }

}  // namespace

extern "C" {

int open(const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    if (chosen("open") && on_path(path) && fault("open"))
        return -1;
    return next<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

int openat(int dir, const char *path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    // (An unnamed temporary file has no path to match: it is taken for
    // the one a FAULT_PATH beginning with "." names.)
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed && std::getenv("FAULT_NO_TMPFILE")) {
        errno = EOPNOTSUPP;  // a file system without unnamed files
        return -1;
    }
    if (chosen("openat") && (unnamed ? on_temporary() : on_path(path)) && fault("openat"))
        return -1;
    return next<int (*)(int, const char *, int, ...)>("openat")(dir, path, flags, mode);
}

ssize_t write(int fd, const void *data, size_t n)
{
    if (chosen("write") && on_file(fd, false) && fault("write"))
        return -1;
    return next<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, n);
}

int syncfs(int fd)
{
    if (chosen("syncfs") && fault("syncfs"))
        return -1;
    return next<int (*)(int)>("syncfs")(fd);
}

int fsync(int fd)
{
    if (((chosen("fsync") && on_file(fd, false)) || (chosen("fsync-folder") && on_file(fd, true))) &&
        fault("fsync"))
        return -1;
    return next<int (*)(int)>("fsync")(fd);
}

int fchmod(int fd, mode_t mode)
{
    if (chosen("fchmod") && on_file(fd, false) && fault("fchmod"))
        return -1;
    return next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    if (chosen("fchown") && on_file(fd, false) && fault("fchown"))
        return -1;
    return next<int (*)(int, uid_t, gid_t)>("fchown")(fd, owner, group);
}

int fsetxattr(int fd, const char *name, const void *value, size_t size, int flags)
{
    if (chosen("fsetxattr") && on_file(fd, false) && fault("fsetxattr"))
        return -1;
    return next<int (*)(int, const char *, const void *, size_t, int)>("fsetxattr")(fd, name, value, size, flags);
}

int close(int fd)
{
    if (chosen("close") && on_file(fd, false)) {
        // The descriptor is closed all the same, as a failing close does.
        next<int (*)(int)>("close")(fd);
        if (fault("close"))
            return -1;
        return 0;
    }
    return next<int (*)(int)>("close")(fd);
}

// (A read fails only from standard input: the command's own files read on.)
ssize_t read(int fd, void *buf, size_t n)
{
    if (fd == 0 && chosen("read") && fault("read"))
        return -1;
    return next<ssize_t (*)(int, void *, size_t)>("read")(fd, buf, n);
}

ssize_t sendfile(int out, int in, off_t *offset, size_t count)
{
    if (chosen("sendfile") && fault("sendfile"))
        return -1;
    return next<ssize_t (*)(int, int, off_t *, size_t)>("sendfile")(out, in, offset, count);
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
    if (chosen("linkat") && fault("linkat"))
        return -1;
    return next<int (*)(int, const char *, int, const char *, int)>("linkat")(from_dir, from, to_dir, to, flags);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    if (chosen("renameat") && fault("renameat"))
        return -1;
    return next<int (*)(int, const char *, int, const char *)>("renameat")(from_dir, from, to_dir, to);
}

}  // extern "C"
