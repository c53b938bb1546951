// Findings as a person and a program both read them: one a line, bytes
// that are no text shown as \xHH.
#include "seqconv_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

bool shown = true;
std::FILE *findings = nullptr;  // standard output unless set

// Characters that show as nothing: C1 controls, the no-break space, the
// byte-order mark.
bool invisible(const unsigned char *c)
{
    return (c[0] == 0xC2 && c[1] <= 0xA0) || (c[0] == 0xEF && c[1] == 0xBB && c[2] == 0xBF);
}

}  // namespace

void report_to(bool show) { shown = show; }

void report_into(std::FILE *f) { findings = f; }

void report(const char *format, ...)
{
    if (!shown)
        return;
    std::va_list args;
    va_start(args, format);
    std::vfprintf(findings ? findings : stdout, format, args);
    va_end(args);
}

void show_bytes(const unsigned char *p, std::size_t n)
{
    report("\"");
    for (std::size_t i = 0; i < n;) {
        const int len = p[i] >= 0x80 ? utf8_length(p + i, n - i) : 1;
        if (len > 1 && !invisible(p + i)) {
            report("%.*s", len, reinterpret_cast<const char *>(p + i));
            i += static_cast<std::size_t>(len);
        } else if (p[i] >= 0x21 && p[i] < 0x7F && p[i] != '"' && p[i] != '\\') {
            report("%c", p[i++]);
        } else {
            report("\\x%02X", p[i++]);
        }
    }
    report("\"");
}

void show_shell_word(const char *word)
{
    const char *safe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-,:@%=";
    if (*word != '\0' && std::strspn(word, safe) == std::strlen(word)) {
        report("%s", word);
        return;
    }
    report("'");
    for (const char *c = word; *c; ++c) {
        if (*c == '\'')
            report("%s", "'\\''");  // end the quotes, a quoted quote, quote again
        else
            report("%c", *c);
    }
    report("'");
}
