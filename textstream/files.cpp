// The file calls of files.h, on POSIX and on Windows.
#include "files.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#include <sys/utime.h>
#elif defined(__EMSCRIPTEN__)
#include <sys/mman.h>
#else
#include <sys/mman.h>
#include <sys/sendfile.h>
#endif

namespace {

#if defined(_WIN32)

// A descriptor of the C runtime for a handle, raw; -1 with errno.
int descriptor_of(HANDLE h, int flags)
{
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, since a later system call could replace the thread's last error.
        errno = errno_of_windows_error(GetLastError());
        return -1;
    }
    // From here the descriptor owns the handle: closing the descriptor closes both. Where this
    // call fails the handle still belongs to this function, which must close it or leak it.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(h);
    return fd;
}

// Without FILE_SHARE_DELETE, renaming over or removing a file held open here would fail with a
// sharing violation.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

const char *temporary_folder(char *path, std::size_t room)
{
    const DWORD n = GetTempPathA(static_cast<DWORD>(room), path);
    // GetTempPathA returns the length without the NUL where the path fits, the size needed where
    // it doesn't, and 0 on failure, so n < room means a whole path.
    return n > 0 && n < room ? path : ".\\";
}

#else

const char *temporary_folder(char *, std::size_t)
{
    const char *folder = std::getenv("TMPDIR");
    // An unset, empty or relative TMPDIR gives /tmp, so the folder never depends on the current
    // directory.
    return folder && folder[0] == '/' ? folder : "/tmp";
}

#endif

#if defined(_WIN32)
long long seek_to(int fd, long long at) { return _lseeki64(fd, at, SEEK_SET); }
#else
long long seek_to(int fd, long long at) { return lseek(fd, static_cast<off_t>(at), SEEK_SET); }
#endif

// copy_file_bytes where the system has no sendfile: by reads and writes
// from *at's place in from.
[[maybe_unused]] int copy_by_reads(int to, int from, long long *at, long long end)
{
    // One buffer serves every call, so two copies must not run at once.
    static char buf[1 << 16];
    // The reads below go by from's own offset, so from must be seekable; to is written wherever
    // its offset stands.
    if (seek_to(from, *at) != *at)
        return errno;
    while (*at < end) {
        // From 0 to 100000 this asks for 65536 bytes, then 34464, so nothing past end is read.
        const long long want = end - *at < static_cast<long long>(sizeof buf) ? end - *at : static_cast<long long>(sizeof buf);
        const long long got = read(from, buf, static_cast<unsigned>(want));
        // A read of 0 means the file ended before end; without EIO the loop would never finish.
        if (got <= 0)
            return got < 0 ? errno : EIO;
        if (write(to, buf, static_cast<unsigned>(got)) != got)
            return errno ? errno : EIO;
        *at += got;
    }
    return 0;
}

}  // namespace

#if defined(_WIN32)

int errno_of_windows_error(unsigned long error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    // No error maps to 0, not even an unlisted one, so callers can return this result where 0
    // means success.
    default:
        return EIO;
    }
}

int open_input(const char *path)
{
    return descriptor_of(CreateFileA(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     nullptr),
                         _O_RDONLY);
}

int open_to_write(const char *path)
{
    return descriptor_of(CreateFileA(path, GENERIC_WRITE, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                     nullptr),
                         _O_WRONLY);
}

int create_new_file(const char *path)
{
    // CREATE_NEW tests for the name and makes the file in one step; a name already there comes
    // back as EEXIST.
    return descriptor_of(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr),
                         _O_RDWR);
}

int make_spool()
{
    char folder[MAX_PATH + 1], path[MAX_PATH + 1];
    if (GetTempFileNameA(temporary_folder(folder, sizeof folder), "scv", 0, path) == 0)
        return -1;
    // (Made empty by that name: opened again to go when closed.)
    return descriptor_of(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr),
                         _O_RDWR);
}

int make_memory_spool() { return -1; }

int make_temporary_file(const char *stem, char *path, std::size_t room)
{
    char folder[MAX_PATH + 1];
    // GetTempFileNameA wants a buffer of MAX_PATH whatever the name's length, and puts at most the
    // first three characters of stem in the name.
    if (room < MAX_PATH + 1 || GetTempFileNameA(temporary_folder(folder, sizeof folder), stem, 0, path) == 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // The call above has already made the file, so CREATE_NEW would fail here.
    return descriptor_of(CreateFileA(path, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr, TRUNCATE_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr),
                         _O_RDWR);
}

int copy_file_bytes(int to, int from, long long *at, long long end) { return copy_by_reads(to, from, at, end); }

bool same_file_state(int fd, const struct stat &before)
{
    struct stat now;
    return fstat(fd, &now) == 0 && now.st_size == before.st_size && now.st_mtime == before.st_mtime;
}

bool give_modification_time(int fd, int from, const struct stat &before)
{
    FILETIME written;
    // Copied handle to handle, the time keeps its 100-nanosecond steps. With from at -1, or its
    // time unreadable, the whole seconds of before are used instead, and the access time is set
    // with them.
    if (from >= 0 && GetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(from)), nullptr, nullptr, &written))
        return SetFileTime(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), nullptr, nullptr, &written) != 0;
    _utimbuf times = {before.st_atime, before.st_mtime};
    return _futime(fd, &times) == 0;
}

