// The input's charset, when TXTCLEANCHARSET names one: the letters and
// digits of a code page, or UTF-8's characters, become word characters.
//
// How it works: the cleaner itself is not changed. A line that holds such
// a character is cleaned as a stand-in line with one byte a character:
// 'a' for a letter or digit (in UTF-8 with the combining marks after it),
// a space for any other UTF-8 character, 0xFF (an other byte) for a byte
// that is no UTF-8, every other byte as it is. Each kept token of the
// stand-in output stands where its token stood, moved left only by the
// gaps over 250 that add nothing; there the original bytes of its
// characters are written instead, and every other position is a space.
// A line without such a character is cleaned as it is.
#include "charset.h"
#include "charset_classes.h"
#include "byte_classes.h"
#include "utf8.h"

#include <cstring>

namespace {

struct Charset {
    int kind;
    bool letter[256];            // a code page's word bytes among 0x80-0xFF
    bool word_below_800[0x800];  // UTF-8: the letters and numbers of 2-byte characters, looked up directly
    bool mark_below_800[0x800];
};

Charset charset;

unsigned char ascii_lower(char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool same_name(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (ascii_lower(*a) != ascii_lower(*b))
            return false;
    return *a == *b;
}

template <std::size_t N>
bool in_ranges(const CodeRange (&ranges)[N], unsigned cp)
{
    std::size_t lo = 0, hi = N;
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (cp < ranges[mid].first)
            hi = mid;
        else if (cp > ranges[mid].last)
            lo = mid + 1;
        else
            return true;
    }
    return false;
}

bool unicode_word(unsigned cp) { return cp < 0x800 ? charset.word_below_800[cp] : in_ranges(UNICODE_WORD, cp); }
bool unicode_mark(unsigned cp) { return cp < 0x800 ? charset.mark_below_800[cp] : in_ranges(UNICODE_MARK, cp); }

// The name of a code page as its tables are named, or a Windows page as
// users also write it: windows-1252 for cp1252.
const CodePageLetters *find_code_page(const char *name)
{
    char alias[16];
    for (const CodePageLetters &page : CODE_PAGE_LETTERS) {
        if (same_name(name, page.name))
            return &page;
        if (std::strncmp(page.name, "cp125", 5) == 0 && std::strlen(page.name) == 6) {
            std::memcpy(alias, "windows-", 8);
            std::memcpy(alias + 8, page.name + 2, 5);
            if (same_name(name, alias))
                return &page;
        }
    }
    return nullptr;
}

}  // namespace

int choose_charset(const char *name)
{
    charset.kind = CHARSET_NONE;
    if (!name || !*name)
        return CHARSET_NONE;
    if (same_name(name, "utf-8") || same_name(name, "utf8")) {
        for (unsigned cp = 0x80; cp < 0x800; ++cp) {
            charset.word_below_800[cp] = in_ranges(UNICODE_WORD, cp);
            charset.mark_below_800[cp] = in_ranges(UNICODE_MARK, cp);
        }
        return charset.kind = CHARSET_UTF8;
    }
    const CodePageLetters *page = find_code_page(name);
    if (!page)
        return CHARSET_UNKNOWN;
    for (int b = 0; b < 256; ++b)
        charset.letter[b] = b >= 0x80 && (page->letter[(b - 0x80) / 8] >> (b % 8) & 1);
    return charset.kind = CHARSET_CODE_PAGE;
}

int chosen_charset() { return charset.kind; }

bool needs_stand_in(const unsigned char *line, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (line[i] < 0x80)
            continue;
        if (charset.kind == CHARSET_UTF8 || charset.letter[line[i]])
            return true;
    }
    return false;
}

