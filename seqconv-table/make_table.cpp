// The table that converts one charset to another, one character of the
// single-byte side at a time.
#include "seqconv_table.h"

#include "utf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

bool pattern_before(const TablePair &a, const TablePair &b)
{
    int n = std::min(a.pattern_len, b.pattern_len);
    int order = std::memcmp(a.pattern, b.pattern, static_cast<std::size_t>(n));
    return order != 0 ? order < 0 : a.pattern_len < b.pattern_len;
}

bool same_pattern(const TablePair &a, const TablePair &b)
{
    return a.pattern_len == b.pattern_len &&
           std::memcmp(a.pattern, b.pattern, static_cast<std::size_t>(a.pattern_len)) == 0;
}

// Adds the pair for byte b of the single-byte side; a pair seqconv cannot
// hold stops the table and names the byte.
int add_pair_of(TableDraft *draft, int b, const unsigned char *replacement, int replacement_len,
                const unsigned char *pattern, int pattern_len)
{
    int result = DRAFT_WORD_TOO_LONG;
    if (replacement_len != CHAR_TOO_LONG && pattern_len != CHAR_TOO_LONG)
        result = add_pair(draft, replacement, replacement_len, pattern, pattern_len);
    if (result == DRAFT_WORD_TOO_LONG || result == DRAFT_UNSTORABLE)
        draft->fault_byte = b;
    return result;
}

// From the single-byte side: each byte is a pattern, its conversion the
// replacement.
int pairs_from_bytes(iconv_t forward, TableDraft *draft)
{
    unsigned char out[CHAR_ROOM];
    for (int b = 0; b < BYTE_VALUES; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        int n = convert_char(forward, &byte, 1, out);
        int result = n == CHAR_TOO_LONG || n > 0 ? add_pair_of(draft, b, out, n, &byte, 1) : DRAFT_OK;
        if (result != DRAFT_OK)
            return result;
    }
    return DRAFT_OK;
}

// Into the single-byte side: each of its bytes gives a character in the
// source charset (by the backward converter); that character is the
// pattern, and what the forward converter makes of it the replacement.
int pairs_into_bytes(iconv_t forward, iconv_t backward, TableDraft *draft)
{
    unsigned char source[CHAR_ROOM], out[CHAR_ROOM];
    for (int b = 0; b < BYTE_VALUES; ++b) {
        unsigned char byte = static_cast<unsigned char>(b);
        int m = convert_char(backward, &byte, 1, source);
        int n = m > 0 ? convert_char(forward, source, static_cast<std::size_t>(m), out) : CHAR_ABSENT;
        int result = DRAFT_OK;
        if (m == CHAR_TOO_LONG || n == CHAR_TOO_LONG || n > 0)
            result = add_pair_of(draft, b, out, n, source, m);
        if (result != DRAFT_OK)
            return result;
    }
    return DRAFT_OK;
}

// The letters of the Vietnamese alphabet with a tone mark, as Unicode has
// them precomposed: twelve vowels, five tones, both cases. A charset that
// writes them as a base letter and a combining tone mark (CP1258) has no
// byte of its own for them, so the pairs from its bytes miss them.
constexpr unsigned long TONED_LATIN1_AND_EXTENDED_A[] = {
    0x00C0, 0x00C1, 0x00C3, 0x00C8, 0x00C9, 0x00CC, 0x00CD, 0x00D2, 0x00D3, 0x00D5,
    0x00D9, 0x00DA, 0x00DD, 0x00E0, 0x00E1, 0x00E3, 0x00E8, 0x00E9, 0x00EC, 0x00ED,
    0x00F2, 0x00F3, 0x00F5, 0x00F9, 0x00FA, 0x00FD, 0x0128, 0x0129, 0x0168, 0x0169,
};
constexpr unsigned long TONED_EXTENDED_ADDITIONAL_FIRST = 0x1EA0;  // Ạ, through
constexpr unsigned long TONED_EXTENDED_ADDITIONAL_LAST = 0x1EF9;   // ỹ: all Vietnamese

// Letter c, if the single-byte side writes it as several bytes: the
// letter in the source charset is the pattern, those bytes the replacement.
int add_composed_letter(iconv_t forward, iconv_t from_utf8, unsigned long c, TableDraft *draft)
{
    unsigned char letter[4], source[CHAR_ROOM], out[CHAR_ROOM];
    int m = convert_char(from_utf8, letter, static_cast<std::size_t>(utf8_encode(c, letter)), source);
    int n = m > 0 ? convert_char(forward, source, static_cast<std::size_t>(m), out) : CHAR_ABSENT;
    return n > 1 ? add_pair(draft, out, n, source, m) : DRAFT_OK;
}

