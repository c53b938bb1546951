// One input, converted as seqconv converts it, by the same kept decisions:
// what went out as it came in (and holds a byte 0x80-0xFF), each distinct
// sequence with its count and first place; bytes after a 0x1A; lone CRs;
// output that is not UTF-8 where it should be.
//
// How it works:
// 1. Only a high byte (0x80-0xFF) can be reported or make the output
//    invalid: an ASCII byte that goes out as it came is no finding, and
//    the replacements are whole UTF-8 where the output is checked. So from
//    a quiet state (state 0, no UTF-8 character half gathered in the input
//    or the output) the ASCII bytes up to the next high byte are passed
//    over, their LFs counted for the lines. Only the state before that
//    high byte is needed: after a lane break the state is 0 whatever it
//    was, so the bytes are walked from the last lane break before it (from
//    the start of the ASCII bytes where there is none).
// 2. A high byte whose decision in state 0 writes other than itself (whole
//    UTF-8 where the output is checked) and stays in state 0 changes
//    nothing that is checked, where columns count bytes: from a quiet
//    state it is passed over too. Where they count characters, so is a
//    UTF-8 character whose bytes, from state 0, complete a pattern at its
//    last byte with such a replacement.
// 3. Every other byte goes by its decision, with its place. A byte that
//    opens or extends a sequence is held with its place; when the
//    sequence is decided, its held bytes and the byte went out as they
//    came exactly when the decision writes them so (an LF as CR LF).
// 4. The decided bytes, in input order, are grouped into UTF-8 characters
//    where the table's patterns are UTF-8 (a character counts when all of
//    its bytes went out as they came), else taken byte by byte.
// 5. Distinct sequences are kept in a fixed table: memory does not grow
//    with the input; past its capacity the rest are counted, not listed.
#include "plan.h"
#include "seqconv_check.h"
#include "byte_masks.h"
#include "forms.h"
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "language_pairs.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Place {
    unsigned long long line, column;
};

constexpr int DISTINCT_MAX = 4096;
constexpr int SLOTS = 2 * DISTINCT_MAX;  // a hash table at most half full

struct Distinct {
    unsigned char key[4];
    int length;
    bool malformed;  // a byte that is no UTF-8 where the patterns are UTF-8
    unsigned long long count;
    Place first;
};

struct DistinctTable {
    Distinct entry[DISTINCT_MAX];  // in the order first met
    int slot[SLOTS];               // entry index + 1, 0 for none
    int count;
    unsigned long long overflow;   // sequences of distinct kinds past the capacity
};

// A UTF-8 character being gathered from the decided bytes.
struct Gathered {
    unsigned char byte[4];
    bool unconverted[4];
    Place place[4];
    int count, want;
};

// Which bytes continue a UTF-8 character already counted, for columns in
// characters: a continuation byte counts a column of its own unless a
// lead byte before it expects it.
struct ColumnState {
    int need;            // continuation bytes the last lead byte still expects
    unsigned char lead;  // that lead byte, while its first is due
};

bool continues(ColumnState *c, unsigned char b)
{
    if (c->need > 0) {
        const bool fits = c->lead ? utf8_first_continuation(c->lead, b) : (b & 0xC0) == 0x80;
        c->lead = 0;
        if (fits) {
            --c->need;
            return true;
        }
        c->need = 0;
    }
    const int length = b >= 0x80 ? utf8_lead_length(b) : 0;
    if (length > 1) {
        c->need = length - 1;
        c->lead = b;
    }
    return false;
}

struct Check {
    // Where the input is.
    unsigned long long line, line_start, continuations;  // continuation bytes since line_start
    ColumnState column_state;  // of the bytes up to the current one
    bool columns_in_characters;
    // The open sequence's bytes' places.
    Place held_place[HELD_MAX];
    // What went out as it came.
    bool track;
    Gathered gathered;
    unsigned long long unconverted;
    // The output as UTF-8.
    bool check_output;
    int need;              // continuation bytes still due
    unsigned char lead;    // the lead byte they follow, while the first is due
    Place lead_place;      // where the character they would complete began
    unsigned long long invalid;
    Place first_invalid;
};

