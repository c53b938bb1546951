// The table as text: one pair per line, replacement first.
#include "seqconv_table.h"

#include <cstring>

namespace {

// Lays the pairs out in one forward pass: put_word copies a word by its stored length and returns
// where the next byte goes.
char *put_word(char *p, const unsigned char *word, int len)
{
    std::memcpy(p, word, static_cast<std::size_t>(len));
    return p + len;
}

}  // namespace

std::size_t format_table(const TableDraft *draft, char *text)
{
    char *p = text;
    for (int i = 0; i < draft->pair_count; ++i) {
        const TablePair *pair = &draft->pair[i];
        if (i > 0)
            *p++ = '\n';
        p = put_word(p, pair->replacement, pair->replacement_len);
        *p++ = ' ';
        p = put_word(p, pair->pattern, pair->pattern_len);
    }
    // No NUL ends the text, so the caller needs this count.
    return static_cast<std::size_t>(p - text);
}
