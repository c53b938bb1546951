// Each code page scored by what the file's bytes read as through it: the
// pairs of letters the languages of Europe and the Middle East write
// (language_pairs.h, made from Debian's translations), against bytes the
// page leaves undefined or reads as C1 controls, box drawing between
// letters, and an upper-case letter inside a lower-case word. Box drawing
// in runs and frames, as screens have it, costs little.
//
// Every pair of neighbouring bytes holding a byte 0x80-0xFF is scored
// once, with its count: the same pairs for every page, so that the sums
// compare. Each language sums its own weights over the pairs; a page's
// score is that of the language that fits it best, plus the costs.
#include "seqconv_guess.h"

#include "charset_classes.h"
#include "language_pairs.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int LANGUAGE_COUNT = sizeof LANGUAGES / sizeof LANGUAGES[0];
constexpr int PAGE_COUNT = sizeof CODE_PAGES / sizeof CODE_PAGES[0];
static_assert(PAGE_COUNT <= PAGES_MAX, "room for every page's score");

// Scores are log2 likelihoods in eighths of a bit: a pair of letters
// scores its language's weight (UNSEEN_PAIR where the language never
// writes it, seqconv_guess.h); the rest as follows.
constexpr long long SYMBOL = -16 * 8;            // a sign beside anything
constexpr long long COMMON_SIGN = -10 * 8;       // punctuation prose has (quotes, dashes, the no-break space)
constexpr long long SPACED_SIGN = -6 * 8;        // such punctuation beside white space, where prose puts it
constexpr long long FRAME = -12 * 8;             // box drawing beside box drawing its line meets
constexpr long long FRAME_EDGE = -12 * 8;        // box drawing beside white space: less than a common sign
constexpr long long FRAME_SIDE = -3 * 8;         // a vertical line beside white space: a frame's side
constexpr long long BOX_BY_BOX = -20 * 8;       // box drawing beside box drawing its line does not meet
constexpr long long BOX_BY_LETTER = -24 * 8;     // box drawing beside a letter
constexpr long long UNDEFINED = -40 * 8;         // a byte the page has no character for, or a C1 control
constexpr long long CASE_BREAK = -8 * 8;         // more for a capital after a small letter, inside a word
constexpr long long SCRIPTS_MIXED = -16 * 8;     // more for letters of two scripts side by side
constexpr long long REPEATED_BOX = -1 * 8;       // box drawing the third of a run of it, or later: a line
constexpr long long REPEATED_SYMBOL = -8 * 8;    // a sign so
constexpr long long REPEATED_LETTER = -16 * 8;   // a letter so: no word
constexpr long long PRESENTATION = -1 * 8;       // more for a letter in a presentation form (CP864's Arabic)
constexpr long long LONE_LETTER = -6 * 8;        // more for a word of one letter the language has no such word of
constexpr long long LONE_CAPITAL = -6 * 8;       // more for it in capitals: a quote, a dash, rarely a word (È, В)
constexpr long long STRAY_SCRIPT = -6 * 8;       // more for a letter of another script than Latin, in Latin text
constexpr long long SIGN_IN_WORD = -8 * 8;       // more for a sign between ASCII letters (c½ur for cœur)
constexpr int LIST_LETTERS = 8;                  // letters alone that make a file a list (a keymap, an alphabet)

// The letters other than ASCII each language writes (in its pairs), in
// order, each with the weight of its commonest pair: how likely it is in
// a list of letters, where it stands beside no letter to pair with.
constexpr int ALPHABET_MAX = 256;
struct AlphabetLetter {
    unsigned short code_point;
    short weight;
};
AlphabetLetter alphabets[LANGUAGE_COUNT][ALPHABET_MAX];
int alphabet_sizes[LANGUAGE_COUNT];

void gather_alphabets()
{
    for (int l = 0; l < LANGUAGE_COUNT; ++l) {
        AlphabetLetter *a = alphabets[l];
        int n = 0;
        for (int k = 0; k < LANGUAGES[l].count; ++k) {
            const LetterPair &pair = LANGUAGES[l].pairs[k];
            for (const unsigned cp : {pair.first, pair.second}) {
                if (cp < 0x80)
                    continue;
                AlphabetLetter *at = std::find_if(a, a + n, [&](const AlphabetLetter &x) { return x.code_point == cp; });
                if (at == a + n && n < ALPHABET_MAX)
                    a[n++] = AlphabetLetter{static_cast<unsigned short>(cp), pair.weight};
                else if (at != a + n)
                    at->weight = std::max(at->weight, pair.weight);
            }
        }
        std::sort(a, a + n, [](const AlphabetLetter &x, const AlphabetLetter &y) { return x.code_point < y.code_point; });
        alphabet_sizes[l] = n;
    }
}

