// seqconv-table: writes the seqconv table that converts one charset to
// another, as the C library's converters see them.
#include "command_line.h"
#include "seqconv_table.h"

#include "code_page_names.h"
#include "textstream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#ifndef SEQCONV_TABLE_VERSION
// Stands in when the build defines no version. A build that does define one must pass it as a
// quoted string, since it goes into COMMAND as text.
#define SEQCONV_TABLE_VERSION "unknown"
#endif

namespace {

constexpr int STATUS_OK = 0;
constexpr int STATUS_FAILED = 1;  // the table cannot be made or written
// STATUS_USAGE: the command line or a charset name is wrong

const char *const PROGRAM = "seqconv-table";
// Counts bytes of the name before escaping. An escaped byte can take four characters, so 64 bytes
// may fill 256, which quoted() allows for in its buffer.
constexpr int NAME_SHOWN_MAX = 64;  // bytes of a bad charset name shown in a message

const char USAGE[] =
    "usage: seqconv-table [-o FILE] FROM TO\n"
    "       seqconv-table --list\n";

const char HELP[] =
    "Writes a seqconv conversion table that converts charset FROM to charset TO.\n"
    "One of the two is a single-byte charset (CP437, CP850, WINDOWS-1252,\n"
    "ISO-8859-5, KOI8-R, MACINTOSH, ...); the other is UTF-8 or single-byte too.\n"
    "Any name the C library's iconv knows is taken.\n"
    "\n"
    "  -o, --output FILE  write the table to FILE as '>' would (a link is\n"
    "                     followed, a regular file replaced whole where that keeps\n"
    "                     it as it was, else written in place; - is standard output)\n"
    "      --list         list the charsets both tables can be made for, one a\n"
    "                     line: the usual name, then the others\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "\n"
    "The table has one pair per line, replacement then pattern, sorted by\n"
    "pattern, for the characters whose bytes differ; the last line ends\n"
    "without a line break. Example:\n"
    "  seqconv-table CP850 UTF-8 -o cp850-to-utf8.tab\n"
    "  SEQCONVTAB=cp850-to-utf8.tab seqconv <old.txt >new.txt\n";

// list and version return letters that the short option string in COMMAND lacks, so they have a
// long form only. The all-zero entry ends the table and must stay last.
const option LONG_OPTIONS[] = {
    {"output", required_argument, nullptr, 'o'},
    {"help", no_argument, nullptr, 'h'},
    {"list", no_argument, nullptr, 'l'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const OptionArgument ARGUMENTS[] = {{'o', "a file name"}, {0, nullptr}};

// The short options "o:h", LONG_OPTIONS and the switch in main must agree: a letter added to one
// needs its place in the others. The colon says that -o takes an argument.
const Command COMMAND = {PROGRAM, USAGE, HELP, SEQCONV_TABLE_VERSION, "o:h", LONG_OPTIONS, ARGUMENTS, STATUS_FAILED};

// Filled by write_table through make_table, then read by the report functions for fault_byte,
// error and pair_count. A failure must be reported before another table is made, because
// make_table resets these fields.
TableDraft draft;
OutputFile output_file;
char table_text[TABLE_TEXT_MAX];

int usage_error(const char *what, const char *detail) { return usage_error(&COMMAND, what, detail); }

// A name as a message shows it, on one line: as it is unless it holds a
// control byte, else in single quotes with each control byte, quote and
// backslash written as \n, \t, \xHH, \' and \\. Up to limit bytes of it
// (0: all); two names may be shown at once (slot 0 and 1).
const char *shown_name(const char *s, std::size_t limit = 0, int slot = 0)
{
    // The worst case is a name of control bytes, each written as four characters; the 8 spare
    // bytes hold the quotes and the end. Being static, the text outlives the call, until the next
    // call with the same slot.
    static char text[2][4 * PATH_MAX + 8];
    const std::size_t n = limit && std::strlen(s) > limit ? limit : std::strlen(s);
    bool plain = true;
    // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as below 0x20 and force the name into escapes.
    for (std::size_t i = 0; i < n; ++i)
        plain = plain && static_cast<unsigned char>(s[i]) >= 0x20 && s[i] != 0x7F;
    char *out = text[slot];
    if (plain) {
        std::snprintf(out, sizeof text[slot], "%.*s", static_cast<int>(n), s);
        return out;
    }
    std::size_t at = 0;
    out[at++] = '\'';
    // Six bytes are kept free for the longest step that can follow: a four-character escape, the
    // closing quote and the NUL. A name too long for the buffer is cut between escapes, not inside
    // one.
    for (std::size_t i = 0; i < n && at < sizeof text[slot] - 6; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const char *escape = c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\'' ? "\\'"
                             : c == '\\' ? "\\\\" : nullptr;
        if (escape)
            at += static_cast<std::size_t>(std::sprintf(out + at, "%s", escape));
        else if (c < 0x20 || c == 0x7F)
            at += static_cast<std::size_t>(std::sprintf(out + at, "\\x%02X", c));
        else
            out[at++] = static_cast<char>(c);
    }
    out[at++] = '\'';
    out[at] = '\0';
    return out;
}

// A charset name as it was typed, in quotes, cut where it is too long to be one.
const char *quoted(const char *s, int slot = 0)
{
    // 64 bytes at four characters each, two quotes and a NUL come to 259, within the 264 here.
    static char text[2][4 * NAME_SHOWN_MAX + 8];
    const char *name = shown_name(s, NAME_SHOWN_MAX, slot);
    // A leading quote is taken to mean that shown_name has quoted the name already. CP850 comes
    // back bare and becomes 'CP850'.
    std::snprintf(text[slot], sizeof text[slot], name[0] == '\'' ? "%s" : "'%s'", name);
    return text[slot];
}

// Standard output is checked once, at the end.
int finish(int status) { return finish_standard_output(&COMMAND, status); }

// A character that differs between the two sides is white space, CR,
// 0x1A or NUL on one of them: named by the charset that puts it elsewhere.
int report_unstorable(const char *from, const char *to)
{
    SpecialFault fault;
    // The source charset is asked first, and the target only if it shows no fault. Both calls fill
    // the same fault, so it belongs to the charset that at names.
    const char *at = find_special_fault(from, &fault) ? from : find_special_fault(to, &fault) ? to : nullptr;
    if (!at) {
        std::fprintf(stderr, "%s: %s to %s: the character of byte 0x%02X is or holds white space, CR, "
                     "0x1A or NUL on one side only, and a table cannot rewrite those\n",
                     PROGRAM, from, to, static_cast<unsigned>(draft.fault_byte));
    } else if (special_name(fault.code_point)) {
        std::fprintf(stderr, "%s: %s: %s is byte 0x%02X there, and a table cannot rewrite %s\n", PROGRAM, at,
                     special_name(fault.code_point), static_cast<unsigned>(fault.byte),
                     special_kind(fault.code_point));
    } else {
        // Here the byte has the value of a special character but stands for another one. The byte
        // is passed as a code point to get the expected name, which works because white space, CR,
        // 0x1A and NUL have the same value in ASCII and Unicode.
        std::fprintf(stderr, "%s: %s: byte 0x%02X is U+%04lX there, not %s, and a table cannot rewrite %s\n",
                     PROGRAM, at, static_cast<unsigned>(fault.byte), fault.code_point,
                     special_name(static_cast<unsigned long>(fault.byte)),
                     special_kind(static_cast<unsigned long>(fault.byte)));
    }
    return STATUS_FAILED;
}

// A wrong choice of names gives STATUS_USAGE; names the library knows, but whose table cannot be
// made or used, give STATUS_FAILED.
int report_draft_failure(int result, const char *from, const char *to)
{
    switch (result) {
    case DRAFT_FROM_UNKNOWN:
        std::fprintf(stderr, "%s: unknown charset %s\n", PROGRAM, quoted(from));
        return STATUS_USAGE;
    case DRAFT_TO_UNKNOWN:
        std::fprintf(stderr, "%s: unknown charset %s\n", PROGRAM, quoted(to));
        return STATUS_USAGE;
    // The second name takes slot 1: with both in slot 0, one would overwrite the other before
    // fprintf reads them.
    case DRAFT_CANNOT_LOAD:
        std::fprintf(stderr, "%s: %s to %s: the C library's converter would not load: %s\n", PROGRAM,
                     quoted(from), quoted(to, 1), std::strerror(draft.error));
        return STATUS_FAILED;
    case DRAFT_NO_SINGLE_BYTE:
        std::fprintf(stderr, "%s: neither %s nor %s is a single-byte charset\n", PROGRAM, quoted(from),
                     quoted(to, 1));
        return STATUS_USAGE;
    case DRAFT_EMPTY:
        std::fprintf(stderr, "%s: %s and %s write every character with the same bytes: the table would be "
                     "empty, and would convert nothing\n", PROGRAM, from, to);
        return STATUS_FAILED;
    case DRAFT_TOO_MANY:
        std::fprintf(stderr, "%s: %s to %s needs %d records, seqconv loads at most %d\n", PROGRAM,
                     from, to, draft.pair_count, TABLE_CAPACITY);
        return STATUS_FAILED;
    case DRAFT_FROM_WIDE:
    case DRAFT_TO_WIDE:
        std::fprintf(stderr, "%s: %s is a wide charset (its characters hold NUL bytes), which a table "
                     "cannot match or write\n", PROGRAM, result == DRAFT_FROM_WIDE ? from : to);
        return STATUS_FAILED;
    case DRAFT_UNSTORABLE:
        return report_unstorable(from, to);
    // DRAFT_WORD_TOO_LONG ends here. DRAFT_FULL does not, as make_table turns it into
    // DRAFT_TOO_MANY.
    default:
        std::fprintf(stderr, "%s: %s to %s: the character of byte 0x%02X gives a word over %d bytes\n",
                     PROGRAM, from, to, static_cast<unsigned>(draft.fault_byte), WORD_MAX);
        return STATUS_FAILED;
    }
}

// Each failure names the file as the user typed it, but for a new file's
// folder, which is where the trouble lies.
int report_output_failure(int result, const char *path)
{
    const char *what = "cannot write";
    switch (result) {
    // Returns at once because this message shows the folder; the other cases only choose the words
    // for the shared message below.
    case OUTPUT_CANNOT_CREATE:
        std::fprintf(stderr, "%s: cannot create a file in %s: %s\n", PROGRAM, shown_name(output_file.folder),
                     std::strerror(output_file.error));
        return STATUS_FAILED;
    case OUTPUT_CANNOT_KEEP_OWNER:
        what = "cannot give the new table the owner of";
        break;
    case OUTPUT_CANNOT_KEEP_MODE:
        what = "cannot give the new table the mode of";
        break;
    case OUTPUT_CANNOT_REPLACE:
        what = "cannot replace";
        break;
    // The rename has been done by this point, so the new table is in place, yet the exit status
    // still tells of the failure.
    case OUTPUT_CANNOT_SYNC_FOLDER:
        what = "replaced, but cannot flush to disk the folder of";
        break;
    default:
        break;
    }
    std::fprintf(stderr, "%s: %s %s: %s\n", PROGRAM, what, shown_name(path), std::strerror(output_file.error));
    return STATUS_FAILED;
}

// The C library's name for a page named by any of its names (mac-roman,
// latin-1, x-mac-roman: code_page_names.h); any other name as it is.
const char *converter_name(const char *name)
{
    const int page = code_page_named(name);
    return page < 0 ? name : CODE_PAGES[page].library;
}

// Standard output (no path, or "-") is written as any other output, and
// checked once at the end.
int write_table(const char *from, const char *to, const char *output)
{
    int result = make_table(converter_name(from), converter_name(to), &draft);
    if (result != DRAFT_OK)
        return report_draft_failure(result, from, to);
    std::size_t n = format_table(&draft, table_text);
    if (!output || std::strcmp(output, "-") == 0) {
        std::fwrite(table_text, 1, n, stdout);
        return STATUS_OK;
    }
    result = write_whole_file(output, table_text, n, &output_file);
    return result == OUTPUT_OK ? STATUS_OK : report_output_failure(result, output);
}

}  // namespace

int main(int argc, char **argv)
{
    hold_std_descriptors();
    guard_temporary_files();
    const char *output = nullptr;
    bool list = false;
    int status = STATUS_OK;
    for (int c; (c = next_option(&COMMAND, argc, argv, &status)) != -1;) {
        switch (c) {
        case 'o':
            output = optarg;
            break;
        case 'h':
            return show_help(&COMMAND);
        case 'l':
            list = true;
            break;
        case 'V':
            return show_version(&COMMAND);
        default:
            return status;
        }
    }
    int operands = argc - optind;
    if (list) {
        if (operands != 0 || output)
            return usage_error("--list takes no other arguments", "");
        list_single_byte_charsets();
        return finish(STATUS_OK);
    }
    if (operands != 2)
        return usage_error(operands < 2 ? "expected FROM and TO" : "too many arguments", "");
    if (output && *output == '\0')
        return usage_error("option needs a file name: ", "-o");
    for (int i = optind; i < argc; ++i) {
        if (!names_a_charset(argv[i]))
            return usage_error("no charset name in ", quoted(argv[i]));
        if (has_conversion_suffix(argv[i])) {
            std::fprintf(stderr, "%s: %s: a table converts each character to itself in the other charset, "
                         "so the C library's suffixes (//TRANSLIT, //IGNORE) are not taken\n", PROGRAM,
                         quoted(argv[i]));
            return STATUS_USAGE;
        }
    }
    return finish(write_table(argv[optind], argv[optind + 1], output));
}
