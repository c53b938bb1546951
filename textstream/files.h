// The file calls of the commands that read files twice and write them
// back (files.cpp): one name for each, made on POSIX and on Windows. All
// open raw bytes; each returns 0 or a descriptor, and errno or -1 where
// it fails.
#ifndef TEXTSTREAM_FILES_H
#define TEXTSTREAM_FILES_H

#include <cstddef>
#include <sys/stat.h>

// A file to read, never as a controlling terminal. (On Windows it may be
// renamed over or removed while open, as on POSIX.)
int open_input(const char *path);

// An existing file to write where it stands, as '>' opens it (not cut).
int open_to_write(const char *path);

// A new file of that name, read and written; none where the name exists
// or is a link.
int create_new_file(const char *path);

// A file of no name in TMPDIR (else /tmp; on Windows TEMP), read and
// written, gone when closed or the program ends: for input that cannot be
// read twice. -1 where none can be made.
int make_spool();

// The same in memory, where the system has such files; else -1.
int make_memory_spool();

// A named file in the temporary folder, its name made from stem and left
// in path: it stays until removed.
int make_temporary_file(const char *stem, char *path, std::size_t room);

// Bytes *at to end of from, written at to's offset (*at moved on).
// Returns 0, or the errno of the failure (EIO where nothing more comes).
int copy_file_bytes(int to, int from, long long *at, long long end);

// Whether a file's size and modification time are still those of before.
bool same_file_state(int fd, const struct stat &before);

// The modification time before had (on Windows read from the descriptor
// from, where given: its own stat holds whole seconds) given to fd.
bool give_modification_time(int fd, int from, const struct stat &before);

// A second name for a file, as a hard link. Returns 0 or errno.
int make_second_name(const char *existing, const char *name);

// A folder, as mkdir makes it (EEXIST where it stands). Returns 0 or errno.
int make_folder(const char *path);

// Flushes a file to disk. Returns 0 or errno.
int flush_file(int fd);

// The path of the running program's file, in path. Returns whether it fits.
bool program_file(char *path, std::size_t room);

#if defined(_WIN32)
// The errno nearest to a Windows error (GetLastError's), for messages.
int errno_of_windows_error(unsigned long error);
#endif

// The mode bits (set-id ones included) of before given to fd; nothing on
// Windows, where files have no such mode. Returns 0 or errno.
int give_mode(int fd, const struct stat &before);

#endif