long long listed_weight(int language, unsigned lower)
{
    const AlphabetLetter *a = alphabets[language], *end = a + alphabet_sizes[language];
    const AlphabetLetter *at = std::lower_bound(a, end, lower, [](const AlphabetLetter &x, unsigned cp) {
        return x.code_point < cp;
    });
    return at != end && at->code_point == lower && at->weight > UNSEEN_PAIR ? at->weight : UNSEEN_PAIR;
}

bool lone_word(const Language &language, unsigned lower)
{
    for (const unsigned short *l = language.lone; *l; ++l)
        if (*l == lower)
            return true;
    return false;
}

// The script of a letter, by its block: Latin, Greek, Cyrillic, Hebrew,
// Arabic, Thai, or another; a combining mark of U+0300-U+036F (CP1258's
// tones) takes the script of the letter it follows.
constexpr int INHERITED = -1;
int script_of(unsigned cp)
{
    if (cp >= 0x0300 && cp < 0x0370)
        return INHERITED;
    if (cp < 0x0250 || (cp >= 0x1E00 && cp < 0x1F00))
        return 0;
    if (cp >= 0x0370 && cp < 0x0400)
        return 1;
    if (cp >= 0x0400 && cp < 0x0530)
        return 2;
    if (cp >= 0x0590 && cp < 0x0600)
        return 3;
    if ((cp >= 0x0600 && cp < 0x0700) || cp >= 0xFB50)
        return 4;
    return cp >= 0x0E00 && cp < 0x0E80 ? 5 : 6;
}

// A byte as a page reads it.
struct ByteReading {
    unsigned short character, lower;
    bool letter, upper, box, undefined, common, joins;
    unsigned char arms;  // of box drawing: BOX_ARMS
};

constexpr unsigned char LEFT_ARM = 1, RIGHT_ARM = 2, VERTICAL = 4 | 8;

// The signs other than ASCII that prose writes: quotes, dashes, the
// ellipsis, the no-break space and soft hyphen, the degree, section and
// currency signs, the Spanish marks, Greek's raised dot, Hebrew's maqaf,
// geresh and gershayim, Arabic's comma, semicolon and question mark.
bool common_sign(unsigned cp)
{
    static const unsigned short SIGNS[] = {0x00A0, 0x00A1, 0x00A3, 0x00A7, 0x00A9, 0x00AB, 0x00AD, 0x00B0, 0x00B7,
                                           0x00BB, 0x00BF, 0x0387, 0x05BE, 0x05F3, 0x05F4, 0x060C, 0x061B, 0x061F,
                                           0x2013, 0x2014, 0x2018, 0x2019, 0x201A, 0x201C, 0x201D, 0x201E, 0x2026,
                                           0x2039, 0x203A, 0x20AC};
    for (unsigned short s : SIGNS)
        if (s == cp)
            return true;
    return false;
}

// The signs prose puts between two letters of a word: the apostrophe,
// the dashes of a compound, the middle dot (l·l), the soft hyphen, the
// no-break space. Any other sign there stands for a letter the page lacks.
bool joins_words(unsigned cp)
{
    return cp == 0x00A0 || cp == 0x00AD || cp == 0x00B7 || cp == 0x2010 || cp == 0x2011 || cp == 0x2013 ||
           cp == 0x2014 || cp == 0x2018 || cp == 0x2019;
}

ByteReading reading[256];

const PageLetter *page_letter(unsigned cp)
{
    const PageLetter *end = PAGE_LETTERS + sizeof PAGE_LETTERS / sizeof PAGE_LETTERS[0];
    const PageLetter *at = std::lower_bound(PAGE_LETTERS, end, cp,
                                            [](const PageLetter &l, unsigned c) { return l.code_point < c; });
    return at != end && at->code_point == cp ? at : nullptr;
}

