// A second look at a file that is not UTF-8 as a whole: line by line,
// which lines are UTF-8 and which hold bytes that are none, where the
// first such byte stands, and the counts of those lines alone, so that
// their page is guessed from them and not from the UTF-8 beside them.
#include "seqconv_guess.h"

#include "utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The bytes of the character begun, before b, are no UTF-8.
void stray_character(Utf8Lines *s)
{
    if (s->stray == 0)
        s->first_line = s->line, s->first_column = s->character_column;
    const auto bytes = static_cast<unsigned long long>(s->have);
    s->stray += bytes, s->line_stray += bytes;
    s->need = 0, s->have = 0;
}

void stray_byte(Utf8Lines *s)
{
    s->have = 1, s->character_column = s->column;
    stray_character(s);
}

// The line so far into the counts of the lines that are no UTF-8, where it
// is one of them.
void keep_line(Utf8Lines *s)
{
    if (s->counting && s->line_stray > 0 && s->kept > 0)
        count_bytes(&s->other, s->line_text, s->kept);
    s->kept = 0;
}

void end_line(Utf8Lines *s)
{
    keep_line(s);
    if (s->line_stray > 0) {
        ++s->other_lines;
    } else if (s->line_characters > 0) {
        ++s->utf8_lines;
        s->characters += s->line_characters;
        s->longest = s->line_characters > s->longest ? s->line_characters : s->longest;
    }
    s->line_stray = s->line_characters = 0;
    s->column = 1;
    ++s->line;
}

void survey_byte(Utf8Lines *s, unsigned char b)
{
    if (s->kept == sizeof s->line_text)
        keep_line(s);  // a piece of a long line: its start is lost to the counts if it is UTF-8
    s->line_text[s->kept++] = b;
    if (s->need > 0) {
        const bool fits = s->have == 1 ? utf8_first_continuation(s->lead, b) : (b & 0xC0) == 0x80;
        if (fits) {
            ++s->have;
            if (--s->need == 0) {
                s->have = 0;
                ++s->line_characters;
                ++s->column;
            }
            return;
        }
        stray_character(s);  // and b begins afresh
    }
    // A lone CR ends a line as LF does (classic Mac text); CR LF is one end.
    const bool line_end = b == '\n' ? !s->after_cr : b == '\r';
    s->after_cr = b == '\r';
    if (b == '\n' && !line_end) {
        s->kept = 0;  // the LF after CR: its line is counted already
        return;
    }
    if (line_end) {
        end_line(s);
        return;
    }
    if (b < 0x80) {
        ++s->column;
        return;
    }
    const int length = utf8_lead_length(b);
    if (length < 2) {
        stray_byte(s);
        return;
    }
    s->lead = b, s->need = length - 1, s->have = 1, s->character_column = s->column;
}

// Whether 8 bytes are ASCII with no line end among them.
bool plain_ascii(std::uint64_t w)
{
    constexpr std::uint64_t ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    const auto zero_byte = [&](std::uint64_t x) { return (x - ONES) & ~x & HIGH; };
    return ((w & HIGH) | zero_byte(w ^ 0x0A * ONES) | zero_byte(w ^ 0x0D * ONES)) == 0;
}

}  // namespace

void start_utf8_lines(Utf8Lines *s, bool counting)
{
    std::memset(s, 0, offsetof(Utf8Lines, other));
    s->line = s->column = 1;
    s->counting = counting;
    if (counting)
        start_counts(&s->other);
}

void survey_utf8_lines(Utf8Lines *s, const unsigned char *p, std::size_t n)
{
    for (std::size_t i = 0; i < n;) {
        // Outside a character, ASCII that ends no line moves the column
        // only, where no line is kept for the counts: 8 bytes a word.
        if (!s->counting && s->need == 0) {
            std::size_t j = i;
            for (std::uint64_t w; j + 8 <= n && (std::memcpy(&w, p + j, 8), plain_ascii(w));)
                j += 8;
            while (j < n && p[j] < 0x80 && p[j] != '\n' && p[j] != '\r')
                ++j;
            if (j > i) {
                s->column += j - i, s->after_cr = false;
                i = j;
                continue;
            }
        }
        survey_byte(s, p[i++]);
    }
}

void finish_utf8_lines(Utf8Lines *s)
{
    // A character the end cut, in a file of UTF-8 otherwise: its line is
    // UTF-8 but for it.
    s->cut_at_end = s->need > 0 && s->stray == 0;
    if (s->cut_at_end) {
        s->first_line = s->line, s->first_column = s->character_column;
        s->stray = static_cast<unsigned long long>(s->have);
    } else if (s->need > 0) {
        stray_character(s);
    }
    if (s->kept > 0 || s->line_stray > 0 || s->line_characters > 0)
        end_line(s);
}
