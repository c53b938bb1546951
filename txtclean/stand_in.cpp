// The UTF-8 cleaner by a stand-in line.
//
// A piece of a UTF-8 line is cleaned as a stand-in line with one byte a
// character: 'a' for a letter or digit (with the combining marks that join
// it), a space for any other character, 0xFF (an other byte) for a byte
// that is no UTF-8, every ASCII byte as it is. The unchanged cleaner
// cleans the stand-in; then each kept token's bytes are the original
// bytes of its characters, and each blanked character is as many spaces
// as it takes columns (a wide character two, a zero-width one none):
// every kept word stays in the column where a reader saw it. A gap over
// 250 characters adds nothing and moves the tokens after it left, as the
// cleaner moves them.
// Where the line's characters other than ASCII are all delimiters of one
// column, its tokens are ASCII alone and the stand-in's output is the
// line's.
#include "charset.h"
#include "unicode_classes.h"
#include "utf8.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t PIECE_CHARACTERS = LINE_READ_MAX;

// A character other than ASCII: after the character at index, the
// piece's characters so far take extra bytes beyond one each.
struct Wide {
    unsigned short index, extra;
};

// A character that takes other than one column.
struct OddColumns {
    unsigned short index;
    unsigned char columns;
};

struct StandIn {
    unsigned char byte[LINE_SPAN + 16];
    unsigned short start[LINE_SPAN + 1];  // where each character starts in the piece, and the piece's end
    Wide wide[LINE_SPAN];
    OddColumns odd[LINE_SPAN];
    std::size_t count, wides, odds;
    bool stands_for_others;  // a byte of a token stands for other bytes: a letter, a digit or no UTF-8
};

StandIn stand_in;

// Bit k set: byte k of the 64 at p is a space; in the marks' form.
Mask spaces_of(const unsigned char *p, int form)
{
#if defined(__SSE2__)
    if (form >= FORM_SSE2)
        return Sse2Bytes64::load(p).equal(' ');
#endif
    (void)form;
    return PortableBytes64::load(p).equal(' ');
}

// An ASCII letter or digit, or the stand-in for any other.
bool letter_or_digit(unsigned char b)
{
    const unsigned char lower = static_cast<unsigned char>(b | 0x20);
    return (b >= '0' && b <= '9') || (lower >= 'a' && lower <= 'z');
}