ByteReading read_byte(unsigned cp, const PageLetter *l)
{
    ByteReading r{static_cast<unsigned short>(cp), static_cast<unsigned short>(l ? l->lower : cp), l != nullptr,
                  l && l->upper, cp >= 0x2500 && cp <= 0x259F, cp == NO_CHARACTER || (cp >= 0x80 && cp < 0xA0),
                  common_sign(cp), joins_words(cp), 0};
    if (r.box)
        r.arms = BOX_ARMS[cp - 0x2500];
    return r;
}

// Each shipped page's bytes 0x80-0xFF as it reads them, read once, where
// the page is first scored: a call of many small files scores every page
// for each.
ByteReading page_readings[PAGE_COUNT][128];
bool page_read[PAGE_COUNT];
bool ascii_read;

// The bytes as the characters of a page (NO_CHARACTER where none): a
// shipped page (page >= 0) or a table's reading.
void read_characters(const unsigned short *character, int page)
{
    for (int b = 0; b < 0x80 && !ascii_read; ++b) {
        const unsigned char c = static_cast<unsigned char>(b);
        reading[b] = ByteReading{c, static_cast<unsigned short>(ascii_letter(c) ? c | 0x20 : c), ascii_letter(c),
                                 ascii_letter(c) && c < 'a', false, false, false, false, 0};
    }
    ascii_read = true;
    if (page >= 0 && page_read[page]) {
        std::memcpy(reading + 0x80, page_readings[page], sizeof page_readings[page]);
        return;
    }
    for (int b = 0x80; b < 256; ++b) {
        const unsigned cp = character[b - 0x80];
        reading[b] = read_byte(cp, cp == NO_CHARACTER ? nullptr : page_letter(cp));
    }
    if (page >= 0) {
        std::memcpy(page_readings[page], reading + 0x80, sizeof page_readings[page]);
        page_read[page] = true;
    }
}

bool white(unsigned char b) { return b == ' ' || b == '\t' || b == '\n' || b == '\r'; }

// The pairs the file holds, gathered once for all pages.
struct Cell {
    unsigned char first, second;
    unsigned count;
};
Cell cells[256 * 256];
int cell_count;

// The cells' letter pairs with their counts summed, a page at a time:
// cells of one pair (a letter beside a space, a comma, a full stop) read
// the languages' weights once. Open addressing, with room for every cell:
// in the first slot_bits' worth of slots, at least twice the cells, so
// that a file of few pairs keeps its sums on a few pages of memory (the
// keys fall anywhere in the slots in use).
struct LetterPairSum {
    unsigned key;  // first << 16 | second; 0 for none (no pair starts with U+0000)
    unsigned count;  // saturating, as the pairs' counts are
};
constexpr int LETTER_PAIR_BITS = 16;
constexpr int LETTER_PAIR_SLOTS = 1 << LETTER_PAIR_BITS;
static_assert(LETTER_PAIR_SLOTS >= 256 * 128, "room for every cell a pair");
LetterPairSum letter_pair_sums[LETTER_PAIR_SLOTS];
int used_slots[LETTER_PAIR_SLOTS];
int letter_pair_count;
int slot_bits = LETTER_PAIR_BITS;

// The sample's ASCII pairs, letters and high bytes, of its lines that hold
// a byte 0x80-0xFF; each language's weight of those pairs, which is the
// same for every page (ASCII_SHARE of it counts), and the best of them.
unsigned long long ascii_sample[27][27], sample_letters, sample_high;
long long ascii_by_language[LANGUAGE_COUNT], ascii_best;

void weigh_ascii_pairs()
{
    for (int l = 0; l < LANGUAGE_COUNT; ++l) {
        long long ascii = 0;
        for (int a = 0; a < 27; ++a)
            for (int b = 0; b < 27; ++b)
                ascii += static_cast<long long>(ascii_sample[a][b]) * LANGUAGES[l].ascii[a][b];
        ascii_by_language[l] = ascii / ASCII_SHARE;
    }
    ascii_best = *std::max_element(ascii_by_language, ascii_by_language + LANGUAGE_COUNT);
}

// A pair the file holds, as a cell. A byte after an escape sequence
// stands after no letter (the one that ends the sequence), nor after a
// word's edge: the pair tells nothing of the page.
void add_cell(const FileCounts *c, int a, int b)
{
    unsigned n = c->pair[a][b];
    if (b >= 0x80 && a >= 0x40 && a < 0x40 + ESCAPE_FINALS)
        n -= std::min<unsigned>(n, c->escape_pairs[a - 0x40][b - 0x80]);
    if (n != 0)
        cells[cell_count++] = Cell{static_cast<unsigned char>(a), static_cast<unsigned char>(b), n};
}

