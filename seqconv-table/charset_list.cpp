// The single-byte charsets the C library can convert. The library has no
// call that lists them; its converters are described in gconv-modules
// files, in GCONV_PATH's folders and in the gconv folder beside the
// library itself. Each name found there is opened and tried.
#include "seqconv_table.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>

namespace {

constexpr int NAME_CAPACITY = 2048;
constexpr std::size_t NAME_ROOM = 48;

struct CharsetNames {
    char name[NAME_CAPACITY][NAME_ROOM];
    int count;
};

CharsetNames found;
char path[PATH_MAX];

// Names seen when no gconv-modules file can be read.
const char *const WELL_KNOWN[] = {
    "CP437", "CP737", "CP775", "CP850", "CP852", "CP855", "CP857", "CP858", "CP860",
    "CP861", "CP862", "CP863", "CP864", "CP865", "CP866", "CP869", "CP874", "CP1250",
    "CP1251", "CP1252", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257", "CP1258",
    "ISO-8859-1", "ISO-8859-2", "ISO-8859-3", "ISO-8859-4", "ISO-8859-5", "ISO-8859-6",
    "ISO-8859-7", "ISO-8859-8", "ISO-8859-9", "ISO-8859-10", "ISO-8859-11", "ISO-8859-13",
    "ISO-8859-14", "ISO-8859-15", "ISO-8859-16", "KOI8-R", "KOI8-U", "MACINTOSH",
};

void add_name(const char *name, std::size_t len)
{
    if (len == 0 || len >= NAME_ROOM || found.count == NAME_CAPACITY)
        return;
    for (int i = 0; i < found.count; ++i) {
        if (std::strncmp(found.name[i], name, len) == 0 && found.name[i][len] == '\0')
            return;
    }
    std::memcpy(found.name[found.count], name, len);
    found.name[found.count++][len] = '\0';
}

// A charset field of a "module FROM TO FILE COST" line: NAME// (INTERNAL
// is the library's own form, and names with a '/' inside are not charsets).
void add_field(const char *field)
{
    const char *end = std::strstr(field, "//");
    if (!end || end[2] != '\0')
        return;
    std::size_t len = static_cast<std::size_t>(end - field);
    if (std::memchr(field, '/', len) || (len == 8 && std::strncmp(field, "INTERNAL", 8) == 0))
        return;
    add_name(field, len);
}

void read_modules_file(const char *file)
{
    std::FILE *f = std::fopen(file, "r");
    if (!f)
        return;
    char line[512], from[256], to[256];
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, " module %255s %255s", from, to) == 2) {
            add_field(from);
            add_field(to);
        }
    }
    std::fclose(f);
}

bool ends_with(const char *s, const char *tail)
{
    std::size_t n = std::strlen(s), m = std::strlen(tail);
    return n >= m && std::strcmp(s + n - m, tail) == 0;
}

void read_modules_folder(const char *folder, std::size_t len)
{
    std::snprintf(path, sizeof path, "%.*s/gconv-modules", static_cast<int>(len), folder);
    read_modules_file(path);
    std::snprintf(path, sizeof path, "%.*s/gconv-modules.d", static_cast<int>(len), folder);
    DIR *d = opendir(path);
    if (!d)
        return;
    char conf[PATH_MAX + 1 + sizeof(dirent::d_name)];  // the folder, '/', an entry's name
    while (const dirent *e = readdir(d)) {
        if (ends_with(e->d_name, ".conf")) {
            std::snprintf(conf, sizeof conf, "%s/%s", path, e->d_name);
            read_modules_file(conf);
        }
    }
    closedir(d);
}

// The gconv folder beside the library that holds iconv_open.
void read_library_folder()
{
    Dl_info info;
    if (dladdr(reinterpret_cast<void *>(&iconv_open), &info) == 0 || !info.dli_fname)
        return;
    const char *slash = std::strrchr(info.dli_fname, '/');
    if (!slash)
        return;
    char folder[PATH_MAX];
    std::snprintf(folder, sizeof folder, "%.*s/gconv",
                  static_cast<int>(slash - info.dli_fname), info.dli_fname);
    read_modules_folder(folder, std::strlen(folder));
}

void read_gconv_path()
{
    const char *list = std::getenv("GCONV_PATH");
    while (list && *list) {
        const char *colon = std::strchr(list, ':');
        std::size_t len = colon ? static_cast<std::size_t>(colon - list) : std::strlen(list);
        if (len > 0)
            read_modules_folder(list, len);
        list = colon ? colon + 1 : nullptr;
    }
}

bool name_before(const char *a, const char *b) { return std::strcmp(a, b) < 0; }

}  // namespace

int list_single_byte_charsets()
{
    found.count = 0;
    read_gconv_path();
    read_library_folder();
    if (found.count == 0) {
        for (const char *name : WELL_KNOWN)
            add_name(name, std::strlen(name));
    }
    const char *order[NAME_CAPACITY];
    int n = 0;
    for (int i = 0; i < found.count; ++i) {
        if (charset_kind(found.name[i]) == CHARSET_SINGLE_BYTE)
            order[n++] = found.name[i];
    }
    std::sort(order, order + n, name_before);
    for (int i = 0; i < n; ++i)
        std::printf("%s\n", order[i]);
    return n;
}