DistinctTable distinct;
Check check;
bool passable_high[256];  // a high byte that, from a quiet state, changes nothing checked
bool passes_over = true;

Place place_at(unsigned long long offset)
{
    unsigned long long column = offset - check.line_start + 1;
    if (check.columns_in_characters)
        column -= check.continuations;
    return Place{check.line, column};
}

unsigned slot_of(const unsigned char *key, int length)
{
    unsigned h = 2166136261u;
    for (int i = 0; i < length; ++i)
        h = (h ^ key[i]) * 16777619u;
    return h % SLOTS;
}

void add_distinct(const unsigned char *key, int length, bool malformed, Place place)
{
    ++check.unconverted;
    for (unsigned s = slot_of(key, length);; s = (s + 1) % SLOTS) {
        const int e = distinct.slot[s];
        if (e == 0) {
            if (distinct.count == DISTINCT_MAX) {
                ++distinct.overflow;
                return;
            }
            Distinct &d = distinct.entry[distinct.count];
            std::memcpy(d.key, key, static_cast<std::size_t>(length));
            d.length = length;
            d.malformed = malformed;
            d.count = 1;
            d.first = place;
            distinct.slot[s] = ++distinct.count;
            return;
        }
        Distinct &d = distinct.entry[e - 1];
        if (d.length == length && std::memcmp(d.key, key, static_cast<std::size_t>(length)) == 0) {
            ++d.count;
            return;
        }
    }
}

void flush_malformed()
{
    Gathered &g = check.gathered;
    for (int k = 0; k < g.count; ++k)
        if (g.unconverted[k])
            add_distinct(&g.byte[k], 1, true, g.place[k]);
    g.count = 0;
}

// A decided byte of the input, in order: whether it went out as it came.
void decided(unsigned char b, Place place, bool unconverted)
{
    if (!check.columns_in_characters) {
        if (b >= 0x80 && unconverted)
            add_distinct(&b, 1, false, place);
        return;
    }
    Gathered &g = check.gathered;
    if (g.count > 0) {
        const bool fits = g.count == 1 ? utf8_first_continuation(g.byte[0], b) : (b & 0xC0) == 0x80;
        if (fits) {
            g.byte[g.count] = b;
            g.unconverted[g.count] = unconverted;
            g.place[g.count++] = place;
            if (g.count == g.want) {
                bool all = true;
                for (int k = 0; k < g.count; ++k)
                    all = all && g.unconverted[k];
                if (all)
                    add_distinct(g.byte, g.count, false, g.place[0]);
                g.count = 0;
            }
            return;
        }
        flush_malformed();
    }
    if (b < 0x80)
        return;
    const int want = utf8_lead_length(b);
    if (want == 0) {
        if (unconverted)
            add_distinct(&b, 1, true, place);
        return;
    }
    g.byte[0] = b;
    g.unconverted[0] = unconverted;
    g.place[0] = place;
    g.count = 1;
    g.want = want;
}

void invalid_output(Place place)
{
    if (check.invalid++ == 0)
        check.first_invalid = place;
}

// An output byte, for the UTF-8 check.
void written(unsigned char b, Place place)
{
    if (check.need > 0) {
        const bool fits = check.lead ? utf8_first_continuation(check.lead, b) : (b & 0xC0) == 0x80;
        if (fits) {
            --check.need;
            check.lead = 0;
            return;
        }
        invalid_output(check.lead_place);  // the character cut short is the fault, where it began
        check.need = 0;
    }
    if (b < 0x80)
        return;
    const int length = utf8_lead_length(b);
    if (length == 0) {
        invalid_output(place);
        return;
    }
    check.need = length - 1;
    check.lead = b;
    check.lead_place = place;
}

