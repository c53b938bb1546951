// A code page by any of its names: the tables' (cp437, iso-8859-1,
// mac-roman), the C library's (IBM437, LATIN1, MACINTOSH), Python's codecs'
// (latin_1, mac_roman) and the web's (x-mac-roman), in any case, with or
// without - and _. One list for every command that takes a page's name.
#ifndef TXTCLEAN_CODE_PAGE_NAMES_H
#define TXTCLEAN_CODE_PAGE_NAMES_H

#include "charset_classes.h"

// Whether a name typed is the name given: ASCII case ignored, - and _
// left out of both.
inline bool charset_name_is(const char *typed, const char *name)
{
    for (;;) {
        while (*typed == '-' || *typed == '_')
            ++typed;
        while (*name == '-' || *name == '_')
            ++name;
        const auto a = static_cast<unsigned char>(*typed), b = static_cast<unsigned char>(*name);
        const auto lower_a = static_cast<unsigned char>(a >= 'A' && a <= 'Z' ? a | 0x20 : a);
        const auto lower_b = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b | 0x20 : b);
        if (lower_a != lower_b)
            return false;
        if (a == '\0')
            return true;
        ++typed, ++name;
    }
}

// The index in CODE_PAGES of the page a name stands for, or -1.
inline int code_page_named(const char *name)
{
    constexpr int PAGE_COUNT = static_cast<int>(sizeof CODE_PAGES / sizeof CODE_PAGES[0]);
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (charset_name_is(name, CODE_PAGES[i].name))
            return i;
    for (const CodePageName &other : CODE_PAGE_NAMES)
        if (charset_name_is(name, other.name))
            return other.page;
    return -1;
}

#endif