void gather_cells(const FileCounts *c)
{
    sampled_ascii(c, ascii_sample, &sample_letters, &sample_high);
    weigh_ascii_pairs();
    // Only the rows and columns of bytes 0x80-0xFF the file holds can
    // hold a pair: a short file's few, not all 48 Ki of them.
    int held[128], held_count = 0;
    for (int b = 0x80; b < 256; ++b)
        if (c->byte[b] > 0)
            held[held_count++] = b;
    cell_count = 0;
    for (int a = 0; a < 256; ++a) {
        if (a < 0x80) {
            for (int k = 0; k < held_count; ++k)
                add_cell(c, a, held[k]);
        } else if (c->byte[a] > 0) {
            for (int b = 0; b < 256; ++b)
                add_cell(c, a, b);
        }
    }
    for (slot_bits = 10; slot_bits < LETTER_PAIR_BITS && (1 << slot_bits) < 2 * cell_count;)
        ++slot_bits;
}

void add_letter_pair(unsigned first, unsigned second, unsigned n)
{
    const unsigned key = first << 16 | second;
    const unsigned mask = (1u << slot_bits) - 1;
    unsigned slot = (key * 2654435761u) >> (32 - slot_bits);
    while (letter_pair_sums[slot].key != key && letter_pair_sums[slot].key != 0)
        slot = (slot + 1) & mask;
    if (letter_pair_sums[slot].key == 0) {
        letter_pair_sums[slot].key = key;
        used_slots[letter_pair_count++] = static_cast<int>(slot);
    }
    unsigned &count = letter_pair_sums[slot].count;
    count = count + n < count ? ~0u : count + n;
}

// Every language's pairs in one index, by pair: the languages that write
// each and their weights. Made once, where a page is first scored.
constexpr int pair_entries_in_all()
{
    int n = 0;
    for (const Language &l : LANGUAGES)
        n += l.count;
    return n;
}
constexpr int PAIR_ENTRIES = pair_entries_in_all();
static_assert(PAIR_ENTRIES < 65536 && -UNSEEN_PAIR < 256, "the index's entries fit their fields");
struct PairEntry {
    unsigned char above;     // the weight over UNSEEN_PAIR's (no pair weighs less)
    unsigned char language;
};
PairEntry pair_entries[PAIR_ENTRIES];
unsigned pair_keys[PAIR_ENTRIES];  // each key once, in order: first << 16 | second
unsigned short pair_key_start[PAIR_ENTRIES + 1];  // its entries: pair_entries[start[k]] up to start[k + 1]
int pair_key_count;
// The keys hashed, for a look-up in a probe or two where a search of them
// all took fifteen steps: k + 1 in its slot, 0 in an empty one.
constexpr int KEY_SLOT_BITS = 16;
static_assert(2 * PAIR_ENTRIES <= 1 << KEY_SLOT_BITS && PAIR_ENTRIES < 0xFFFF, "room for every key, twice");
unsigned short key_slots[1 << KEY_SLOT_BITS];

unsigned key_slot(unsigned key) { return (key * 2654435761u) >> (32 - KEY_SLOT_BITS); }

int find_pair_key(unsigned key)
{
    for (unsigned slot = key_slot(key);; slot = (slot + 1) & ((1u << KEY_SLOT_BITS) - 1)) {
        const int k = key_slots[slot] - 1;
        if (k < 0 || pair_keys[k] == key)
            return k;
    }
}

