// Writing a file the user named, as a shell's '>' would and no more,
// whole or not at all wherever a rename can put it in place: the one
// writer of every command that writes a file (output_file.cpp).
#ifndef OUTPUT_OUTPUT_FILE_H
#define OUTPUT_OUTPUT_FILE_H

#include <climits>
#include <cstddef>
#include <sys/stat.h>

#if !defined(NAME_MAX)
#define NAME_MAX 765  // (Windows: a name of 255 UTF-16 units, each at most 3 bytes of UTF-8)
#endif

constexpr int OUTPUT_OK = 0;
constexpr int OUTPUT_CANNOT_WRITE = -1;        // the path named: see error
constexpr int OUTPUT_CANNOT_CREATE = -2;       // a new file: none can be made in folder
constexpr int OUTPUT_CANNOT_KEEP_OWNER = -3;   // the new file cannot be given the old one's owner
constexpr int OUTPUT_CANNOT_KEEP_MODE = -4;    // nor its mode (or a new file its mode)
constexpr int OUTPUT_CANNOT_REPLACE = -5;      // the rename over the old file failed
constexpr int OUTPUT_CANNOT_SYNC_FOLDER = -6;  // replaced, but the folder not flushed to disk

// How the file is written.
constexpr int OUTPUT_IN_PLACE = 0;            // an existing regular file, cut and written as '>' does
constexpr int OUTPUT_REPLACE = 1;             // a temporary file, renamed over target at the end
constexpr int OUTPUT_THROUGH_DESCRIPTOR = 2;  // one of ours, named by /dev/fd/N and the like
constexpr int OUTPUT_WHERE_IT_IS = 3;         // a device, FIFO or socket

struct OutputFile {
    int fd;
    int way;                 // one of the ways above
    struct stat old;         // an existing regular file as it was
    char target[PATH_MAX];   // the path named, its symbolic links followed
    char folder[PATH_MAX];   // target's folder, where the temporary file goes
    const char *name;        // target's name in folder
    int folder_fd;
    char temporary[NAME_MAX + 9];  // the temporary file's name in folder: ".NAME.XXXXXX" fits
    bool fresh;              // a new file (no old one replaced)
    bool cut;                // OUTPUT_IN_PLACE: the old content cut, by the first write
    bool unnamed;            // the temporary file has no name yet (O_TMPFILE)
    int step;                // the failure being met while opening
    int error;               // errno of the failure
};

// Makes every signal that ends the program (but those of a fault) remove
// a temporary file before it does, and a file-size limit fail a write
// instead.
void guard_temporary_files();

// New files (none replaced) not flushed to disk one by one, but by one
// sync_file_system of their file system at the end, which the caller
// makes before it says they are written: for many small files, where a
// flush each costs more than all the rest. A file replaced is flushed
// before the rename all the same, so that a crash never costs its old
// content.
void sync_new_files_later();
// Flushes to disk all of the file system path (a folder) is on. Returns
// 0 or errno.
int sync_file_system(const char *path);

// Whether temporary files are unnamed until renamed into place, where the
// file system allows (the default), or named from the start as where it
// does not: for the tests, which check the clean-up of named ones.
void use_unnamed_files(bool on);

// In a child process: the temporary files its parent is writing are no
// longer removed by a signal to the child.
void forget_temporary_files();

// The record as open_output starts it: nothing open, nothing made.
inline void start_output(OutputFile *out)
{
    out->fd = -1;
    out->folder_fd = -1;
    out->way = OUTPUT_IN_PLACE;
    out->error = 0;
    out->folder[0] = '\0';
    out->name = "";
    out->fresh = false;
    out->cut = false;
    out->unnamed = false;
}

// Opens the file path names for writing, in the way it allows (see
// output_file.cpp). Returns OUTPUT_OK or a failure.
int open_output(const char *path, OutputFile *out);
int write_output(OutputFile *out, const char *text, std::size_t n);
// Flushes a temporary file to disk and renames it over the target.
int finish_output(OutputFile *out);
// Closes and removes a temporary file: the target stays as it was.
void abandon_output(OutputFile *out);

// All of the above for n bytes of text. Returns OUTPUT_OK or a failure,
// with nothing left of the temporary file.
int write_whole_file(const char *path, const char *text, std::size_t n, OutputFile *out);

#endif
