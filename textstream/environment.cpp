// The environment's look-up, as the DOS environment gives it: an entry's
// name compared without case.
#include "textstream.h"

namespace {

unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

const char *after_ascii_prefix(const char *text, const char *prefix)
{
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *p = reinterpret_cast<const unsigned char *>(prefix);
    // A text shorter than the prefix mismatches at its own NUL, so the loop never reads past its
    // end.
    for (; *p; ++t, ++p)
        if (ascii_lower(*t) != ascii_lower(*p))
            return nullptr;
    return reinterpret_cast<const char *>(t);
}

const char *find_env_value(char *const *envp, const char *name)
{
    // A null envp finds nothing, and the first matching entry wins.
    for (; envp && *envp; ++envp) {
        // For the name PATH, "PATHEXT=x" leaves after at 'E' and is passed over, while "Path=x"
        // gives "x".
        const char *after = after_ascii_prefix(*envp, name);
        if (after && *after == '=')
            return after + 1;
    }
    return nullptr;
}
