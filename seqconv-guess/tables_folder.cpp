// Where the shipped tables are: TABLES_FOLDER (the data folder's
// seqconv, as the install puts it) below the folder that holds the
// program's folder, so that an installed bin/PROGRAM finds share/seqconv
// and a build tree's PROGRAM/PROGRAM the copy the build makes beside it.
#include "seqconv_guess.h"

#include "files.h"

#include <climits>
#include <cstdio>
#include <cstring>

#ifndef TABLES_FOLDER
#define TABLES_FOLDER "share/seqconv"
#endif

namespace {

char table_dir[PATH_MAX];

}  // namespace

const char *tables_folder()
{
    if (table_dir[0])
        return table_dir;
    const char *relative = TABLES_FOLDER;
    if (relative[0] == '/') {
        if (std::strlen(relative) >= sizeof table_dir)
            return nullptr;
        std::strcpy(table_dir, relative);
        return table_dir;
    }
    char self[PATH_MAX];
    if (!program_file(self, sizeof self))
        return nullptr;
    for (int up = 0; up < 2; ++up) {
        char *slash = std::strrchr(self, '/');
        if (slash)
            *slash = '\0';
    }
    const int written = std::snprintf(table_dir, sizeof table_dir, "%s/%s", self, relative);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof table_dir) {
        table_dir[0] = '\0';
        return nullptr;
    }
    return table_dir;
}