// Byte c at offset, by its decision in the state at *row.
void step_checked(StepCache *k, unsigned char c, unsigned long long offset, std::size_t *row)
{
    const Place here = place_at(offset);
    if (continues(&check.column_state, c))
        ++check.continuations;
    const std::size_t row0 = row_of_state(0);
    const unsigned s = state_of_row(static_cast<unsigned>(*row));
    StepDecision *d = decision_at(k, *row, c);
    if (next_row_of(d->count_and_next) == UNFILLED_ROW) {
        fill_row(k, s);
        d = decision_at(k, *row, c);
    }
    const unsigned count = count_of(d->count_and_next);
    const std::size_t next = next_row_of(d->count_and_next);
    const int held = k->held_count[s];
    if (next != row0) {
        check.held_place[held] = here;
        *row = next;
    } else {
        unsigned char as_came[FIELD_SIZE];
        std::memcpy(as_came, k->held[s].byte, static_cast<std::size_t>(held));
        const unsigned came = static_cast<unsigned>(text_put(as_came + held, c) - as_came);
        const bool unconverted = came == count && std::memcmp(as_came, d->out, count) == 0;
        if (check.track) {
            for (int i = 0; i < held; ++i)
                decided(k->held[s].byte[i], check.held_place[i], unconverted);
            decided(c, here, unconverted);
        }
        // Bytes that went out as they came stand where they came from; a
        // replacement where the byte that completed it stands.
        if (check.check_output)
            for (unsigned i = 0; i < count; ++i)
                written(d->out[i], unconverted && i < static_cast<unsigned>(held) ? check.held_place[i] : here);
        *row = row0;
    }
    if (c == TEXT_LF) {
        ++check.line;
        check.line_start = offset + 1;
        check.continuations = 0;
    }
}

// After a whole UTF-8 character passed over: no character is open.
void passed_character(std::size_t length)
{
    check.continuations += length - 1;
    check.column_state = ColumnState{};
}

bool quiet(std::size_t row) { return row == row_of_state(0) && check.need == 0 && check.gathered.count == 0; }

// The run from p[i] to the next byte 0x80-0xFF (or to n, where every byte
// runs on), with its LFs counted and the last one's place (n where none),
// 8 bytes a word (32 by SSE2 first, in its form): one pass, where a search
// for the high byte and then one for each LF took two and a call a line.
struct AsciiRun {
    std::size_t end, last_lf;
    unsigned long long lfs;
};

#if defined(__SSE2__)
// The same by SSE2, 32 bytes at a time (runs between bytes 0x80-0xFF are
// mostly short: 64 a step took 5-7% more time on code-page and UTF-8
// documents): the high bytes by their sign bits, the LFs by a compare,
// each a bit per byte; from i on, while 32 bytes are left. Returns true
// where it found the run's end (a high byte); else leaves i where fewer
// than 32 bytes are left.
bool ascii_blocks_sse2(const unsigned char *p, std::size_t &i, std::size_t n, bool to_high, AsciiRun *run)
{
    const __m128i lf = _mm_set1_epi8(static_cast<char>(TEXT_LF));
    for (; i + 32 <= n; i += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i + 16));
        const unsigned highs = to_high ? Sse2Bytes64::bits(low) | Sse2Bytes64::bits(high) << 16 : 0;
        unsigned lfs = Sse2Bytes64::bits(_mm_cmpeq_epi8(low, lf)) | Sse2Bytes64::bits(_mm_cmpeq_epi8(high, lf)) << 16;
        if (highs)
            lfs &= (highs & (0u - highs)) - 1;  // the LFs before the first high byte
        if (lfs) {
            run->lfs += count_ones(lfs);
            run->last_lf = i + static_cast<std::size_t>(31 - __builtin_clz(lfs));
        }
        if (highs) {
            run->end = i + static_cast<std::size_t>(__builtin_ctz(highs));
            return true;
        }
    }
    return false;
}
#endif

// Portable, or SSE2 blocks first where built. (Asked at every run, the
// form is a branch here, not a call through a table: runs between bytes
// 0x80-0xFF are short.)
Routine ascii_runs{"seqconv-check's ASCII runs",
                   1u << FORM_PORTABLE
#if defined(__SSE2__)
                       | 1u << FORM_SSE2
#endif
                   ,
                   FORM_PORTABLE, nullptr};
[[maybe_unused]] const int ascii_runs_added = add_routine(&ascii_runs);

