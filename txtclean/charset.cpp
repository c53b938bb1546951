// The input's charset, when TXTCLEANCHARSET names one.
//
// A code page: each byte 0x80-0xFF is classed as the character it stands
// for is classed in UTF-8 (charset_classes.h): a letter, number or mark is
// a word byte, any other character a delimiter; a byte the page leaves
// undefined keeps its default class. These classes are in classes_in_use,
// which the token test and the plain cleaner read; the marks, made by
// compares that know the default classes only, are put right afterwards
// for the bytes whose class changed (mark_buffer.cpp, clean_line_fast.cpp),
// and so is the text the fast cleaner writes (put_right_spaced).
//
// UTF-8: the cleaner works on characters (stand_in.cpp and
// clean_utf8_line.cpp, by unicode_classes.h).
#include "charset.h"
#include "unicode_classes.h"
#include "charset_classes.h"
#include "code_page_names.h"
#include "byte_classes.h"

#include <cstring>

ByteClasses classes_in_use = byte_class;
int charset_in_use = CHARSET_NONE;

namespace {

// A code page's bytes whose class is not the default one, each set as a
// table by byte and as rows by low nibble (bit h of row l: the byte
// 0x80 + 16 h + l), for a lookup by byte shuffles.
struct ChangedBytes {
    bool letter[256];               // a word byte, not one by default
    unsigned char letter_rows[16];
    bool spaced[256];               // a delimiter, not one by default (0xFE, 0xFF)
    unsigned char spaced_rows[16];
    bool any_spaced;
};

ChangedBytes changed;

const CodePage *find_code_page(const char *name)
{
    const int page = code_page_named(name);
    return page < 0 ? nullptr : &CODE_PAGES[page];
}

void make_rows(const bool *set, unsigned char *rows)
{
    for (int low = 0; low < 16; ++low) {
        rows[low] = 0;
        for (int h = 0; h < 8; ++h)
            rows[low] = static_cast<unsigned char>(rows[low] | set[0x80 + 16 * h + low] << h);
    }
}

void use_code_page(const CodePage &page)
{
    std::memset(&changed, 0, sizeof changed);
    for (int b = 0x80; b < 256; ++b) {
        const unsigned c = page.character[b - 0x80];
        if (c == NO_CHARACTER)
            continue;  // the default class
        // Classed as the character is in UTF-8: a letter, number or mark
        // is a word byte.
        if (code_point_class(c) & (CP_WORD | CP_MARK)) {
            changed.letter[b] = true;
            classes_in_use.weight[b] = WORD_BYTE;
            classes_in_use.scan[b] = TOKEN_BYTE;
        } else if (byte_class.scan[b] != DELIMITER) {
            changed.spaced[b] = true;
            changed.any_spaced = true;
            classes_in_use.weight[b] = 0;
            classes_in_use.scan[b] = DELIMITER;
        }
    }
    make_rows(changed.letter, changed.letter_rows);
    make_rows(changed.spaced, changed.spaced_rows);
}

Mask bytes_in(const bool *set, const unsigned char *p)
{
    Mask bits = 0;
    for (std::size_t k = 0; k < GROUP_BYTES; ++k)
        bits |= static_cast<Mask>(set[p[k]]) << k;
    return bits;
}

}  // namespace

int choose_charset(const char *name)
{
    charset_in_use = CHARSET_NONE;
    classes_in_use = byte_class;
    std::memset(&changed, 0, sizeof changed);
    while (name && *name == ' ')
        ++name;  // as SEQCONVTAB's value, spaces before the name are no part of it
    if (!name || !*name)
        return CHARSET_NONE;
    if (charset_name_is(name, "utf-8"))
        return charset_in_use = CHARSET_UTF8;
    const CodePage *page = find_code_page(name);
    if (!page)
        return CHARSET_UNKNOWN;
    use_code_page(*page);
    return charset_in_use = CHARSET_CODE_PAGE;
}

const char *known_charsets()
{
    static char list[sizeof CODE_PAGES / sizeof CODE_PAGES[0] * 16 + 16];
    std::size_t n = 0;
    for (const CodePage &page : CODE_PAGES) {
        const std::size_t len = std::strlen(page.name);
        std::memcpy(list + n, page.name, len);
        std::memcpy(list + n + len, ", ", 2);
        n += len + 2;
    }
    std::memcpy(list + n, "utf-8", sizeof "utf-8");
    return list;
}

bool needs_stand_in(const unsigned char *line, std::size_t n)
{
    if (charset_in_use != CHARSET_UTF8)
        return false;
    unsigned char any = 0;  // the high bits of all, without a branch a byte
    for (std::size_t i = 0; i < n; ++i)
        any |= line[i];
    return any >= 0x80;
}

Mask code_page_letters_bytewise(const unsigned char *p) { return bytes_in(changed.letter, p); }
Mask code_page_spaced_bytewise(const unsigned char *p) { return changed.any_spaced ? bytes_in(changed.spaced, p) : 0; }
const unsigned char *code_page_letter_rows() { return changed.letter_rows; }
const unsigned char *code_page_spaced_rows() { return changed.spaced_rows; }
bool code_page_spaces_any() { return changed.any_spaced; }

void put_right_spaced(const unsigned char *line, std::size_t n, const Mask *letters, const Mask *spaced,
                      unsigned char *text)
{
    for (std::size_t w = 0; w * GROUP_BYTES < n; ++w) {
        for (Mask bits = letters[w]; bits; bits &= bits - 1) {
            const std::size_t i = w * GROUP_BYTES + static_cast<std::size_t>(__builtin_ctzll(bits));
            if (i < n)
                text[i] = line[i];
        }
        for (Mask bits = spaced[w]; bits; bits &= bits - 1) {
            const std::size_t i = w * GROUP_BYTES + static_cast<std::size_t>(__builtin_ctzll(bits));
            if (i < n)
                text[i] = ' ';
        }
    }
}