// The languages' pairs, each list in order of key, merged.
void index_language_pairs()
{
    int at[LANGUAGE_COUNT] = {};
    const auto key_at = [&](int l) {
        const LetterPair &p = LANGUAGES[l].pairs[at[l]];
        return static_cast<unsigned>(p.first) << 16 | p.second;
    };
    int n = 0;
    pair_key_count = 0;
    for (;;) {
        unsigned key = ~0u;
        for (int l = 0; l < LANGUAGE_COUNT; ++l)
            if (at[l] < LANGUAGES[l].count)
                key = std::min(key, key_at(l));
        if (key == ~0u)
            break;
        pair_keys[pair_key_count] = key;
        pair_key_start[pair_key_count++] = static_cast<unsigned short>(n);
        for (int l = 0; l < LANGUAGE_COUNT; ++l) {
            if (at[l] < LANGUAGES[l].count && key_at(l) == key) {
                const long long w = std::max<long long>(LANGUAGES[l].pairs[at[l]].weight, UNSEEN_PAIR);
                pair_entries[n++] = PairEntry{static_cast<unsigned char>(w - UNSEEN_PAIR), static_cast<unsigned char>(l)};
                ++at[l];
            }
        }
    }
    pair_key_start[pair_key_count] = static_cast<unsigned short>(n);
    for (int k = 0; k < pair_key_count; ++k) {
        unsigned slot = key_slot(pair_keys[k]);
        while (key_slots[slot] != 0)
            slot = (slot + 1) & ((1u << KEY_SLOT_BITS) - 1);
        key_slots[slot] = static_cast<unsigned short>(k + 1);
    }
}

// Each language's weights of the pairs summed: an unseen pair's for
// every pair, and for each language that writes one what it has more;
// the sums emptied for the next.
void weigh_letter_pairs(long long *by_language)
{
    if (pair_key_count == 0)
        index_language_pairs();
    long long pairs = 0;
    for (int u = 0; u < letter_pair_count; ++u) {
        LetterPairSum &sum = letter_pair_sums[used_slots[u]];
        const long long count = static_cast<long long>(sum.count);
        pairs += count;
        const int k = find_pair_key(sum.key);
        if (k >= 0) {
            for (int e = pair_key_start[k]; e < pair_key_start[k + 1]; ++e)
                by_language[pair_entries[e].language] += count * pair_entries[e].above;
        }
        sum = LetterPairSum{};
    }
    for (int l = 0; l < LANGUAGE_COUNT; ++l)
        by_language[l] += UNSEEN_PAIR * pairs;
    letter_pair_count = 0;
}