int pairs_of_composed_letters(iconv_t forward, iconv_t from_utf8, TableDraft *draft)
{
    int result = DRAFT_OK;
    for (unsigned long c : TONED_LATIN1_AND_EXTENDED_A) {
        if (result == DRAFT_OK)
            result = add_composed_letter(forward, from_utf8, c, draft);
    }
    for (unsigned long c = TONED_EXTENDED_ADDITIONAL_FIRST; c <= TONED_EXTENDED_ADDITIONAL_LAST; ++c) {
        if (result == DRAFT_OK)
            result = add_composed_letter(forward, from_utf8, c, draft);
    }
    return result;
}

}  // namespace

bool storable_word(const unsigned char *word, int len)
{
    if (len <= 0)
        return false;
    for (int i = 0; i < len; ++i) {
        if (!word_can_hold(word[i]))
            return false;
    }
    return true;
}

int add_pair(TableDraft *draft, const unsigned char *replacement, int replacement_len,
             const unsigned char *pattern, int pattern_len)
{
    if (replacement_len == pattern_len &&
        std::memcmp(replacement, pattern, static_cast<std::size_t>(pattern_len)) == 0)
        return DRAFT_OK;
    if (!storable_word(replacement, replacement_len) || !storable_word(pattern, pattern_len))
        return DRAFT_UNSTORABLE;
    if (replacement_len > WORD_MAX || pattern_len > WORD_MAX)
        return DRAFT_WORD_TOO_LONG;
    if (draft->pair_count == BYTE_VALUES)
        return DRAFT_FULL;
    TablePair *p = &draft->pair[draft->pair_count++];
    std::memcpy(p->replacement, replacement, static_cast<std::size_t>(replacement_len));
    std::memcpy(p->pattern, pattern, static_cast<std::size_t>(pattern_len));
    p->replacement_len = replacement_len;
    p->pattern_len = pattern_len;
    return DRAFT_OK;
}

int finish_draft(TableDraft *draft)
{
    TablePair *first = draft->pair, *last = draft->pair + draft->pair_count;
    std::sort(first, last, pattern_before);
    draft->pair_count = static_cast<int>(std::unique(first, last, same_pattern) - first);
    if (draft->pair_count == 0)
        return DRAFT_EMPTY;
    return draft->pair_count > TABLE_CAPACITY ? DRAFT_TOO_MANY : DRAFT_OK;
}

namespace {

// Why a converter would not open: the name (unknown), or what the C
// library met loading it (out of descriptors, memory), kept in draft.
int kind_failure(int kind, int unknown, TableDraft *draft)
{
    if (kind == CHARSET_UNKNOWN)
        return unknown;
    draft->error = converter_error();
    return DRAFT_CANNOT_LOAD;
}

int converter_failure(int unknown, TableDraft *draft)
{
    return kind_failure(converter_error() == EINVAL ? CHARSET_UNKNOWN : CHARSET_CANNOT_LOAD, unknown, draft);
}

}  // namespace

int make_table(const char *from, const char *to, TableDraft *draft)
{
    draft->pair_count = 0;
    draft->fault_byte = -1;
    draft->error = 0;
    int from_kind = charset_kind(from);
    if (from_kind < 0)
        return kind_failure(from_kind, DRAFT_FROM_UNKNOWN, draft);
    int to_kind = charset_kind(to);
    if (to_kind < 0)
        return kind_failure(to_kind, DRAFT_TO_UNKNOWN, draft);
    // A wide charset is named as such whichever side it stands on, and
    // whatever the other side is.
    if (from_kind != CHARSET_SINGLE_BYTE && charset_is_wide(from))
        return DRAFT_FROM_WIDE;
    if (to_kind != CHARSET_SINGLE_BYTE && charset_is_wide(to))
        return DRAFT_TO_WIDE;
    if (from_kind != CHARSET_SINGLE_BYTE && to_kind != CHARSET_SINGLE_BYTE)
        return DRAFT_NO_SINGLE_BYTE;

    iconv_t forward = iconv_open(to, from);
    if (forward == NO_CONVERTER)
        return converter_failure(DRAFT_TO_UNKNOWN, draft);
    iconv_t backward = from_kind == CHARSET_SINGLE_BYTE ? NO_CONVERTER : iconv_open(from, to);
    int result;
    if (from_kind == CHARSET_SINGLE_BYTE)
        result = pairs_from_bytes(forward, draft);
    else if (backward == NO_CONVERTER)
        result = converter_failure(DRAFT_FROM_UNKNOWN, draft);
    else
        result = pairs_into_bytes(forward, backward, draft);
    if (result == DRAFT_OK && from_kind != CHARSET_SINGLE_BYTE) {
        iconv_t from_utf8 = iconv_open(from, "UTF-8");
        if (from_utf8 != NO_CONVERTER) {
            result = pairs_of_composed_letters(forward, from_utf8, draft);
            iconv_close(from_utf8);
        } else if (converter_error() != EINVAL) {
            result = converter_failure(DRAFT_FROM_UNKNOWN, draft);
        }
    }
    iconv_close(forward);
    if (backward != NO_CONVERTER)
        iconv_close(backward);
    if (result == DRAFT_FULL)
        return DRAFT_TOO_MANY;
    return result == DRAFT_OK ? finish_draft(draft) : result;
}
