// The table file's traps: where its words stand, which records can never
// fire (asked of match_step over every state the table reaches), and the
// findings in file order.
#include "seqconv_check.h"
#include "charset_classes.h"  // NO_CHARACTER
#include "step_cache.h"  // STATE_CAPACITY: the open sequences a table can have

#include <cstring>

namespace {

// Where the next byte of the table stands.
struct Place {
    int line, column;
};

// Columns count the bytes of the file as it is, CRs included: the stream
// marks where it dropped one.
unsigned char cr_marks[TEXT_CR_MARKS];

int next_byte(TextSource *table, Place *at)
{
    const int c = text_getc(table);
    if (c == TEXT_END)
        return c;
    const std::size_t w = table->pos - 1;
    at->column += cr_marks[w >> 3] >> (w & 7) & 1;
    return c;
}

void advance(Place *at, int c)
{
    if (c == TEXT_LF) {
        ++at->line;
        at->column = 1;
    } else {
        ++at->column;
    }
}

}  // namespace

namespace {

// Whether every non-empty field of one kind is whole UTF-8 characters;
// *high: whether some holds a byte 0x80-0xFF.
bool fields_whole_utf8(bool patterns, bool *high)
{
    *high = false;
    for (int j = 0; j < conversion_table.entry_count; ++j) {
        const unsigned char *f = patterns ? conversion_table.entry[j].pattern : conversion_table.entry[j].replacement;
        const std::size_t n = static_cast<std::size_t>(field_length(f));
        for (std::size_t i = 0; i < n;) {
            const int len = utf8_length(f + i, n - i);
            if (len == 0)
                return false;
            *high = *high || len > 1;
            i += static_cast<std::size_t>(len);
        }
    }
    return true;
}

}  // namespace

bool fields_are_utf8(bool patterns)
{
    bool high;
    return fields_whole_utf8(patterns, &high) && high;
}

bool replacements_are_utf8()
{
    bool high;
    return fields_whole_utf8(false, &high);
}

bool table_reading(unsigned short *character)
{
    for (int b = 0x80; b < 256; ++b)
        character[b - 0x80] = NO_CHARACTER;
    int found = 0;
    for (int j = 0; j < conversion_table.entry_count; ++j) {
        const TableEntry &e = conversion_table.entry[j];
        const int n = field_length(e.replacement);
        if (field_length(e.pattern) != 1 || e.pattern[0] < 0x80 || n == 0 ||
            utf8_length(e.replacement, static_cast<std::size_t>(n)) != n)
            return false;
        const unsigned cp = utf8_code_point(e.replacement, n);
        if (cp >= NO_CHARACTER)
            return false;
        character[e.pattern[0] - 0x80] = static_cast<unsigned short>(cp);
        ++found;
    }
    return found > 0;
}

bool loads_empty_last_record(const TableWords *words)
{
    // After a full table, white space would start record 256, which the
    // loader does not store.
    return words->ends_in_white && words->count % 2 == 0 && words->count < 2 * TABLE_CAPACITY;
}

int read_table_words(TextSource *table, TableWords *words)
{
    words->count = 0;
    words->ends_in_white = false;
    words->refused_word = -1;
    Place at{1, 1};
    int last_word_line = 0;
    table->cr_marks = cr_marks;
    int c = next_byte(table, &at);
    for (;;) {
        const Place white = at;
        bool saw_white = false;
        for (; c != TEXT_END && is_white(static_cast<unsigned char>(c)); c = next_byte(table, &at)) {
            saw_white = true;
            advance(&at, c);
        }
        if (c == TEXT_END) {
            words->ends_in_white = saw_white;
            words->white_line = white.line;
            words->white_column = white.column;
            break;
        }
        TableWord *w = &words->word[words->count];
        w->line = at.line;
        w->column = at.column;
        w->starts_line = at.line != last_word_line;
        last_word_line = at.line;
        w->length = 0;
        for (; c != TEXT_END && !is_white(static_cast<unsigned char>(c)); c = next_byte(table, &at)) {
            if (w->length < WORD_KEPT)
                w->byte[w->length] = static_cast<unsigned char>(c);
            ++w->length;
            advance(&at, c);
        }
        const int index = words->count++;
        // The loader stops at a word too long for a field, and at one that
        // would start a record past the table's end.
        if (w->length > WORD_MAX || index == 2 * TABLE_CAPACITY) {
            words->refused_word = index;
            break;
        }
    }
    table->cr_marks = nullptr;
    return table->error ? TABLE_READ_ERROR : TABLE_READ_OK;
}

