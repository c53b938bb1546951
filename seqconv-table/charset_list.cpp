// The single-byte charsets the C library can convert. The library has no
// call that lists them; its converters are described in gconv-modules
// files, in GCONV_PATH's folders and in the gconv folder beside the
// library itself. Each converter found there is tried, and listed once,
// with its aliases, when both of its tables (to and from UTF-8) can be
// made.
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

// A module line names a converter; an alias line another name for one.
struct CharsetName {
    char name[NAME_ROOM];
    char target[NAME_ROOM];  // an alias's module (or alias), empty for a module
};

struct CharsetNames {
    CharsetName entry[NAME_CAPACITY];
    int count;
};

CharsetNames found;
TableDraft trial;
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

int find_name(const char *name)
{
    for (int i = 0; i < found.count; ++i) {
        if (std::strcmp(found.entry[i].name, name) == 0)
            return i;
    }
    return -1;
}

// The first line that names a charset decides what it is.
void add_name(const char *name, const char *target)
{
    if (name[0] == '\0' || std::strlen(name) >= NAME_ROOM || std::strlen(target) >= NAME_ROOM ||
        found.count == NAME_CAPACITY || find_name(name) >= 0)
        return;
    CharsetName *e = &found.entry[found.count++];
    std::strcpy(e->name, name);
    std::strcpy(e->target, target);
}

// A charset field of a gconv-modules line: NAME// (INTERNAL is the
// library's own form, and names with a '/' inside are not charsets).
// Returns false for any other field; name gets NAME.
bool charset_field(const char *field, char *name)
{
    const char *end = std::strstr(field, "//");
    if (!end || end[2] != '\0')
        return false;
    std::size_t len = static_cast<std::size_t>(end - field);
    if (len == 0 || len >= NAME_ROOM || std::memchr(field, '/', len) ||
        (len == 8 && std::strncmp(field, "INTERNAL", 8) == 0))
        return false;
    std::memcpy(name, field, len);
    name[len] = '\0';
    return true;
}

// "module FROM TO FILE COST" and "alias ALIAS TARGET" lines.
void read_modules_file(const char *file)
{
    std::FILE *f = std::fopen(file, "r");
    if (!f)
        return;
    char line[512], first[256], second[256], a[NAME_ROOM], b[NAME_ROOM];
    while (std::fgets(line, sizeof line, f)) {
        if (std::sscanf(line, " module %255s %255s", first, second) == 2) {
            if (charset_field(first, a))
                add_name(a, "");
            if (charset_field(second, b))
                add_name(b, "");
        } else if (std::sscanf(line, " alias %255s %255s", first, second) == 2) {
            if (charset_field(first, a) && charset_field(second, b))
                add_name(a, b);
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

// The module an entry names: itself, or its alias's target followed to
// the end (an alias of an alias is allowed, a loop is not a module).
int module_of(int i)
{
    for (int hops = 0; hops < 8 && i >= 0; ++hops) {
        if (found.entry[i].target[0] == '\0')
            return i;
        i = find_name(found.entry[i].target);
    }
    return -1;
}

bool prefix_then_digits(const char *name, const char *prefix, const char **digits)
{
    std::size_t n = std::strlen(prefix);
    if (std::strncmp(name, prefix, n) != 0 || name[n] == '\0')
        return false;
    for (const char *p = name + n; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
    }
    *digits = name + n;
    return true;
}

// The name users know a module by: WINDOWS-1252 rather than CP1252, CP437
// rather than IBM437; else the module's own name.
int known_name(int module, const int *group, int n)
{
    const char *digits, *alias_digits;
    for (int k = 0; k < n; ++k) {
        if (prefix_then_digits(found.entry[group[k]].name, "WINDOWS-", &digits))
            return group[k];
    }
    if (prefix_then_digits(found.entry[module].name, "IBM", &digits)) {
        for (int k = 0; k < n; ++k) {
            if (prefix_then_digits(found.entry[group[k]].name, "CP", &alias_digits) &&
                std::strcmp(digits, alias_digits) == 0)
                return group[k];
        }
    }
    return module;
}

bool name_before(int a, int b) { return std::strcmp(found.entry[a].name, found.entry[b].name) < 0; }

// A charset is listed when both of its tables can be made.
bool makes_both_tables(const char *name)
{
    return make_table(name, "UTF-8", &trial) == DRAFT_OK && make_table("UTF-8", name, &trial) == DRAFT_OK;
}

struct Line {
    int first;   // the name users know
    int module;
};

Line line[NAME_CAPACITY];
int group[NAME_CAPACITY];

// The module's names in order: the one users know, then the others sorted.
void print_line(const Line *l)
{
    int n = 0;
    for (int i = 0; i < found.count; ++i) {
        if (i != l->first && module_of(i) == l->module)
            group[n++] = i;
    }
    std::sort(group, group + n, name_before);
    std::fputs(found.entry[l->first].name, stdout);
    for (int k = 0; k < n; ++k)
        std::printf(" %s", found.entry[group[k]].name);
    std::putchar('\n');
}

}  // namespace

int list_single_byte_charsets()
{
    found.count = 0;
    read_gconv_path();
    read_library_folder();
    if (found.count == 0) {
        for (const char *name : WELL_KNOWN)
            add_name(name, "");
    }
    int lines = 0;
    for (int m = 0; m < found.count; ++m) {
        if (found.entry[m].target[0] != '\0' || charset_kind(found.entry[m].name) != CHARSET_SINGLE_BYTE ||
            !makes_both_tables(found.entry[m].name))
            continue;
        int n = 0;
        for (int i = 0; i < found.count; ++i) {
            if (module_of(i) == m)
                group[n++] = i;
        }
        line[lines++] = Line{known_name(m, group, n), m};
    }
    std::sort(line, line + lines, [](const Line &a, const Line &b) { return name_before(a.first, b.first); });
    for (int i = 0; i < lines; ++i)
        print_line(&line[i]);
    return lines;
}