// Whether p[0, n) is the start of a character that bytes after n would
// complete: a lead byte with fewer continuation bytes than it needs, all
// of them fitting.
bool cut_character(const unsigned char *p, std::size_t n)
{
    const std::size_t len = static_cast<std::size_t>(utf8_lead_length(p[0]));
    if (len <= n)
        return false;
    if (n > 1 && !utf8_first_continuation(p[0], p[1]))
        return false;
    for (std::size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return false;
    return len > 1;
}

// The stand-in of the first piece of line[0, n); returns the bytes it
// took. Kept in locals while it is made: the stores of bytes could
// otherwise be taken to change the line. Where each character starts is
// kept only for those other than ASCII, as the bytes they take beyond one
// so far (fill_starts gives the rest when the line must be written back).
std::size_t make_stand_in(const unsigned char *__restrict line, std::size_t n, bool more)
{
    unsigned char *__restrict as = stand_in.byte;
    Wide *__restrict wide = stand_in.wide;
    OddColumns *__restrict odd = stand_in.odd;
    std::size_t count = 0, wides = 0, odds = 0, extra = 0, i = 0;
    unsigned char columns = 1;  // of the character before
    bool others = false;
    while (i < n) {
        if (line[i] < 0x80) {  // a run of ASCII: copied, each its own character
            const std::size_t end = std::min(end_of_ascii(line, i + 1, n), i + (PIECE_CHARACTERS - count));
            if (end == i)
                break;
            std::memcpy(as + count, line + i, end - i);
            count += end - i;
            i = end;
            columns = 1;
            continue;
        }
        // The frames of a screen: delimiters, told by their first two bytes.
        if (i + 2 < n && frame_bytes(line[i], line[i + 1], line[i + 2])) {
            if (count == PIECE_CHARACTERS)
                break;
            extra += 2;
            wide[wides++] = Wide{static_cast<unsigned short>(count), static_cast<unsigned short>(extra)};
            as[count++] = ' ';
            columns = 1;
            i += 3;
            continue;
        }
        const int len = utf8_length(line + i, n - i);
        if (len == 0) {  // no UTF-8: an other byte, unless the rest of the line completes it
            if ((more && cut_character(line + i, n - i)) || count == PIECE_CHARACTERS)
                break;
            as[count++] = 0xFF;
            columns = 1;
            ++i;
            others = true;
            continue;
        }
        const unsigned char classes = code_point_class(utf8_code_point(line + i, len));
        const unsigned char own = static_cast<unsigned char>(display_width(classes));
        if (joins_previous(count > 0 && letter_or_digit(as[count - 1]), classes)) {
            extra += static_cast<std::size_t>(len);
            // Marks after marks move the same character's end: one entry
            // for them all, so that the entries never outnumber the
            // characters, however many marks a letter carries.
            if (wides > 0 && wide[wides - 1].index == count - 1)
                wide[wides - 1].extra = static_cast<unsigned short>(extra);
            else
                wide[wides++] = Wide{static_cast<unsigned short>(count - 1), static_cast<unsigned short>(extra)};
            others = true;
            if (own != 0) {  // a spacing mark widens the character it joins
                columns = static_cast<unsigned char>(columns + own);
                if (odds > 0 && odd[odds - 1].index == count - 1)
                    odd[odds - 1].columns = columns;
                else
                    odd[odds++] = OddColumns{static_cast<unsigned short>(count - 1), columns};
            }
        } else {
            if (count == PIECE_CHARACTERS)
                break;
            const bool word = classes & CP_WORD;
            extra += static_cast<std::size_t>(len - 1);
            wide[wides++] = Wide{static_cast<unsigned short>(count), static_cast<unsigned short>(extra)};
            if (own != 1)
                odd[odds++] = OddColumns{static_cast<unsigned short>(count), own};
            columns = own;
            as[count++] = word ? 'a' : ' ';
            others = others || word;
        }
        i += static_cast<std::size_t>(len);
    }
    stand_in.count = count;
    stand_in.wides = wides;
    stand_in.odds = odds;
    stand_in.stands_for_others = others;
    std::memset(as + count, 0, sizeof stand_in.byte - count);
    return i;
}

// Where each character of the stand-in starts in its piece of n bytes: its
// place, moved on by the bytes the wider characters before it take.
void fill_starts(std::size_t n)
{
    std::size_t extra = 0, w = 0;
    for (std::size_t k = 0; k < stand_in.count; ++k) {
        while (w < stand_in.wides && stand_in.wide[w].index < k)
            extra = stand_in.wide[w++].extra;
        stand_in.start[k] = static_cast<unsigned short>(k + extra);
    }
    stand_in.start[stand_in.count] = static_cast<unsigned short>(n);
}

TextSink cleaned_sink;
unsigned char cleaned[2 * LINE_SPAN + 16];
short source_of[2 * LINE_SPAN];       // the character each byte of the output stands for, or -1
unsigned char columns_of[LINE_SPAN];  // the columns each character takes

// For each position of the stand-in's output, the character it stands
// for, as the cleaner lays its output out: a gap of up to 250 its
// characters, a token its characters, the byte after a token the
// delimiter that ended it (none where the line ended); a gap over 250
// nothing.
void find_sources(std::size_t out_length)
{
    std::size_t o = 0, scan = 0, p = 0;
    const std::size_t end = stand_in.count;
    auto put = [&o, out_length](std::size_t k) {
        if (o < out_length)
            source_of[o] = static_cast<short>(k);
        ++o;
    };
    for (;;) {
        while (p < end && byte_class.scan[stand_in.byte[p]] == DELIMITER)
            ++p;
        if (p >= end || stand_in.byte[p] == 0)
            break;
        const std::size_t token = p;
        while (p < end && byte_class.scan[stand_in.byte[p]] == TOKEN_BYTE)
            ++p;
        if (token - scan <= static_cast<std::size_t>(RESERVOIR_SPACES))
            for (std::size_t k = scan; k < token; ++k)
                put(k);
        for (std::size_t k = token; k < p; ++k)
            put(k);
        const bool more = p < end && stand_in.byte[p] != 0;
        put(more ? p : static_cast<std::size_t>(-1));
        scan = p + 1;
        if (!more)
            break;
        ++p;
    }
}

// Whether the stand-in holds a gap over 250, which adds nothing and moves
// the tokens after it: a run of more than 250 delimiters, which the
// stand-in spells as spaces.
bool gap_over_reservoir()
{
    std::size_t run = 0;
    for (std::size_t k = 0; k < stand_in.count; ++k) {
        run = stand_in.byte[k] == ' ' ? run + 1 : 0;
        if (run > static_cast<std::size_t>(RESERVOIR_SPACES))
            return true;
    }
    return false;
}

// Writes the output of a stand-in line whose kept bytes each stand for
// the character at their own position and whose characters all take one
// column: runs of spaces, and runs of kept bytes, found from a bit a
// position (the characters of a kept run stand one after the other in the
// line). A run of up to 16 bytes is stored 16 at once.
unsigned char *write_in_place(const unsigned char *line, std::size_t length, unsigned char *q)
{
    const unsigned short *start = stand_in.start;
    Mask space[LINE_SPAN / 64 + 2] = {};
    for (std::size_t o = 0; o < length; o += GROUP_BYTES)
        space[o / 64] = spaces_of(cleaned + o, marking.form);
    static const unsigned char spaces[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                             ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (std::size_t o = 0; o < length;) {
        const bool is_space = space[o / 64] >> (o % 64) & 1;
        std::size_t end = o;
        for (std::size_t w = o / 64;; ++w) {
            Mask change = (is_space ? ~space[w] : space[w]) & (w == o / 64 ? ~Mask{0} << (o % 64) : ~Mask{0});
            if (change) {
                end = std::min(length, w * 64 + static_cast<std::size_t>(__builtin_ctzll(change)));
                break;
            }
            if ((w + 1) * 64 >= length) {
                end = length;
                break;
            }
        }
        const std::size_t bytes = is_space ? end - o : static_cast<std::size_t>(start[end] - start[o]);
        const unsigned char *from = is_space ? spaces : line + start[o];
        if (bytes <= 16)
            std::memcpy(q, from, 16);
        else if (is_space)
            std::memset(q, ' ', bytes);
        else
            std::memcpy(q, from, bytes);
        q += bytes;
        o = end;
    }
    return q;
}

// Writes the output of any stand-in line, a position at a time, from the
// character each stands for.
unsigned char *write_by_sources(const unsigned char *line, std::size_t length, unsigned char *q)
{
    find_sources(length);
    std::memset(columns_of, 1, stand_in.count);
    for (std::size_t k = 0; k < stand_in.odds; ++k)
        columns_of[stand_in.odd[k].index] = stand_in.odd[k].columns;
    const unsigned short *start = stand_in.start;
    for (std::size_t o = 0; o < length; ++o) {
        const short k = source_of[o];
        if (cleaned[o] != ' ') {
            const std::size_t bytes = static_cast<std::size_t>(start[k + 1] - start[k]);
            std::memcpy(q, line + start[k], bytes);
            q += bytes;
        } else {
            for (unsigned c = k < 0 ? 1 : columns_of[k]; c > 0; --c)
                *q++ = ' ';
        }
    }
    return q;
}

}  // namespace

std::size_t clean_stand_in(const unsigned char *line, std::size_t n, bool more, TextSink *out)
{
    const std::size_t taken = make_stand_in(line, n, more);
    // Where every character other than ASCII is a delimiter of one column,
    // the stand-in's output is the line's: its kept tokens are the line's
    // own bytes.
    if (!stand_in.stands_for_others && stand_in.odds == 0) {
        clean_read_line(stand_in.byte, stand_in.count, out);
        return taken;
    }
    fill_starts(taken);
    text_sink_mem(&cleaned_sink, cleaned, sizeof cleaned);
    clean_read_line(stand_in.byte, stand_in.count, &cleaned_sink);
    text_flush(&cleaned_sink);
    // The stand-in's line without its line end, then the originals written:
    // each character's bytes once, at most two spaces a position.
    // Where no gap passes 250, each kept byte stands for the character at
    // its own position.
    unsigned char line_end[TEXT_PUT_MAX];
    const std::size_t length = cleaned_sink.mem_len - static_cast<std::size_t>(text_put(line_end, TEXT_LF) - line_end);
    const bool moved = gap_over_reservoir();
    unsigned char *q = text_reserve(out, 2 * length + taken + STAND_IN_READ + TEXT_PUT_MAX);
    q = moved || stand_in.odds > 0 ? write_by_sources(line, length, q) : write_in_place(line, length, q);
    text_commit(out, text_put(q, TEXT_LF));
    return taken;
}