AsciiRun ascii_run(const unsigned char *p, std::size_t i, std::size_t n, bool to_high)
{
    constexpr unsigned long long ONES = 0x0101010101010101ull, HIGH = 0x8080808080808080ull;
    AsciiRun run{i, n, 0};
#if defined(__SSE2__)
    if (ascii_runs.form == FORM_SSE2 && ascii_blocks_sse2(p, i, n, to_high, &run))
        return run;
#endif
    for (; i + 8 <= n; i += 8) {
        unsigned long long word;
        std::memcpy(&word, p + i, sizeof word);
        if (to_high && (word & HIGH))
            break;
        // An LF is a byte 0 in the XOR (exact: no byte borrows or carries).
        const unsigned long long x = word ^ (TEXT_LF * ONES), lf = ~(((x & ~HIGH) + ~HIGH) | x) & HIGH;
        if (lf) {
            run.lfs += count_ones(lf);
            run.last_lf = i + static_cast<std::size_t>(63 - __builtin_clzll(lf)) / 8;  // little-endian bytes
        }
    }
    for (; i < n && (!to_high || p[i] < 0x80); ++i) {
        if (p[i] == TEXT_LF) {
            ++run.lfs;
            run.last_lf = i;
        }
    }
    run.end = i;
    return run;
}

// The LFs of an ASCII run, for the lines.
void count_lines(const AsciiRun &run, unsigned long long base)
{
    check.column_state = ColumnState{};  // an ASCII byte continues no character
    if (run.lfs == 0)
        return;
    check.line += run.lfs;
    check.line_start = base + run.last_lf + 1;
    check.continuations = 0;
}

// The row after p[j - 1], for p[i, j) met in state 0: walked from the
// last lane break in it, after which the state is 0 whatever it was.
std::size_t row_after(ConversionPlan *plan, const unsigned char *p, std::size_t i, std::size_t j)
{
    std::size_t from = j;
    while (from > i && !plan->lane_break[p[from - 1]])
        --from;
    std::size_t row = row_of_state(0);
    StepCache *k = &plan->cache;
    for (; from < j; ++from) {
        const StepDecision *d = decision_at(k, row, p[from]);
        if (next_row_of(d->count_and_next) == UNFILLED_ROW) {
            fill_row(k, state_of_row(static_cast<unsigned>(row)));
            d = decision_at(k, row, p[from]);
        }
        row = next_row_of(d->count_and_next);
    }
    return row;
}

// The length of the UTF-8 character at p[i, n) when, from state 0, its
// bytes are held and its last completes a pattern whose replacement is
// other than the character (and whole UTF-8, where the output is
// checked): it goes out converted, and the state is 0 again. Else 0.
std::size_t converted_character(StepCache *k, const unsigned char *p, std::size_t i, std::size_t n)
{
    const std::size_t length = static_cast<std::size_t>(utf8_length(p + i, n - i));
    if (length < 2)
        return 0;
    const std::size_t row0 = row_of_state(0);
    std::size_t row = row0;
    const StepDecision *d = nullptr;
    for (std::size_t b = 0; b < length; ++b) {
        d = decision_at(k, row, p[i + b]);
        if (next_row_of(d->count_and_next) == UNFILLED_ROW) {
            fill_row(k, state_of_row(static_cast<unsigned>(row)));
            d = decision_at(k, row, p[i + b]);
        }
        row = next_row_of(d->count_and_next);
        if ((row == row0) != (b + 1 == length))
            return 0;
    }
    const unsigned count = count_of(d->count_and_next);
    if (count == length && std::memcmp(d->out, p + i, length) == 0)
        return 0;  // the held bytes and the last, as they came
    for (unsigned o = 0; check.check_output && o < count;) {
        const int len = utf8_length(d->out + o, count - o);
        if (len == 0)
            return 0;
        o += static_cast<unsigned>(len);
    }
    return length;
}

// Which high bytes need no look from a quiet state: the decision in state
// 0 writes whole UTF-8 other than the byte and stays there; the output is
// checked only if it is meant to be UTF-8, and is then still valid; no
// UTF-8 character is being gathered from the input (columns count bytes).
void find_passable_high(StepCache *k)
{
    const std::size_t row0 = row_of_state(0);
    for (int b = 0x80; b < 256; ++b) {
        const StepDecision *d = decision_at(k, row0, static_cast<unsigned char>(b));
        const unsigned count = count_of(d->count_and_next);
        bool whole = true;
        for (unsigned i = 0; i < count && whole;) {
            const int len = utf8_length(d->out + i, count - i);
            whole = len > 0;
            i += static_cast<unsigned>(len);
        }
        const bool as_came = count == 1 && d->out[0] == b;
        passable_high[b] = next_row_of(d->count_and_next) == row0 && !as_came &&
                           (whole || !check.check_output) && !check.columns_in_characters;
    }
}