namespace {

struct StandIn {
    unsigned char byte[LINE_SPAN + 16];
    unsigned short start[LINE_SPAN + 1];  // where each character starts in the line, and the line's end
    std::size_t count;
};

StandIn stand_in;

// An ASCII letter or digit, or the stand-in for any other.
bool letter_or_digit(unsigned char b)
{
    const unsigned char lower = static_cast<unsigned char>(b | 0x20);
    return (b >= '0' && b <= '9') || (lower >= 'a' && lower <= 'z');
}

void add_character(unsigned char as, std::size_t at)
{
    stand_in.byte[stand_in.count] = as;
    stand_in.start[stand_in.count++] = static_cast<unsigned short>(at);
}

void make_stand_in(const unsigned char *line, std::size_t n)
{
    stand_in.count = 0;
    if (charset.kind == CHARSET_CODE_PAGE) {
        for (std::size_t i = 0; i < n; ++i)
            add_character(charset.letter[line[i]] ? 'a' : line[i], i);
    } else {
        for (std::size_t i = 0; i < n;) {
            const int len = line[i] < 0x80 ? 1 : utf8_length(line + i, n - i);
            if (len == 0) {  // no UTF-8: an other byte
                add_character(0xFF, i++);
                continue;
            }
            const unsigned cp = utf8_code_point(line + i, len);
            const bool after_word = stand_in.count > 0 && letter_or_digit(stand_in.byte[stand_in.count - 1]);
            if (len > 1 && unicode_mark(cp) && after_word) {
                // a combining mark belongs to the letter or digit before it
            } else if (len == 1) {
                add_character(line[i], i);
            } else {
                add_character(unicode_word(cp) ? 'a' : ' ', i);
            }
            i += static_cast<std::size_t>(len);
        }
    }
    stand_in.start[stand_in.count] = static_cast<unsigned short>(n);
    std::memset(stand_in.byte + stand_in.count, 0, sizeof stand_in.byte - stand_in.count);
}

TextSink cleaned_sink;
unsigned char cleaned[2 * LINE_SPAN + 16];
short source_of[2 * LINE_SPAN];  // the character a kept byte of the output stands for

// For each position of the stand-in's output that holds a kept token's
// byte, the character it stands for: the tokens in order, each moved left
// by the gaps over 250 before it, as the cleaner moves them.
void find_sources(std::size_t out_length)
{
    for (std::size_t o = 0; o < out_length; ++o)
        source_of[o] = -1;
    std::size_t shift = 0, scan = 0, p = 0;
    const std::size_t end = stand_in.count;
    for (;;) {
        while (p < end && byte_class.scan[stand_in.byte[p]] == DELIMITER)
            ++p;
        if (p >= end || stand_in.byte[p] == 0)
            break;
        const std::size_t token = p;
        while (p < end && byte_class.scan[stand_in.byte[p]] == TOKEN_BYTE)
            ++p;
        if (token - scan > static_cast<std::size_t>(RESERVOIR_SPACES))
            shift += token - scan;
        for (std::size_t k = token; k < p; ++k)
            if (k - shift < out_length)
                source_of[k - shift] = static_cast<short>(k);
        scan = p + 1;
        if (p >= end || stand_in.byte[p] == 0)
            break;
        ++p;
    }
}

}  // namespace

void clean_stand_in(const unsigned char *line, std::size_t n, TextSink *out)
{
    make_stand_in(line, n);
    text_sink_mem(&cleaned_sink, cleaned, sizeof cleaned);
    clean_read_line(stand_in.byte, stand_in.count, &cleaned_sink);
    text_flush(&cleaned_sink);
    // The stand-in's line without its CR LF, then the originals written.
    const std::size_t length = cleaned_sink.mem_len - 2;
    find_sources(length);
    for (std::size_t o = 0; o < length; ++o) {
        if (cleaned[o] == ' ' || source_of[o] < 0) {
            text_putc(out, ' ');
            continue;
        }
        const std::size_t k = static_cast<std::size_t>(source_of[o]);
        text_write(out, line + stand_in.start[k], static_cast<std::size_t>(stand_in.start[k + 1] - stand_in.start[k]));
    }
    text_putc(out, TEXT_LF);
}

std::size_t utf8_piece_end(const unsigned char *line, std::size_t n)
{
    // A lead byte within the last 3 whose character would run past n, with
    // continuation bytes only after it.
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = line[n - back];
        if ((c & 0xC0) == 0x80)
            continue;
        const std::size_t want = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        return want > back ? n - back : n;
    }
    return n;
}
