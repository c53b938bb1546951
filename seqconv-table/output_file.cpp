// Writing the file the user named, as a shell's '>' and 'sort -o' do: a
// symbolic link is followed to its target, a device or FIFO is written to
// where it is, and a regular file is replaced whole or not at all, by a
// temporary file in its own folder that is flushed to disk, given the old
// file's mode and owner, and renamed over it. The temporary file is
// removed on every way out, a signal included.
#include "seqconv_table.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int LINK_HOPS_MAX = 40;  // as the kernel allows in one path
const int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

// The temporary file a signal handler must remove: set and cleared with
// the signals blocked, so that the handler never sees half of a change.
volatile std::sig_atomic_t temporary_armed;
char armed_path[PATH_MAX];

extern "C" void remove_temporary_and_stop(int sig)
{
    if (temporary_armed)
        unlink(armed_path);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered as the handler returns: the usual death
}

sigset_t block_cleanup_signals()
{
    sigset_t set, old;
    sigemptyset(&set);
    for (int sig : CLEANUP_SIGNALS)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

void restore_signals(const sigset_t *old) { sigprocmask(SIG_SETMASK, old, nullptr); }

int fail(OutputFile *out, int result, int error)
{
    out->error = error;
    return result;
}

bool copy_path(char *to, const char *from, std::size_t len)
{
    if (len >= PATH_MAX)
        return false;
    std::memcpy(to, from, len);
    to[len] = '\0';
    return true;
}

// Follows symbolic links from path to the file they end at, which need
// not exist. Returns 0 or an errno value.
int follow_links(const char *path, char *target)
{
    if (!copy_path(target, path, std::strlen(path)))
        return ENAMETOOLONG;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (lstat(target, &st) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(st.st_mode))
            return 0;
        if (hops == LINK_HOPS_MAX)
            return ELOOP;
        char link[PATH_MAX], next[PATH_MAX];
        ssize_t n = readlink(target, link, sizeof link - 1);
        if (n < 0)
            return errno;
        link[n] = '\0';
        // A relative link is relative to the folder that holds it.
        const char *slash = std::strrchr(target, '/');
        int dir_len = link[0] == '/' || !slash ? 0 : static_cast<int>(slash - target + 1);
        int len = std::snprintf(next, sizeof next, "%.*s%s", dir_len, target, link);
        if (len < 0 || len >= PATH_MAX)
            return ENAMETOOLONG;
        std::memcpy(target, next, static_cast<std::size_t>(len) + 1);
    }
}

// The folder of path ("." for a bare name) and the name within it.
void split_path(const char *path, char *folder, const char **name)
{
    const char *slash = std::strrchr(path, '/');
    if (!slash) {
        std::strcpy(folder, ".");
        *name = path;
        return;
    }
    std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    copy_path(folder, path, len);
    *name = slash + 1;
}

mode_t new_file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
}

// The old file's owner where the writer may set it (the group alone where
// only that is allowed), then its mode, which a change of owner may clear.
void keep_owner_and_mode(const OutputFile *out)
{
    if (!out->existed) {
        fchmod(out->fd, new_file_mode());
        return;
    }
    if (fchown(out->fd, out->old.st_uid, out->old.st_gid) != 0 &&
        fchown(out->fd, static_cast<uid_t>(-1), out->old.st_gid) != 0) {
        // Neither may be set: the file is the writer's, as any new one.
    }
    fchmod(out->fd, out->old.st_mode & 07777);
}

int open_temporary(OutputFile *out)
{
    const char *name;
    split_path(out->target, out->folder, &name);
    int len = std::snprintf(out->temporary, sizeof out->temporary, "%s/.%s.XXXXXX", out->folder, name);
    if (len < 0 || len >= PATH_MAX)
        return fail(out, OUTPUT_CANNOT_CREATE, ENAMETOOLONG);
    sigset_t old = block_cleanup_signals();
    out->fd = mkstemp(out->temporary);
    int error = errno;
    if (out->fd >= 0) {
        std::memcpy(armed_path, out->temporary, static_cast<std::size_t>(len) + 1);
        temporary_armed = 1;
    }
    restore_signals(&old);
    if (out->fd < 0)
        return fail(out, OUTPUT_CANNOT_CREATE, error);
    out->replacing = true;
    keep_owner_and_mode(out);
    return OUTPUT_OK;
}

void disarm()
{
    sigset_t old = block_cleanup_signals();
    temporary_armed = 0;
    restore_signals(&old);
}

void sync_folder(const char *folder)
{
    int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

void guard_temporary_files()
{
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_stop;
    sigemptyset(&action.sa_mask);
    for (int sig : CLEANUP_SIGNALS)
        sigaddset(&action.sa_mask, sig);
    for (int sig : CLEANUP_SIGNALS) {
        struct sigaction was;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
    // Over a file-size limit a write fails with EFBIG, to be reported.
    std::signal(SIGXFSZ, SIG_IGN);
}

int open_output(const char *path, OutputFile *out)
{
    out->fd = -1;
    out->replacing = false;
    out->existed = false;
    out->error = 0;
    out->folder[0] = '\0';
    int error = follow_links(path, out->target);
    if (error != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, error);
    if (stat(out->target, &out->old) == 0) {
        if (S_ISDIR(out->old.st_mode))
            return fail(out, OUTPUT_CANNOT_WRITE, EISDIR);
        if (!S_ISREG(out->old.st_mode)) {
            // A device, FIFO or socket: written where it is, never replaced.
            out->fd = open(out->target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
            return out->fd < 0 ? fail(out, OUTPUT_CANNOT_WRITE, errno) : OUTPUT_OK;
        }
        out->existed = true;
    } else if (errno != ENOENT) {
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    }
    return open_temporary(out);
}

int write_output(OutputFile *out, const char *text, std::size_t n)
{
    while (n > 0) {
        ssize_t done = write(out->fd, text, n);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return fail(out, OUTPUT_CANNOT_WRITE, errno);
        text += done;
        n -= static_cast<std::size_t>(done);
    }
    return OUTPUT_OK;
}

int finish_output(OutputFile *out)
{
    if (out->replacing && fsync(out->fd) != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    int closed = close(out->fd);
    out->fd = -1;
    if (closed != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    if (!out->replacing)
        return OUTPUT_OK;
    sigset_t old = block_cleanup_signals();
    int renamed = rename(out->temporary, out->target);
    int error = errno;
    if (renamed == 0) {
        temporary_armed = 0;
        out->replacing = false;
    }
    restore_signals(&old);
    if (renamed != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, error);
    sync_folder(out->folder);
    return OUTPUT_OK;
}

void abandon_output(OutputFile *out)
{
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    if (out->replacing) {
        unlink(out->temporary);
        disarm();
        out->replacing = false;
    }
}

int write_table_file(const char *path, const char *text, std::size_t n, OutputFile *out)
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
