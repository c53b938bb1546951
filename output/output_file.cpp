// Writing the file the user named, doing nothing a shell's '>' could not:
// - a name of one of our own descriptors (/dev/stdout, /dev/fd/N,
//   /proc/self/fd/N) is written through that descriptor, where it stands,
//   as '-' is;
// - a symbolic link is followed to its target, a device or FIFO is
//   written where it is;
// - an existing regular file is opened for writing first, so that what '>'
//   may not write is refused as '>' refuses it. Where the new file can be
//   given its mode, owner and group and it has no other link, it is
//   replaced whole or not at all: a temporary file beside it, flushed to
//   disk and renamed over it. Otherwise (a folder we may not write, an
//   owner or group we may not give, a second hard link) it is written in
//   place, as '>' writes it. The new file gets the old one's extended
//   attributes (its ACL among them) and its flags (chattr) too, or the
//   file is written in place; so is a file in an append-only folder,
//   where no temporary file could be removed, and a file mounted over
//   another, which no rename can replace;
// - a new file is made whole or not at all by the same temporary file,
//   with the mode '>' would give it (the umask's, or the folder's
//   default ACL's).
// The temporary file is removed on every way out, any signal that ends
// the program included; where the file system allows, it has no name
// until it is renamed into place, and a kill -9 leaves nothing of it.
#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#endif

namespace {

constexpr int LINK_HOPS_MAX = 40;  // as the kernel allows in one path
constexpr int TEMPORARY_TRIES = 100;
// Every signal that ends the program by default, but those a fault
// raises (whatever made them may have broken the state the handler needs)
// and SIGXFSZ (ignored: the write fails instead); the real-time ones too.
const int CLEANUP_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                               SIGPIPE, SIGXCPU,
#ifdef SIGPOLL
                               SIGPOLL,
#endif
#ifdef SIGPWR
                               SIGPWR,
#endif
#ifdef SIGSTKFLT
                               SIGSTKFLT,
#endif
};

sigset_t cleanup_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CLEANUP_SIGNALS)
        sigaddset(&set, sig);
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        sigaddset(&set, sig);
#endif
    return set;
}
const char SHORT_TEMPORARY[] = ".seqconv-output";  // for a name too long to lend its own

// The temporary files a signal handler must remove (a command may write
// more than one at once: a result and its report): set and cleared with
// the signals blocked, so that the handler never sees half of a change.
constexpr int ARMED_MAX = 4;
struct Armed {
    const OutputFile *owner;  // nullptr: a free slot
    int folder;
    char name[sizeof OutputFile::temporary];
};
Armed armed[ARMED_MAX];

bool new_files_synced_later;  // by the caller's sync_file_system, at the end