void score_characters(const FileCounts *c, const unsigned short *character, int page, PageScore *s)
{
    read_characters(character, page);
    static long long by_language[LANGUAGE_COUNT];
    std::memset(by_language, 0, sizeof by_language);
    *s = PageScore{};
    s->page = page;
    s->language = -1;
    long long costs = 0;
    // A list of letters (a keymap, an alphabet): most bytes 0x80-0xFF are
    // letters alone, and at least LIST_LETTERS of them. Those are scored
    // as letters the language writes or not, since they stand beside no
    // letter to make a pair with.
    static bool listed[256];
    int listed_kinds = 0;
    unsigned long long listed_alone = 0;
    for (int b = 0x80; b < 256; ++b) {
        listed[b] = c->lone[b] > 0 && reading[b].letter;
        listed_kinds += listed[b];
        listed_alone += listed[b] ? c->lone[b] : 0;
    }
    const bool list = listed_kinds >= LIST_LETTERS && 2 * listed_alone >= c->high;
    if (list && alphabet_sizes[0] == 0)
        gather_alphabets();  // once, and only for a list
    for (int b = 0x80; b < 256 && list; ++b) {
        if (!listed[b])
            continue;
        s->listed_letters += c->byte[b];
        for (int l = 0; l < LANGUAGE_COUNT; ++l)
            by_language[l] += listed_weight(l, reading[b].lower) * static_cast<long long>(c->byte[b]);
    }
    for (int b = 0x80; b < 256; ++b) {
        // A run of one character: a frame's line, where it is box drawing;
        // no word, where it is a letter.
        const long long repeats = static_cast<long long>(c->repeats[b]);
        if (reading[b].box) {
            s->frames += c->repeats[b];
            costs += REPEATED_BOX * repeats;
        } else if (reading[b].letter) {
            s->repeated_letters += c->repeats[b];
            costs += REPEATED_LETTER * repeats;
        } else if (!reading[b].undefined) {
            costs += REPEATED_SYMBOL * repeats;
        }
        // Letters of another script in text whose letters are mostly
        // ASCII: a page that reads a Latin text's signs as Cyrillic, Greek,
        // Hebrew, Arabic or Thai letters.
        const int script = reading[b].letter ? script_of(reading[b].character) : 0;
        if (script != 0 && script != INHERITED)
            s->other_script_letters += c->byte[b];
        // A word of one letter: only some languages write it (à, è).
        const unsigned long long lone = c->lone[b] + (c->lone_open && c->previous == b);
        if (lone > 0 && reading[b].letter && !list) {
            for (int l = 0; l < LANGUAGE_COUNT; ++l)
                if (!lone_word(LANGUAGES[l], reading[b].lower))
                    by_language[l] += LONE_LETTER * static_cast<long long>(lone);
            if (reading[b].upper)
                costs += LONE_CAPITAL * static_cast<long long>(lone);
        }
        // A sign inside a word: but for the punctuation prose puts there,
        // the page lacks a letter the text has.
        const ByteReading &r = reading[b];
        if (c->inside[b] > 0 && !r.letter && !r.box && !r.undefined && !r.joins) {
            s->signs_in_words += c->inside[b];
            costs += SIGN_IN_WORD * static_cast<long long>(c->inside[b]);
        }
        if (reading[b].undefined) {
            (reading[b].character == NO_CHARACTER ? s->undefined : s->controls) += c->byte[b];
            costs += UNDEFINED * static_cast<long long>(c->byte[b]);
        }
    }
    for (int k = 0; k < cell_count; ++k) {
        const int a = cells[k].first, b = cells[k].second;
        const unsigned n = cells[k].count;
        const ByteReading &x = reading[a], &y = reading[b];
        if (x.undefined || y.undefined)
            continue;  // costed by the byte
        // A listed letter beside ASCII: scored above, as a letter.
        if (list && ((listed[a] && b < 0x80 && !y.letter) || (listed[b] && a < 0x80 && !x.letter)))
            continue;
        if (x.letter || y.letter) {
            if (x.box || y.box) {
                s->boxes_by_letters += n;
                costs += BOX_BY_LETTER * n;
                continue;
            }
            if (x.letter && y.letter && !x.upper && y.upper) {
                s->case_breaks += n;
                costs += CASE_BREAK * n;
            }
            const int script_x = script_of(x.character), script_y = script_of(y.character);
            if (x.letter && y.letter && script_x != script_y && script_x != INHERITED && script_y != INHERITED) {
                s->mixed_scripts += n;
                costs += (SCRIPTS_MIXED + UNSEEN_PAIR) * n;
                continue;
            }
            const unsigned first = x.letter ? x.lower : WORD_BOUNDARY, second = y.letter ? y.lower : WORD_BOUNDARY;
            if (first < 0x80 && second < 0x80) {
                // The high byte beside the letter reads as a sign.
                costs += ((a >= 0x80 ? x : y).common ? COMMON_SIGN : SYMBOL) * n;
                continue;
            }
            // A sign beside the letter costs as a sign does beside any
            // other: as much as the letter's edge, it is read.
            const ByteReading &sign = x.letter ? y : x;
            if (!sign.letter && (sign.character >= 0x80))
                costs += (sign.common ? COMMON_SIGN : SYMBOL) * n;
            s->letter_pairs += n;
            if (x.character >= 0xFB50 || y.character >= 0xFB50)
                costs += PRESENTATION * n;  // the letters' own code points read the same text better
            add_letter_pair(first, second, n);
            continue;
        }
        const bool edge = (x.box && white(static_cast<unsigned char>(b))) ||
                          (y.box && white(static_cast<unsigned char>(a)));
        if (x.box && y.box && (x.arms & RIGHT_ARM) && (y.arms & LEFT_ARM)) {
            s->frames += n;  // a line goes on, or meets a corner
            costs += FRAME * n;
        } else if (x.box && y.box) {
            s->boxes_by_boxes += n;
            costs += BOX_BY_BOX * n;
        } else if (edge) {
            s->frames += n;
            costs += ((x.box ? x : y).arms == VERTICAL ? FRAME_SIDE : FRAME_EDGE) * n;
        } else {
            // A closing quote or apostrophe opens no word.
            const bool opens = white(static_cast<unsigned char>(a)) && y.character == 0x2019;
            // Quotes, dashes and the ellipsis stand beside white space
            // in prose: that pair costs less than the word's side.
            const bool spaced = (x.common && white(static_cast<unsigned char>(b))) ||
                                (y.common && white(static_cast<unsigned char>(a)));
            costs += ((x.common || y.common) && !opens ? (spaced ? SPACED_SIGN : COMMON_SIGN) : SYMBOL) * n;
        }
    }
    weigh_letter_pairs(by_language);
    // Those of the lines that hold them: in bilingual text, the other
    // script's lines hold few ASCII letters. (The letters of the sample,
    // against the page's other letters in it.)
    // A list's letters stand beside ASCII names as a keymap has them.
    if (s->other_script_letters > 0 && c->high > 0 && s->listed_letters == 0 &&
        sample_letters * c->high > 2 * s->other_script_letters * sample_high)
        costs += STRAY_SCRIPT * static_cast<long long>(s->other_script_letters);
    // The language of the text's ASCII letters counts too: where a page's
    // letters fit a language the rest of the text is not in, they fit less.
    // (A page with no letters gets the best of these alone.)
    // (Beside a list of letters they are names and comments, English in a
    // Greek keymap: they count as the best do, for every language.)
    for (int l = 0; l < LANGUAGE_COUNT; ++l)
        by_language[l] += list ? ascii_best : ascii_by_language[l];
    long long best = 0;
    for (int l = 0; l < LANGUAGE_COUNT; ++l) {
        if (s->language < 0 || by_language[l] > best) {
            best = by_language[l];
            s->language = l;
        }
    }
    if (s->letter_pairs == 0 && s->listed_letters == 0)
        s->language = -1, best = ascii_best;
    s->score = best + costs;
}

}  // namespace

