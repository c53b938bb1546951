// The environment's look-up, as the DOS environment gives it: an entry's
// name compared without case.
#include "textstream.h"

namespace {

unsigned char ascii_lower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// The value part of entry if its name is name (ASCII case ignored).
const char *value_if_named(const char *entry, const char *name)
{
    const unsigned char *e = reinterpret_cast<const unsigned char *>(entry);
    const unsigned char *n = reinterpret_cast<const unsigned char *>(name);
    for (; *n; ++e, ++n)
        if (ascii_lower(*e) != ascii_lower(*n))
            return nullptr;
    return *e == '=' ? reinterpret_cast<const char *>(e + 1) : nullptr;
}

}  // namespace

const char *find_env_value(char *const *envp, const char *name)
{
    for (; envp && *envp; ++envp)
        if (const char *value = value_if_named(*envp, name))
            return value;
    return nullptr;
}