namespace {

// The open sequences of the table, each once, in the order they are met.
struct SequenceQueue {
    PendingBytes held[STATE_CAPACITY];
    int held_count[STATE_CAPACITY];
    int count;
};

SequenceQueue queue;

}  // namespace

// Every state is an open sequence that some input reaches (each of its
// bytes kept the sequence open). In a state, only a byte that a live
// record holds at that position can complete a record; any other ends the
// sequence unconverted. So asking about those bytes in every state finds
// every record that fires on some input, exactly.
void find_firing_records(bool *fires)
{
    for (int r = 0; r < conversion_table.entry_count; ++r)
        fires[r] = false;
    queue.held_count[0] = 0;
    queue.count = 1;
    for (int i = 0; i < queue.count; ++i) {
        MatchState before;
        match_reset(&before);
        for (int k = 0; k < queue.held_count[i]; ++k)
            match_step(&before, queue.held[i].byte[k]);
        bool agreeing[256] = {};
        for (int j = 0; j < conversion_table.entry_count; ++j)
            if (!before.eliminated[j])
                agreeing[conversion_table.entry[j].pattern[queue.held_count[i]]] = true;
        for (int b = 0; b < 256; ++b) {
            if (!agreeing[b])
                continue;
            MatchState m = before;
            const int r = match_step(&m, static_cast<unsigned char>(b));
            if (r >= 0) {
                fires[r] = true;
            } else if (r == MATCH_PENDING) {
                if (queue.count == STATE_CAPACITY)
                    internal_error("seqconv-check", "more open sequences than the patterns allow");
                queue.held[queue.count] = m.held;
                queue.held_count[queue.count++] = m.pending_count;
            }
        }
    }
}

int shadowing_record(int r, int *how)
{
    const unsigned char *pattern = conversion_table.entry[r].pattern;
    const int n = field_length(pattern);
    MatchState m;
    match_reset(&m);
    for (int i = 0; i < n; ++i) {
        const MatchState before = m;
        const int result = match_step(&m, pattern[i]);
        if (i + 1 < n && result >= 0) {
            *how = SHADOW_FIRES_FIRST;
            return result;
        }
        if (i + 1 < n && result == MATCH_PENDING)
            continue;
        if (result == r || result == MATCH_NONE)
            return -1;
        if (result >= 0) {
            *how = SHADOW_SAME;
            return result;
        }
        // r's pattern is complete, but a later live record waits: the
        // highest of those still live after this byte.
        for (int j = conversion_table.entry_count - 1; j > r; --j) {
            if (!before.eliminated[j] && conversion_table.entry[j].pattern[i] == pattern[i]) {
                *how = SHADOW_BEGINS_WITH;
                return j;
            }
        }
        return -1;
    }
    return -1;
}