long long letter_pair_weight(int l, unsigned first, unsigned second)
{
    if (pair_key_count == 0)
        index_language_pairs();
    const int k = find_pair_key(first << 16 | second);
    for (int e = k < 0 ? 0 : pair_key_start[k]; k >= 0 && e < pair_key_start[k + 1]; ++e)
        if (pair_entries[e].language == l)
            return UNSEEN_PAIR + pair_entries[e].above;
    return UNSEEN_PAIR;
}

void score_reading(const FileCounts *c, const unsigned short *character, PageScore *out)
{
    gather_cells(c);
    score_characters(c, character, -1, out);
}

bool reads_alike(const FileCounts *c, const unsigned short *character, int page)
{
    for (int b = 0x80; b < 256; ++b) {
        if (c->byte[b] > 0 && character[b - 0x80] != CODE_PAGES[page].character[b - 0x80])
            return false;
    }
    return true;
}

int preference(int page)
{
    // ISO 8859 first, then KOI8, then Windows, DOS, Mac: the names' order
    // within each.
    const char *name = CODE_PAGES[page].name;
    static const char *const FAMILIES[] = {"iso-", "koi8-", "cp12", "cp", "mac-"};
    for (int f = 0; f < 5; ++f) {
        if (std::strncmp(name, FAMILIES[f], std::strlen(FAMILIES[f])) == 0)
            return f * 1000 + page;
    }
    return 5000 + page;
}

bool same_text(const FileCounts *c, int page_a, int page_b)
{
    return reads_alike(c, CODE_PAGES[page_a].character, page_b);
}

bool best_is_told(const FileCounts *c, const PageScore *ranked, int count, int *other)
{
    int i = 1;
    while (i < count && same_text(c, ranked[0].page, ranked[i].page))
        ++i;
    *other = i;
    // A list of letters tells its alphabet a letter at a time, each by how
    // common it is alone: other alphabets read it nearly as well.
    const long long margin = std::max<long long>(DECIDING_MARGIN, LISTED_MARGIN * static_cast<long long>(ranked[0].listed_letters));
    return i == count || ranked[0].score - ranked[i].score >= margin;
}

int rank_pages(const FileCounts *c, PageScore *out)
{
    gather_cells(c);
    // A page that reads every byte the file holds as one scored before
    // scores as it does.
    int scored[PAGE_COUNT], distinct = 0;
    for (int p = 0; p < PAGE_COUNT; ++p) {
        int q = 0;
        while (q < distinct && !same_text(c, scored[q], p))
            ++q;
        if (q < distinct) {
            out[p] = out[scored[q]];
            out[p].page = p;
            continue;
        }
        score_characters(c, CODE_PAGES[p].character, p, &out[p]);
        scored[distinct++] = p;
    }
    // Best first; among pages that read the file alike, by preference.
    std::stable_sort(out, out + PAGE_COUNT, [](const PageScore &a, const PageScore &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return preference(a.page) < preference(b.page);
    });
    return PAGE_COUNT;
}