int make_second_name(const char *existing, const char *name)
{
    // CreateHardLinkA takes the new name first, the reverse of link.
    return CreateHardLinkA(name, existing, nullptr) ? 0 : errno_of_windows_error(GetLastError());
}

int make_folder(const char *path) { return mkdir(path) == 0 ? 0 : errno; }

int flush_file(int fd)
{
    // FlushFileBuffers needs a handle opened for writing, so a descriptor from open_input fails
    // here.
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) ? 0 : errno_of_windows_error(GetLastError());
}

int give_mode(int, const struct stat &) { return 0; }

bool program_file(char *path, std::size_t room)
{
    const DWORD n = GetModuleFileNameA(nullptr, path, static_cast<DWORD>(room));
    for (DWORD i = 0; i < n; ++i)
        if (path[i] == '\\')
            path[i] = '/';
    return n > 0 && n < room;
}

#else

int open_input(const char *path) { return open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC); }

int open_to_write(const char *path) { return open(path, O_WRONLY | O_NOCTTY | O_CLOEXEC); }

// Mode 0600 keeps the file to its owner until give_mode sets other bits.
int create_new_file(const char *path) { return open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600); }

int make_spool()
{
    const char *folder = temporary_folder(nullptr, 0);
#if defined(O_TMPFILE)
    // O_TMPFILE makes a file that never has a name. Where the kernel or the folder's file system
    // refuses it, a named file is made below and unlinked.
    const int fd = open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    char path[PATH_MAX];
    // snprintf returns the length it needed, so a result of sizeof path or more means the template
    // was cut and may lack its XXXXXX.
    if (std::snprintf(path, sizeof path, "%s/seqconv-spool.XXXXXX", folder) >= static_cast<int>(sizeof path))
        return -1;
    const int made = mkostemp(path, O_CLOEXEC);
    // The open descriptor keeps the file alive without its name; the space is freed at the last
    // close.
    if (made >= 0)
        unlink(path);
    return made;
}

#if defined(__EMSCRIPTEN__)
int make_memory_spool() { return -1; }  // (its files are all in memory)
#else
int make_memory_spool() { return memfd_create("seqconv input", MFD_CLOEXEC); }
#endif

int make_temporary_file(const char *stem, char *path, std::size_t room)
{
    if (std::snprintf(path, room, "%s/%s.XXXXXX", temporary_folder(nullptr, 0), stem) >= static_cast<int>(room)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    // mkostemp replaces the XXXXXX within path, which is how the caller learns the name.
    return mkostemp(path, O_CLOEXEC);
}

#if defined(__EMSCRIPTEN__)
int copy_file_bytes(int to, int from, long long *at, long long end) { return copy_by_reads(to, from, at, end); }
#else
int copy_file_bytes(int to, int from, long long *at, long long end)
{
    // Given an offset, sendfile reads from there and advances it, leaving from's own position
    // alone, unlike copy_by_reads.
    off_t offset = static_cast<off_t>(*at);
    int error = 0;
    while (offset < end) {
        // Linux sends at most 0x7ffff000 bytes a call, so 5000000000 bytes take at least three
        // rounds.
        const ssize_t sent = sendfile(to, from, &offset, static_cast<std::size_t>(end - offset));
        // An interrupted call is tried again; 0 bytes before end means from has become shorter,
        // and gives EIO.
        if (sent <= 0 && !(sent < 0 && errno == EINTR)) {
            error = sent < 0 ? errno : EIO;
            break;
        }
    }
    *at = offset;
    return error;
}
#endif

bool same_file_state(int fd, const struct stat &before)
{
    struct stat now;
    return fstat(fd, &now) == 0 && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

bool give_modification_time(int fd, int, const struct stat &before)
{
    // The first entry is the access time, left as it is; the second carries nanoseconds, so from
    // isn't needed here.
    const timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
    return futimens(fd, times) == 0;
}

int make_second_name(const char *existing, const char *name) { return link(existing, name) == 0 ? 0 : errno; }

int make_folder(const char *path) { return mkdir(path, 0777) == 0 ? 0 : errno; }

int flush_file(int fd) { return fsync(fd) == 0 ? 0 : errno; }

// The mask drops the file type: 0100644 becomes 0644, and 0104755 keeps its set-id bit as 04755.
int give_mode(int fd, const struct stat &before) { return fchmod(fd, before.st_mode & 07777) == 0 ? 0 : errno; }

bool program_file(char *path, std::size_t room)
{
    // readlink writes no NUL, so one byte is held back for it.
    const ssize_t n = readlink("/proc/self/exe", path, room - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    // A full buffer may hold a cut path, so it counts as not fitting: with room 256, 254 bytes
    // pass and 255 don't.
    return static_cast<std::size_t>(n) < room - 1;
}

#endif
