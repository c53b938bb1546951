// Loads the conversion table: words separated by white space, taken in
// pairs in file order, replacement first.
#include "seqconv.h"

#include <cstring>

ConversionTable conversion_table;

namespace {

// next is the byte after the last word read, kept unread for the next
// word; end_met says a read has run into the end of the stream.
struct WordReader {
    TextSource *in;
    int next;
    bool end_met;
};

void skip_white(WordReader *r)
{
    while (r->next != TEXT_END && is_white(static_cast<unsigned char>(r->next)))
        r->next = text_getc(r->in);
    r->end_met = r->next == TEXT_END;
}

// Reads one word into field, which the caller has zeroed. The white-space
// byte that ends the word stays unread for the next call.
int read_word(WordReader *r, unsigned char *field)
{
    skip_white(r);
    int n = 0;
    while (r->next != TEXT_END && !is_white(static_cast<unsigned char>(r->next))) {
        if (n == WORD_MAX)
            return LOAD_WORD_TOO_LONG;
        field[n++] = static_cast<unsigned char>(r->next);
        r->next = text_getc(r->in);
    }
    r->end_met = r->next == TEXT_END;
    return LOAD_OK;
}

}  // namespace

// Every pass stores one record, so a file that ends after white space
// (the usual last line break) leaves an empty last record, and an odd
// word count leaves a record without a pattern; both take part in matching.
int load_table(TextSource *table)
{
    ConversionTable &t = conversion_table;
    std::memset(&t, 0, sizeof t);
    WordReader r{table, text_getc(table), false};
    int result = LOAD_OK;
    while (result == LOAD_OK && !r.end_met) {
        if (t.entry_count == TABLE_CAPACITY) {
            // Only white space may follow a full table: that empty record
            // is dropped, a word that would start a new one is not.
            skip_white(&r);
            if (!r.end_met)
                result = LOAD_TOO_MANY;
            break;
        }
        TableEntry &e = t.entry[t.entry_count];
        result = read_word(&r, e.replacement);
        if (result == LOAD_OK)
            result = read_word(&r, e.pattern);
        ++t.entry_count;
    }
    if (result == LOAD_OK && table->error)
        result = LOAD_READ_ERROR;
    return result;
}