// Where offset stands, for an offset at or after the current one in
// p[0, n) from base.
Place place_ahead(const unsigned char *p, std::size_t n, unsigned long long base, unsigned long long offset)
{
    unsigned long long line = check.line, start = check.line_start, continuations = check.continuations;
    ColumnState state = check.column_state;
    for (unsigned long long o = base; o < offset && o - base < n; ++o) {
        const unsigned char c = p[o - base];
        if (continues(&state, c))
            ++continuations;
        if (c == TEXT_LF) {
            ++line;
            start = o + 1;
            continuations = 0;
        }
    }
    unsigned long long column = offset - start + 1 - (check.columns_in_characters ? continuations : 0);
    return Place{line, column};
}

unsigned long long count_rest(int fd)
{
    static unsigned char block[TEXT_BLOCK];
    unsigned long long n = 0;
    for (long long got; fd >= 0 && (got = raw_read(fd, block, sizeof block)) > 0;)
        n += static_cast<unsigned long long>(got);
    return n;
}

// Whether the input starts as the output of a seqconv that could not load
// its table: one of its start-up messages, as the text stream reads it.
bool starts_with_startup_message(const unsigned char *p, std::size_t n)
{
    for (const char *message : SEQCONV_STARTUP_MESSAGES) {
        const std::size_t len = std::strlen(message);
        if (n >= len && std::memcmp(p, message, len) == 0)
            return true;
    }
    return false;
}

// Where the table reads a code page: whether the text reads as text
// through it, by seqconv-guess's scores. One warning at most, the
// plainest first: the input is UTF-8 or UTF-16 already, the output holds
// C1 controls, another page reads the text better and seqconv-guess is
// sure of it (as sure as it must be to name a page without a question).
FileCounts guess_counts;
PageScore ranked[PAGES_MAX];

void report_guess(const PageScore *best, bool sure, int other)
{
    if (sure)
        report("; seqconv-guess names %s\n", CODE_PAGES[best->page].name);
    else
        report("; seqconv-guess is unsure: %s or %s\n", CODE_PAGES[best->page].name,
               CODE_PAGES[ranked[other].page].name);
}

bool report_reading(const char *name, const unsigned short *reading)
{
    const int kind = file_kind(&guess_counts);
    if (kind == KIND_UTF8 || kind == KIND_UTF16LE || kind == KIND_UTF16BE) {
        report("%s: warning: the input is %s already: converted again, its characters become others; "
               "seqconv-guess names %s\n", name, kind_name(kind), kind_name(kind));
        return true;
    }
    if (kind != KIND_CODE_PAGE)
        return false;
    PageScore table;
    score_reading(&guess_counts, reading, &table);
    int other = 0;
    const bool sure = best_is_told(&guess_counts, ranked, rank_pages(&guess_counts, ranked), &other);
    const PageScore &best = ranked[0];
    if (table.controls > 0 && best.controls == 0) {
        report("%s: warning: the output holds %llu control character%s U+0080-U+009F", name, table.controls,
               table.controls == 1 ? "" : "s");
        report_guess(&best, sure, other);
        return true;
    }
    // (Bytes the table has no record for are reported as left unconverted
    // too: a table of the right page has none.)
    if (sure && !reads_alike(&guess_counts, reading, best.page) && best.score - table.score >= DECIDING_MARGIN) {
        report("%s: warning: the text reads better through %s (%s letters", name, CODE_PAGES[best.page].name,
               best.language >= 0 ? LANGUAGES[best.language].name : "no");
        if (table.boxes_by_letters > best.boxes_by_letters)
            report(", where this table puts box drawing beside letters %llu times", table.boxes_by_letters);
        else if (table.case_breaks > best.case_breaks)
            report(", where this table puts capitals inside words %llu times", table.case_breaks);
        else if (table.undefined > best.undefined)
            report(", where this table has no character for %llu byte%s", table.undefined,
                   table.undefined == 1 ? "" : "s");
        report(")");
        report_guess(&best, sure, other);
        return true;
    }
    return false;
}

