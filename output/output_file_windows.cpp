// Writing the file the user named on Windows, doing nothing cmd's '>'
// could not:
// - a device (CON, NUL, a named pipe) is written where it is;
// - an existing file is opened for writing first, so that what '>' may
//   not write (a read-only file, one another program holds) is refused as
//   '>' refuses it. It is then replaced whole or not at all: a temporary
//   file beside it, flushed to disk and put in its place by ReplaceFile,
//   which gives the new file the old one's ACL, attributes and creation
//   time. Where no file can be made beside it (a folder we may not write),
//   it is written in place, as '>' writes it;
// - a new file is made whole or not at all by the same temporary file,
//   moved to its name: it has the ACL the folder gives new files.
// The temporary file is removed on every way out but a kill, Ctrl-C,
// Ctrl-Break and the console's closing included. Names are UTF-8: the
// program's manifest makes that the code page of every call here.
#include "output_file.h"

#include "files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <unistd.h>
#include <windows.h>

namespace {

// The temporary file a Ctrl-C removes: one at a time is written.
CRITICAL_SECTION guard;
bool guard_made;
char armed[PATH_MAX + NAME_MAX + 16];


int fail(OutputFile *out, int step, int error)
{
    out->step = step;
    out->error = error;
    return step;
}

void arm(const char *path)
{
    if (!guard_made)
        return;
    EnterCriticalSection(&guard);
    std::snprintf(armed, sizeof armed, "%s", path);
    LeaveCriticalSection(&guard);
}

BOOL WINAPI remove_armed(DWORD)
{
    EnterCriticalSection(&guard);
    if (armed[0])
        DeleteFileA(armed);  // (shared for deletion: gone once closed, at the latest when we end)
    armed[0] = '\0';
    return FALSE;            // and the program ends as it would have
}

// The whole path of the temporary file, in folder.
void temporary_path(const OutputFile *out, char *path, std::size_t room)
{
    std::snprintf(path, room, "%s/%s", out->folder, out->temporary);
}

// A temporary file beside the target, named .NAME.XXXXXX, open for writing
// raw bytes. Returns 0 or errno.
int create_temporary(OutputFile *out)
{
    static unsigned long counter;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned long stamp = (GetCurrentProcessId() * 2654435761ul) ^ (GetTickCount() + ++counter * 40503ul);
        std::snprintf(out->temporary, sizeof out->temporary, ".%s.%06lX", out->name, stamp & 0xFFFFFF);
        char path[PATH_MAX + NAME_MAX + 16];
        temporary_path(out, path, sizeof path);
        HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
            continue;
        if (h == INVALID_HANDLE_VALUE)
            return errno_of_windows_error(GetLastError());
        out->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (out->fd < 0) {
            CloseHandle(h);
            DeleteFileA(path);
            return EMFILE;
        }
        arm(path);
        return 0;
    }
    return EEXIST;
}

void remove_temporary(OutputFile *out)
{
    if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    char path[PATH_MAX + NAME_MAX + 16];
    temporary_path(out, path, sizeof path);
    DeleteFileA(path);
    arm("");
}

// target's folder and name in it, both / and \ parting folders.
int split_target(OutputFile *out)
{
    std::snprintf(out->folder, sizeof out->folder, "%s", out->target);
    char *slash = nullptr;
    for (char *p = out->folder; *p; ++p)
        if (*p == '/' || *p == '\\' || (p == out->folder + 1 && *p == ':'))
            slash = p;
    if (!slash) {
        std::snprintf(out->folder, sizeof out->folder, ".");
        out->name = out->target;
    } else {
        out->name = out->target + (slash - out->folder) + 1;
        if (*slash == ':')
            slash[1] = '\0';  // "C:name": the drive's current folder
        else
            *(slash == out->folder ? slash + 1 : slash) = '\0';
    }
    if (*out->name == '\0')
        return EISDIR;
    return std::strlen(out->name) + 9 > sizeof out->temporary ? ENAMETOOLONG : 0;
}

}  // namespace