extern "C" void remove_temporary_and_stop(int sig)
{
    for (const Armed &a : armed)
        if (a.owner)
            unlinkat(a.folder, a.name, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered as the handler returns: the usual death
}

sigset_t block_cleanup_signals()
{
    sigset_t set = cleanup_signals(), old;
    sigprocmask(SIG_BLOCK, &set, &old);
    return old;
}

void restore_signals(const sigset_t *old) { sigprocmask(SIG_SETMASK, old, nullptr); }

// out's temporary file no longer removed by a signal (the signals blocked).
void disarm_blocked(const OutputFile *out)
{
    for (Armed &a : armed)
        if (a.owner == out)
            a.owner = nullptr;
}

void disarm(const OutputFile *out)
{
    sigset_t old = block_cleanup_signals();
    disarm_blocked(out);
    restore_signals(&old);
}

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

// The descriptor N a path names by the folder of our descriptors in
// /proc, however it is written: /proc/thread-self/fd/N, /proc/PID/fd/N,
// /proc/self/task/TID/fd/N, a path through links or "..". -1 otherwise.
int descriptor_folder_entry(const char *path)
{
#ifdef __linux__
    const char *slash = std::strrchr(path, '/');
    if (!slash || slash[1] == '\0' || slash - path >= PATH_MAX)
        return -1;
    long fd = 0;
    for (const char *d = slash + 1; *d; ++d) {
        if (*d < '0' || *d > '9' || fd > INT_MAX / 10)
            return -1;
        fd = fd * 10 + (*d - '0');
    }
    char folder[PATH_MAX], real[PATH_MAX], ours[64];
    std::memcpy(folder, path, static_cast<std::size_t>(slash - path));
    folder[slash - path] = '\0';
    if (fd > INT_MAX || !realpath(folder[0] ? folder : "/", real))
        return -1;
    const long pid = static_cast<long>(getpid()), tid = static_cast<long>(gettid());
    std::snprintf(ours, sizeof ours, "/proc/%ld/fd", pid);
    if (std::strcmp(real, ours) == 0)
        return static_cast<int>(fd);
    std::snprintf(ours, sizeof ours, "/proc/%ld/task/%ld/fd", pid, tid);
    if (std::strcmp(real, ours) == 0)
        return static_cast<int>(fd);
#else
    (void)path;
#endif
    return -1;
}

// The descriptor a path names when it is one of ours: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N or the folder of
// our descriptors by another name. -1 otherwise.
int descriptor_named(const char *path)
{
    static const char *const STANDARD[] = {"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    for (int fd = 0; fd < 3; ++fd) {
        if (std::strcmp(path, STANDARD[fd]) == 0)
            return fd;
    }
    static const char *const FOLDERS[] = {"/dev/fd/", "/proc/self/fd/"};
    for (const char *folder : FOLDERS) {
        const std::size_t len = std::strlen(folder);
        if (std::strncmp(path, folder, len) != 0)
            continue;
        const char *digits = path + len;
        long fd = 0;
        for (const char *d = digits; *d; ++d) {
            if (*d < '0' || *d > '9' || fd > INT_MAX / 10)
                return -1;
            fd = fd * 10 + (*d - '0');
        }
        return *digits && fd <= INT_MAX ? static_cast<int>(fd) : -1;
    }
    return descriptor_folder_entry(path);
}

// Follows symbolic links from path to the file they end at, which need
// not exist, or to a name of one of our descriptors (*fd set, else -1).
// Returns 0 or an errno value.
int follow_links(const char *path, char *target, int *fd)
{
    if (!copy_path(target, path, std::strlen(path)))
        return ENAMETOOLONG;
    for (int hops = 0;; ++hops) {
        *fd = descriptor_named(target);
        if (*fd >= 0)
            return 0;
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

// ".NAME.XXXXXX" where that fits the folder's longest name, else a short
// name of our own: any name that fits the target's place gets a
// temporary file.
void temporary_name(OutputFile *out, const char *name, unsigned long seed)
{
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    long name_max = fpathconf(out->folder_fd, _PC_NAME_MAX);
    if (name_max <= 0 || name_max > NAME_MAX)
        name_max = NAME_MAX;
    const std::size_t len = std::strlen(name);
    const char *stem = len + 8 <= static_cast<std::size_t>(name_max) ? name : SHORT_TEMPORARY + 1;
    int at = std::snprintf(out->temporary, sizeof out->temporary, ".%s.", stem);
    for (int i = 0; i < 6; ++i, seed /= sizeof LETTERS - 1)
        out->temporary[at + i] = LETTERS[seed % (sizeof LETTERS - 1)];
    out->temporary[at + 6] = '\0';
}

unsigned long temporary_seed(int attempt)
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    unsigned long x = static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec) << 20 ^
                      static_cast<unsigned long>(getpid()) << 8 ^ static_cast<unsigned long>(attempt) * 2654435761u;
    x ^= x >> 13;
    x *= 0x9E3779B97F4A7C15u;
    return x ^ (x >> 29);
}

// Gives the temporary file a name no file has in the folder, and the
// signals' clean-up to remove it: by making it (of mode) where none is
// open, or by linking the unnamed one open on out->fd. Returns 0 or errno.
int name_temporary(OutputFile *out, mode_t mode)
{
    const bool link_it = out->fd >= 0;
    char unnamed[40];
    std::snprintf(unnamed, sizeof unnamed, "/proc/self/fd/%d", out->fd);
    for (int attempt = 0; attempt < TEMPORARY_TRIES; ++attempt) {
        temporary_name(out, out->name, temporary_seed(attempt));
        sigset_t old = block_cleanup_signals();
        int made;
        if (link_it) {
            made = linkat(AT_FDCWD, unnamed, out->folder_fd, out->temporary, AT_SYMLINK_FOLLOW);
        } else {
            out->fd = openat(out->folder_fd, out->temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            made = out->fd >= 0 ? 0 : -1;
        }
        int error = errno;
        Armed *slot = std::find_if(armed, armed + ARMED_MAX, [](const Armed &a) { return !a.owner; });
        if (made == 0 && slot == armed + ARMED_MAX) {
            unlinkat(out->folder_fd, out->temporary, 0);
            if (!link_it)
                close(out->fd), out->fd = -1;
            made = -1, error = EMFILE;
        }
        if (made == 0) {
            slot->folder = out->folder_fd;
            std::memcpy(slot->name, out->temporary, sizeof slot->name);
            slot->owner = out;
            out->unnamed = false;
        }
        restore_signals(&old);
        if (made == 0)
            return 0;
        if (error != EEXIST)
            return error;
    }
    return EEXIST;
}

// Whether an unnamed file can be given a name: by its /proc/self/fd link.
bool unnamed_files_off;  // by the tests

bool unnamed_files_can_be_named()
{
    static int can = -1;
    if (can < 0)
        can = access("/proc/self/fd", X_OK) == 0;
    return can == 1 && !unnamed_files_off;
}

// A new file in the folder: of mode 0600 where it is to get an old file's
// mode, else of the mode '>' would give it. Unnamed where the file system
// has such files (O_TMPFILE), so that nothing is left of it however the
// program ends, kill -9 included; it is named only to be renamed into
// place. Elsewhere under a name no file has.
int create_temporary(OutputFile *out, mode_t mode)
{
    out->fd = -1;
    out->unnamed = false;
    if (unnamed_files_can_be_named()) {
        out->fd = openat(out->folder_fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (out->fd >= 0) {
            out->unnamed = true;
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return errno;
    }
    return name_temporary(out, mode);
}

void remove_temporary(OutputFile *out)
{
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    if (out->unnamed)
        return;  // gone with its last descriptor
    unlinkat(out->folder_fd, out->temporary, 0);
    disarm(out);
}

int open_folder(OutputFile *out)
{
    const char *name;
    split_path(out->target, out->folder, &name);
    out->name = name;
#ifdef O_PATH
    const int how = O_PATH | O_DIRECTORY | O_CLOEXEC;  // searching it is all it takes
#else
    const int how = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
    out->folder_fd = open(out->folder, how);
    return out->folder_fd >= 0 ? 0 : errno;
}

// Gives the temporary file the old file's owner, group and mode. Returns
// false where the owner or group cannot be given (the file is then to be
// written in place); a failure of another kind is out->error.
bool keep_owner_and_mode(OutputFile *out)
{
    struct stat now;
    if (fstat(out->fd, &now) != 0) {
        out->error = errno;
        out->step = OUTPUT_CANNOT_KEEP_OWNER;
        return true;
    }
    if ((now.st_uid != out->old.st_uid || now.st_gid != out->old.st_gid) &&
        fchown(out->fd, out->old.st_uid, out->old.st_gid) != 0) {
        if (errno == EPERM)
            return false;
        out->error = errno;
        out->step = OUTPUT_CANNOT_KEEP_OWNER;
        return true;
    }
    if (fchmod(out->fd, out->old.st_mode & 07777) != 0) {
        out->error = errno;
        out->step = OUTPUT_CANNOT_KEEP_MODE;
    }
    return true;
}

#ifdef __linux__
// Room for the names of a file's extended attributes, and for the largest
// value one may have.
char attribute_names[XATTR_LIST_MAX];
char attribute_value[XATTR_SIZE_MAX];
#endif

// Gives the temporary file the old file's extended attributes (its ACL
// among them) and flags (chattr's). Returns false where one cannot be
// given, or read: the file is then to be written in place, keeping them.
bool keep_attributes(int from, int to)
{
#ifdef __linux__
    const ssize_t n = flistxattr(from, attribute_names, sizeof attribute_names);
    if (n < 0 && errno != ENOTSUP)
        return false;
    for (ssize_t i = 0; i < n; i += static_cast<ssize_t>(std::strlen(attribute_names + i)) + 1) {
        const char *name = attribute_names + i;
        const ssize_t size = fgetxattr(from, name, attribute_value, sizeof attribute_value);
        if (size < 0 || fsetxattr(to, name, attribute_value, static_cast<std::size_t>(size), 0) != 0)
            return false;
    }
    int old_flags = 0, new_flags = 0;
    if (ioctl(from, FS_IOC_GETFLAGS, &old_flags) != 0)
        return errno == ENOTTY || errno == ENOTSUP || errno == EINVAL;  // a file system of no flags
    if (ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0)
        return false;
    if (new_flags != old_flags && (ioctl(to, FS_IOC_SETFLAGS, &old_flags) != 0 ||
                                   ioctl(to, FS_IOC_GETFLAGS, &new_flags) != 0 || new_flags != old_flags))
        return false;
#else
    (void)from, (void)to;
#endif
    return true;
}

// Whether the target may be put in place by a rename: not in an
// append-only folder (nothing there can be renamed, nor a temporary file
// removed) nor where it is a file mounted over another (no rename
// replaces a mount).
bool rename_can_replace(const OutputFile *out, bool existing)
{
#ifdef __linux__
    const int fd = open(out->folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        int flags = 0;
        const bool append_only = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
        close(fd);
        if (append_only)
            return false;
    }
    struct statx file, folder;
    if (existing && statx(AT_FDCWD, out->target, AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &file) == 0 &&
        statx(AT_FDCWD, out->folder, 0, STATX_MNT_ID, &folder) == 0 &&
        (file.stx_mask & folder.stx_mask & STATX_MNT_ID) != 0 && file.stx_mnt_id != folder.stx_mnt_id)
        return false;
#else
    (void)out, (void)existing;
#endif
    return true;
}

// Whether the temporary file still has the old one's mode, set-id bits
// included, with its ACL given (which may change them).
bool kept_as_old(const OutputFile *out)
{
    struct stat now;
    return fstat(out->fd, &now) == 0 && (now.st_mode & 07777) == (out->old.st_mode & 07777);
}

// An existing regular file, opened for writing as '>' opens it: replaced
// by a temporary file where nothing of it would be lost by that.
int open_existing(OutputFile *out)
{
    out->fd = open(out->target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (out->fd < 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    if (fstat(out->fd, &out->old) != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    out->way = OUTPUT_IN_PLACE;
    if (!S_ISREG(out->old.st_mode))
        out->way = OUTPUT_WHERE_IT_IS;  // it changed since it was looked at
    if (!S_ISREG(out->old.st_mode) || out->old.st_nlink != 1 || open_folder(out) != 0 ||
        !rename_can_replace(out, true))
        return OUTPUT_OK;
    const int in_place = out->fd;
    out->fd = -1;
    const int error = create_temporary(out, 0600);
    if (error == EACCES || error == EPERM || error == EROFS) {
        out->fd = in_place;
        return OUTPUT_OK;  // a folder we may not write: '>' writes the file all the same
    }
    if (error != 0) {
        // No room for a copy beside the old file (a full disk, a quota),
        // or a failing disk: the old file is kept, not cut.
        close(in_place);
        return fail(out, OUTPUT_CANNOT_WRITE, error);
    }
    out->step = OUTPUT_OK;
    if (!keep_owner_and_mode(out) ||
        (out->step == OUTPUT_OK && (!keep_attributes(in_place, out->fd) || !kept_as_old(out)))) {
        remove_temporary(out);
        out->fd = in_place;
        out->step = OUTPUT_OK;
        return OUTPUT_OK;
    }
    close(in_place);
    out->way = OUTPUT_REPLACE;
    return out->step == OUTPUT_OK ? OUTPUT_OK : out->step;
}

int open_new(OutputFile *out)
{
    int error = open_folder(out);
    if (error == 0 && *out->name == '\0')
        return fail(out, OUTPUT_CANNOT_WRITE, EISDIR);  // "name/": only a folder stands there
    if (error == 0 && !rename_can_replace(out, false)) {
        // An append-only folder: the file is made under its own name, as
        // '>' makes it.
        out->fd = openat(out->folder_fd, out->name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out->fd < 0)
            return fail(out, OUTPUT_CANNOT_CREATE, errno);
        out->way = OUTPUT_IN_PLACE;
        return OUTPUT_OK;
    }
    if (error == 0)
        error = create_temporary(out, 0666);  // the umask's mode, or the folder's default ACL's
    if (error != 0)
        return fail(out, OUTPUT_CANNOT_CREATE, error);
    out->way = OUTPUT_REPLACE;
    out->fresh = true;
    return OUTPUT_OK;
}

// Where a folder cannot be synced (some file systems have no way to),
// the rename stands all the same.
int sync_folder(const OutputFile *out)
{
    int fd = open(out->folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int error = fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    close(fd);
    return error;
}

}  // namespace

void guard_temporary_files()
{
    struct sigaction action {};
    action.sa_handler = remove_temporary_and_stop;
    action.sa_mask = cleanup_signals();
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction was;
        // A signal ignored by whoever started us (nohup) stays ignored.
        if (sigismember(&action.sa_mask, sig) == 1 && sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)
            sigaction(sig, &action, nullptr);
    }
    // Over a file-size limit a write fails with EFBIG, to be reported.
    std::signal(SIGXFSZ, SIG_IGN);
}

void sync_new_files_later() { new_files_synced_later = true; }

void use_unnamed_files(bool on) { unnamed_files_off = !on; }

int sync_file_system(const char *path)
{
#if defined(__EMSCRIPTEN__)
    (void)path;
    return 0;  // (its files are in memory)
#else
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = syncfs(fd) == 0 ? 0 : errno;
    close(fd);
    return error;
#endif
}

void forget_temporary_files()
{
    sigset_t old = block_cleanup_signals();
    for (Armed &a : armed)
        a.owner = nullptr;
    restore_signals(&old);
}

int open_output(const char *path, OutputFile *out)
{
    start_output(out);
    int own_fd;
    int error = follow_links(path, out->target, &own_fd);
    if (error != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, error);
    if (own_fd >= 0) {
        if (fcntl(own_fd, F_GETFL) < 0)
            return fail(out, OUTPUT_CANNOT_WRITE, errno);
        out->fd = own_fd;
        out->way = OUTPUT_THROUGH_DESCRIPTOR;
        return OUTPUT_OK;
    }
    struct stat st;
    if (stat(out->target, &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(out, OUTPUT_CANNOT_WRITE, EISDIR);
        if (S_ISREG(st.st_mode))
            return open_existing(out);
        // A device, FIFO or socket: written where it is, never replaced.
        out->way = OUTPUT_WHERE_IT_IS;
        out->fd = open(out->target, O_WRONLY | O_NOCTTY | O_CLOEXEC);
        return out->fd < 0 ? fail(out, OUTPUT_CANNOT_WRITE, errno) : OUTPUT_OK;
    }
    if (errno != ENOENT)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    return open_new(out);
}

int finish_output(OutputFile *out)
{
    if (out->way == OUTPUT_THROUGH_DESCRIPTOR) {
        out->fd = -1;  // not ours to close
        return OUTPUT_OK;
    }
    const bool sync_now = !(out->fresh && new_files_synced_later);
    if (out->way == OUTPUT_REPLACE && sync_now && fsync(out->fd) != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    // (Nothing written: an empty file, as '>' leaves it.)
    if (out->way == OUTPUT_IN_PLACE && !out->cut && ftruncate(out->fd, 0) != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    // One flushed later has its writing to disk begun now, so that the
    // flush at the end has little left to wait for.
#if !defined(__EMSCRIPTEN__)
    if (!sync_now)
        sync_file_range(out->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    if (out->way == OUTPUT_REPLACE && out->unnamed) {
        const int error = name_temporary(out, 0);
        if (error != 0)
            return fail(out, OUTPUT_CANNOT_WRITE, error);
    }
    int closed = close(out->fd);
    out->fd = -1;
    if (closed != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    if (out->way != OUTPUT_REPLACE)
        return OUTPUT_OK;
    sigset_t old = block_cleanup_signals();
    int renamed = renameat(out->folder_fd, out->temporary, out->folder_fd, out->name);
    int error = errno;
    if (renamed == 0) {
        disarm_blocked(out);
        out->way = OUTPUT_IN_PLACE;
    }
    restore_signals(&old);
    if (renamed != 0)
        return fail(out, OUTPUT_CANNOT_REPLACE, error);
    error = sync_now ? sync_folder(out) : 0;
    close(out->folder_fd);
    out->folder_fd = -1;
    return error ? fail(out, OUTPUT_CANNOT_SYNC_FOLDER, error) : OUTPUT_OK;
}

void abandon_output(OutputFile *out)
{
    if (out->way == OUTPUT_REPLACE)
        remove_temporary(out);
    else if (out->fd >= 0 && out->way != OUTPUT_THROUGH_DESCRIPTOR)
        close(out->fd);
    out->fd = -1;
    if (out->folder_fd >= 0)
        close(out->folder_fd);
    out->folder_fd = -1;
    out->way = OUTPUT_IN_PLACE;
}