void report_distinct(const char *name)
{
    for (int i = 0; i < distinct.count; ++i) {
        const Distinct &d = distinct.entry[i];
        report("%s:%llu:%llu: warning: ", name, d.first.line, d.first.column);
        if (d.length > 1) {
            report("U+%04X ", utf8_code_point(d.key, d.length));
            show_bytes(d.key, static_cast<std::size_t>(d.length));
        } else {
            report("byte 0x%02X%s", d.key[0], d.malformed ? ", not UTF-8," : "");
        }
        report(" is left unconverted (%llu time%s, first here)\n", d.count, d.count == 1 ? "" : "s");
    }
    if (distinct.overflow > 0)
        report("%s: more than %d distinct sequences left unconverted: the rest are counted, not listed\n", name,
               DISTINCT_MAX);
}

}  // namespace

void check_passes_over(bool on) { passes_over = on; }

namespace {

// What the pass over an input found beside the sequences: where the first
// line end of each odd kind stood, where the input ended, what followed a
// 0x1A.
struct InputPass {
    bool startup_message;
    Place first_lone_cr, first_cr_cr_lf, at_end;
    unsigned long long after_sub;
};

// The state of one input's check, from the loaded table's plan.
void start_check(bool utf8_patterns, bool utf8_output, bool reading)
{
    if (reading)
        start_counts(&guess_counts);
    ConversionPlan *plan = &conversion_plan;
    make_plan(plan);
    check = Check{};
    check.line = 1;
    check.columns_in_characters = utf8_patterns;
    check.check_output = utf8_output;
    // Only a table that converts some high byte leaves one unconverted.
    for (int j = 0; j < conversion_table.entry_count && !check.track; ++j)
        for (int i = 0; i < WORD_MAX; ++i)
            check.track = check.track || conversion_table.entry[j].pattern[i] >= 0x80;
    distinct.count = 0;
    distinct.overflow = 0;
    std::memset(distinct.slot, 0, sizeof distinct.slot);
    find_passable_high(&plan->cache);
}

// Every byte of in through the table as seqconv takes it, each decision
// checked (or a run of them passed over where nothing can be found); the
// guesser's counts beside, where the table reads a page.
void pass_over_input(TextSource *in, int fd, bool reading, InputPass *pass)
{
    ConversionPlan *plan = &conversion_plan;
    StepCache *k = &plan->cache;
    const bool watch = check.track || check.check_output;  // else only the stream's findings
    std::size_t row = row_of_state(0);
    bool cr_placed = false, pair_placed = false;
    unsigned long long end = 0;
    const unsigned char *p;
    for (std::size_t n; (n = text_peek(in, &p)) > 0;) {
        const unsigned long long base = in->block_start + in->pos;
        if (reading)
            count_bytes(&guess_counts, p, n);
        if (base == 0)
            pass->startup_message = starts_with_startup_message(p, n);
        if (in->lone_crs > 0 && !cr_placed) {
            pass->first_lone_cr = place_ahead(p, n, base, in->first_lone_cr);
            cr_placed = true;
        }
        if (in->cr_cr_lfs > 0 && !pair_placed) {
            pass->first_cr_cr_lf = place_ahead(p, n, base, in->first_cr_cr_lf);
            pair_placed = true;
        }
        std::size_t i = 0;
        while (i < n) {
            if (passes_over && quiet(row)) {
                const AsciiRun run = ascii_run(p, i, n, watch);
                const std::size_t j = run.end;
                if (j > i) {
                    count_lines(run, base);
                    if (watch)
                        row = row_after(plan, p, i, j);
                    i = j;
                    continue;
                }
                if (passable_high[p[i]]) {
                    ++i;
                    continue;
                }
                // Where columns count characters, a character converted whole.
                const std::size_t whole = check.columns_in_characters ? converted_character(k, p, i, n) : 0;
                if (whole > 0) {
                    i += whole;
                    passed_character(whole);
                    continue;
                }
            }
            step_checked(k, p[i], base + i, &row);
            ++i;
        }
        text_skip(in, n);
        end = base + n;
    }
    // An open sequence at the end goes out as it came.
    const unsigned s = state_of_row(static_cast<unsigned>(row));
    for (int i = 0; i < k->held_count[s]; ++i) {
        if (check.track)
            decided(k->held[s].byte[i], check.held_place[i], true);
        if (check.check_output)
            written(k->held[s].byte[i], check.held_place[i]);
    }
    pass->at_end = place_at(end);
    if (check.gathered.count > 0)
        flush_malformed();
    if (check.need > 0)
        invalid_output(check.lead_place);
    if (in->lone_crs > 0 && !cr_placed)
        pass->first_lone_cr = pass->at_end;
    pass->after_sub = in->sub_met ? in->raw_after_sub + count_rest(fd) : 0;
}

// The findings of one input, in the order a reader takes them, and the
// line that sums them up.
void report_input(const char *name, const TextSource *in, int fd, const unsigned short *reading,
                  const InputPass *pass, int show, InputReport *result)
{
    report_to(show == SHOW_ALL);
    if (pass->startup_message)
        report("%s:1:1: warning: this is seqconv's start-up message, not converted text: seqconv could not "
               "load its table\n", name);
    const bool misread = reading && !pass->startup_message && report_reading(name, reading);
    report_distinct(name);
    const unsigned long long after_sub = pass->after_sub;
    if (after_sub > 0)
        report("%s:%llu:%llu: warning: a 0x1A ends the input here, as the text stream reads it: the %llu "
               "byte%s after it %s ignored\n", name, pass->at_end.line, pass->at_end.column, after_sub,
               after_sub == 1 ? "" : "s", after_sub == 1 ? "is" : "are");
    if (in->lone_crs > 0) {
        report("%s:%llu:%llu: warning: %llu line%s end%s in a lone CR (classic Mac OS): the text stream drops "
               "every CR, so the lines run together; turn them into LFs first: tr '\\r' '\\n' <", name,
               pass->first_lone_cr.line, pass->first_lone_cr.column, in->lone_crs, in->lone_crs == 1 ? "" : "s",
               in->lone_crs == 1 ? "s" : "");
        show_shell_word(fd == 0 ? "FILE" : name);
        report("\n");
    }
    if (in->cr_cr_lfs > 0)  // no finding: the output keeps them as they are
        report("%s:%llu:%llu: note: %llu line%s end%s in CR CR LF: the text stream drops the first CR and "
               "keeps the second as a byte of the line, so the output ends them so too\n", name,
               pass->first_cr_cr_lf.line, pass->first_cr_cr_lf.column, in->cr_cr_lfs,
               in->cr_cr_lfs == 1 ? "" : "s", in->cr_cr_lfs == 1 ? "s" : "");
    if (check.invalid > 0)
        report("%s:%llu:%llu: warning: the output is not valid UTF-8 here (%llu place%s in all)\n", name,
               check.first_invalid.line, check.first_invalid.column, check.invalid, check.invalid == 1 ? "" : "s");
    result->unconverted = check.unconverted;
    result->distinct = distinct.count + (distinct.overflow > 0 ? 1 : 0);
    const int others = (after_sub > 0) + (in->lone_crs > 0) + (check.invalid > 0) + pass->startup_message + misread;
    result->other_findings = others > 0;
    if (result->unconverted == 0 && !result->other_findings)
        report("%s: clean\n", name);
    else if (result->unconverted == 0)
        report("%s: no sequence left unconverted, %d other finding%s\n", name, others, others == 1 ? "" : "s");
    else
        report("%s: %llu sequence%s left unconverted (%s%d distinct)\n", name, result->unconverted,
               result->unconverted == 1 ? "" : "s", distinct.overflow > 0 ? "more than " : "", distinct.count);
    report_to(true);
}

}  // namespace

void check_input(const char *name, TextSource *in, int fd, bool utf8_patterns, bool utf8_output,
                 const unsigned short *reading, int show, InputReport *result)
{
    start_check(utf8_patterns, utf8_output, reading != nullptr);
    InputPass pass{};
    pass_over_input(in, fd, reading != nullptr, &pass);
    report_input(name, in, fd, reading, &pass, show, result);
}