void guard_temporary_files()
{
    InitializeCriticalSection(&guard);
    guard_made = true;
    SetConsoleCtrlHandler(remove_armed, TRUE);
}

// (Each file is flushed on its own: Windows has no flush of a whole file
// system that a program may call.)
void sync_new_files_later() {}

int sync_file_system(const char *) { return 0; }

void use_unnamed_files(bool) {}

void forget_temporary_files() { arm(""); }

int open_output(const char *path, OutputFile *out)
{
    start_output(out);
    if (std::snprintf(out->target, sizeof out->target, "%s", path) >= static_cast<int>(sizeof out->target))
        return fail(out, OUTPUT_CANNOT_WRITE, ENAMETOOLONG);
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, EISDIR);
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD opened = GetLastError();
    if (h == INVALID_HANDLE_VALUE && opened != ERROR_FILE_NOT_FOUND)
        return fail(out, OUTPUT_CANNOT_WRITE, errno_of_windows_error(opened));
    const bool existing = h != INVALID_HANDLE_VALUE;
    if (existing && GetFileType(h) != FILE_TYPE_DISK) {
        out->way = OUTPUT_WHERE_IT_IS;  // a device or a pipe
        out->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        return out->fd < 0 ? fail(out, OUTPUT_CANNOT_WRITE, EMFILE) : OUTPUT_OK;
    }
    int error = split_target(out);
    if (error == 0)
        error = create_temporary(out);
    if (existing && (error == EACCES || error == EROFS)) {
        // A folder we may not write: '>' writes the file all the same.
        out->fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (out->fd < 0)
            return fail(out, OUTPUT_CANNOT_WRITE, EMFILE);
        fstat(out->fd, &out->old);
        return OUTPUT_OK;
    }
    if (existing)
        CloseHandle(h);
    if (error != 0)
        return fail(out, existing ? OUTPUT_CANNOT_WRITE : OUTPUT_CANNOT_CREATE, error);
    out->way = OUTPUT_REPLACE;
    out->fresh = !existing;
    return OUTPUT_OK;
}

int finish_output(OutputFile *out)
{
    if (out->way == OUTPUT_WHERE_IT_IS || out->way == OUTPUT_IN_PLACE) {
        if (out->way == OUTPUT_IN_PLACE && !out->cut && ftruncate(out->fd, 0) != 0)
            return fail(out, OUTPUT_CANNOT_WRITE, errno);
        const int closed = close(out->fd);
        out->fd = -1;
        return closed != 0 ? fail(out, OUTPUT_CANNOT_WRITE, errno) : OUTPUT_OK;
    }
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(out->fd))))
        return fail(out, OUTPUT_CANNOT_WRITE, errno_of_windows_error(GetLastError()));
    const int closed = close(out->fd);
    out->fd = -1;
    if (closed != 0)
        return fail(out, OUTPUT_CANNOT_WRITE, errno);
    // (ReplaceFile takes its paths with \ only.)
    char path[PATH_MAX + NAME_MAX + 16], target[PATH_MAX];
    temporary_path(out, path, sizeof path);
    std::snprintf(target, sizeof target, "%s", out->target);
    for (char *p = path; *p; ++p)
        *p = *p == '/' ? '\\' : *p;
    for (char *p = target; *p; ++p)
        *p = *p == '/' ? '\\' : *p;
    // (A file made meanwhile by that name is replaced, as '>' would.)
    const bool put = out->fresh ? MoveFileExA(path, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                                : ReplaceFileA(target, path, nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                                               nullptr);
    if (!put)
        return fail(out, OUTPUT_CANNOT_REPLACE, errno_of_windows_error(GetLastError()));
    arm("");
    out->way = OUTPUT_IN_PLACE;
    return OUTPUT_OK;
}

void abandon_output(OutputFile *out)
{
    if (out->way == OUTPUT_REPLACE)
        remove_temporary(out);
    else if (out->fd >= 0)
        close(out->fd);
    out->fd = -1;
    out->way = OUTPUT_IN_PLACE;
}