namespace {

const TableWords *shown_words;

void say_at(const char *table, int line, int column, const char *kind)
{
    report("%s:%d:%d: %s: ", table, line, column, kind);
}

void show_word(const TableWord &w)
{
    show_bytes(w.byte, static_cast<std::size_t>(w.length < WORD_KEPT ? w.length : WORD_KEPT));
    if (w.length > WORD_KEPT)
        report("%s", "...");
}

// The pattern word of record r, or nullptr if it has none.
const TableWord *pattern_word(int r)
{
    const int i = 2 * r + 1;
    return i < shown_words->count ? &shown_words->word[i] : nullptr;
}

int report_never_fires(const char *table, int r)
{
    const TableWord *w = pattern_word(r);
    if (!w)
        return 0;
    say_at(table, w->line, w->column, "warning");
    show_word(*w);
    report("%s", " never fires");
    int how = 0;
    const int by = shadowing_record(r, &how);
    const TableWord *v = by >= 0 ? pattern_word(by) : nullptr;
    if (v) {
        report(": line %d ", v->line);
        show_word(*v);
        if (how == SHADOW_BEGINS_WITH)
            report("%s", " is later and begins with it");
        else if (how == SHADOW_SAME)
            report("%s", " is later and the same");
        else
            report("%s", " is later, and this one begins with it: it fires first");
    }
    report("\n");
    return 1;
}

// Whether word i, which starts a line with '#', is the replacement of a
// record alone on its line whose pattern holds a byte 0x80-0xFF: a
// character written as '#', as the shading of a screen is, where a
// comment would be words of text.
bool record_to_hash(const TableWords *words, int i)
{
    if (i % 2 != 0 || i + 1 >= words->count)
        return false;
    const TableWord &pattern = words->word[i + 1];
    if (pattern.line != words->word[i].line || (i + 2 < words->count && words->word[i + 2].line == pattern.line))
        return false;
    const int kept = pattern.length < WORD_KEPT ? pattern.length : WORD_KEPT;
    for (int k = 0; k < kept; ++k)
        if (pattern.byte[k] >= 0x80)
            return true;
    return false;
}

// The findings about word i, in the order they stand in it.
int report_word(const char *table, const TableWords *words, int i, const bool *fires, int loaded)
{
    const TableWord &w = words->word[i];
    int found = 0;
    const bool mark = i == 0 && w.length >= 3 && std::memcmp(w.byte, "\xEF\xBB\xBF", 3) == 0;
    const int first = mark ? 3 : 0;  // the word as an editor shows it, after the mark
    if (mark) {
        say_at(table, w.line, w.column, "warning");
        report("%s", "the file starts with a UTF-8 byte-order mark, which becomes part of the first word ");
        show_word(w);
        report("%s", ": save the table without it\n");
        ++found;
    }
    if (w.starts_line && first < w.length && w.byte[first] == '#' && !record_to_hash(words, i)) {
        say_at(table, w.line, w.column, "warning");
        show_word(w);
        report("%s", " starts a line, but a table has no comments: the words of this line pair like any "
                   "others, and an odd number of them shifts every pair after it\n");
        ++found;
    }
    const int kept = w.length < WORD_KEPT ? w.length : WORD_KEPT;
    const void *nul = std::memchr(w.byte, 0, static_cast<std::size_t>(kept));
    if (nul && w.length <= WORD_MAX) {
        const int at = static_cast<int>(static_cast<const unsigned char *>(nul) - w.byte);
        say_at(table, w.line, w.column + at, "warning");
        report("%s", "the word ");
        show_word(w);
        // (A pattern's bytes after the NUL are compared as the NULs that
        // pad a short one are: they keep it live, and hold what matches.)
        if (i % 2 == 0) {
            report("%s", " holds a NUL: seqconv writes it as ");
            show_bytes(w.byte, static_cast<std::size_t>(at));
        } else if (at == 0) {
            report("%s", " begins with a NUL: seqconv never fires it, but it holds back input that matches its "
                         "bytes, which then passes unchanged");
        } else {
            report("%s", " holds a NUL: seqconv fires it on ");
            show_bytes(w.byte, static_cast<std::size_t>(at));
            report("%s", " alone, but still compares the bytes after the NUL with the input");
        }
        report("\n");
        ++found;
    }
    if (i == words->refused_word) {
        say_at(table, w.line, w.column, "error");
        if (w.length > WORD_MAX) {
            report("%s", "the word ");
            show_word(w);
            report(" has %d bytes, more than %d: seqconv refuses the table\n", w.length, WORD_MAX);
        } else {
            report("this word would start record %d: seqconv loads at most %d and refuses the table\n",
                        TABLE_CAPACITY + 1, TABLE_CAPACITY);
        }
        ++found;
    }
    if (loaded == LOAD_OK && i % 2 == 1 && !fires[i / 2])
        found += report_never_fires(table, i / 2);
    if (loaded == LOAD_OK && i == words->count - 1 && words->count % 2 == 1) {
        say_at(table, w.line, w.column, "warning");
        report("%s", "an odd number of words: the last, ");
        show_word(w);
        report("%s", ", is a replacement with no pattern, never written\n");
        ++found;
    }
    return found;
}

bool fires[TABLE_CAPACITY];

}  // namespace

int report_table(const char *table, const TableWords *words, int loaded, int show)
{
    if (loaded == LOAD_OK)
        find_firing_records(fires);
    shown_words = words;
    report_to(show == SHOW_ALL);
    int found = 0;
    for (int i = 0; i < words->count; ++i)
        found += report_word(table, words, i, fires, loaded);
    if (loaded == LOAD_OK && words->count == 0) {
        say_at(table, 1, 1, "warning");
        report("%s", "the table has no words: seqconv loads one empty record and passes the input through, "
                   "but the byte after every NUL is held back with it\n");
        ++found;
    } else if (loaded == LOAD_OK && loads_empty_last_record(words)) {
        say_at(table, words->white_line, words->white_column, "warning");
        report("%s", "the file ends in white space, so seqconv loads an empty last record, which holds back "
                   "the byte after every NUL of the input: end the file right after its last pattern (no "
                   "final line break)\n");
        ++found;
    }
    report_to(true);
    return found;
}
