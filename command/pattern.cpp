// pattern_matches: a * is tried at the shortest stretch first, and on a
// mismatch after it takes one byte more, from the last * only: a later *
// can take whatever an earlier one could have, so going back further
// finds nothing new. Linear in the pattern for each byte of text.
#include "pattern.h"

#include <cstring>

namespace {

constexpr int NO_MATCH = 0;
constexpr int MATCH = 1;
constexpr int NOT_A_SET = -1;  // no closing ]: the [ is a byte of its own

struct Class {
    const char *name;
    bool (*test)(unsigned char);
};

// A class [:name:] of the C locale's, or nullptr: no class.
const Class *class_named(const char *name, std::size_t n)
{
    static const Class CLASSES[] = {
        {"alpha", [](unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }},
        {"digit", [](unsigned char b) { return b >= '0' && b <= '9'; }},
        {"alnum", [](unsigned char b) { return ((b | 0x20) >= 'a' && (b | 0x20) <= 'z') || (b >= '0' && b <= '9'); }},
        {"upper", [](unsigned char b) { return b >= 'A' && b <= 'Z'; }},
        {"lower", [](unsigned char b) { return b >= 'a' && b <= 'z'; }},
        {"space", [](unsigned char b) { return b == ' ' || (b >= '\t' && b <= '\r'); }},
        {"blank", [](unsigned char b) { return b == ' ' || b == '\t'; }},
        {"punct", [](unsigned char b) {
             return b > ' ' && b < 0x7F && !((b | 0x20) >= 'a' && (b | 0x20) <= 'z') && !(b >= '0' && b <= '9');
         }},
        {"print", [](unsigned char b) { return b >= ' ' && b < 0x7F; }},
        {"graph", [](unsigned char b) { return b > ' ' && b < 0x7F; }},
        {"cntrl", [](unsigned char b) { return b < ' ' || b == 0x7F; }},
        {"xdigit", [](unsigned char b) {
             return (b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'f');
         }},
    };
    for (const Class &k : CLASSES)
        if (std::strlen(k.name) == n && std::strncmp(k.name, name, n) == 0)
            return &k;
    return nullptr;
}

// A set's element at p, as the C library reads it: a byte (escaped or
// not), [:class:], [=c=] or [.c.]; any other [ a byte of its own, but for
// a [. without .], which makes the pattern ill-formed.
struct Element {
    const char *end;     // past it, or nullptr: the pattern is ill-formed
    unsigned char byte;  // where it is one
    const Class *k;      // where it is a class (nullptr for one unknown)
    bool is_class, may_start_range;
};

Element set_element(const char *p)
{
    Element e = {p + 1, static_cast<unsigned char>(*p), nullptr, false, true};
    if (p[0] == '[' && p[1] == ':') {
        const char *end = p + 2;
        while (*end >= 'a' && *end < 'z')
            ++end;
        if (end[0] == ':' && end[1] == ']') {
            e.k = class_named(p + 2, static_cast<std::size_t>(end - (p + 2)));
            e.end = end + 2, e.is_class = true, e.may_start_range = false;
        }
    } else if (p[0] == '[' && (p[1] == '=' || p[1] == '.') && p[2] && p[3] == p[1] && p[4] == ']') {
        e.end = p + 5, e.byte = static_cast<unsigned char>(p[2]), e.may_start_range = p[1] == '.';
    } else if (p[0] == '[' && p[1] == '.') {
        e.end = nullptr;  // the C locale has no element of more bytes
    } else if (p[0] == '\\') {
        e.end = p[1] ? p + 2 : nullptr;
        e.byte = static_cast<unsigned char>(p[1]);
    }
    return e;
}

// A set [...] at p against c: MATCH or NO_MATCH, with *end past it;
// NOT_A_SET where the pattern ends before its ]. An ill-formed set (an
// unknown class, a [. without .], a \ or a range cut by the pattern's
// end) matches nothing.
int match_set(const char *p, unsigned char c, const char **end)
{
    const char *q = p + 1;
    const bool negated = *q == '!' || *q == '^';
    if (negated)
        ++q;
    bool found = false, unknown_class = false;
    for (bool first = true; first || *q != ']'; first = false) {
        if (!*q)
            return NOT_A_SET;
        const Element e = set_element(q);
        if (!e.end)
            return NO_MATCH;
        q = e.end;
        if (e.is_class) {
            unknown_class = unknown_class || !e.k;
            found = found || (e.k && e.k->test(c));
        } else if (e.may_start_range && q[0] == '-' && q[1] != ']') {
            // A range's end is a byte or [.c.]: a [ of another kind is a byte.
            const Element high = q[1] == '[' && q[2] != '.' ? Element{q + 2, '[', nullptr, false, false}
                                                            : set_element(q + 1);
            if (!q[1] || !high.end)
                return NO_MATCH;
            found = found || (c >= e.byte && c <= high.byte);
            q = high.end;
        } else {
            found = found || c == e.byte;
        }
    }
    *end = q + 1;
    return !unknown_class && found != negated ? MATCH : NO_MATCH;
}

// The pattern's element at *p against c; *p moved past it.
bool element_matches(const char **p, unsigned char c)
{
    const char *q = *p;
    if (*q == '?') {
        *p = q + 1;
        return true;
    }
    if (*q == '[') {
        const char *end;
        const int set = match_set(q, c, &end);
        if (set != NOT_A_SET) {
            *p = end;
            return set == MATCH;
        }
    }
    if (*q == '\\') {
        if (!q[1]) {
            *p = q + 1;
            return false;  // a \ that ends the pattern matches nothing
        }
        ++q;
    }
    *p = q + 1;
    return static_cast<unsigned char>(*q) == c;
}

}  // namespace

bool pattern_matches(const char *pattern, const char *text)
{
    const char *p = pattern, *t = text;
    const char *star = nullptr, *star_text = nullptr;
    for (;;) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            star = p, star_text = t;
            continue;
        }
        if (!*t) {
            if (!*p)
                return true;
        } else if (*p) {
            const char *next = p;
            if (element_matches(&next, static_cast<unsigned char>(*t))) {
                p = next, ++t;
                continue;
            }
        }
        if (!star || !*star_text)
            return false;
        p = star, t = ++star_text;
    }
}
