// Writes the benchmark's inputs and tables, the same bytes on every run:
//   make_corpus DIR MIB
// DIR/corpus.txt  MIB MiB of CR LF lines of ASCII words, about 15% of the
//                 words holding a byte 0x80-0xFF
// DIR/nows.txt    the same corpus without white space: one long line
// DIR/cp437.txt   a CP437 document: ASCII prose with some accented words
//                 and box-drawing frames, CR LF
// DIR/screen.txt  a CP437 screen capture: frames, shading, short words
// DIR/many.txt    the letters a-c without white space
// DIR/russian.txt Russian prose in UTF-8, CR LF: Cyrillic words by letter
//                 frequency, capitals, punctuation, a number now and then
// DIR/greek.txt   Greek prose in UTF-8 the same way, with stressed vowels
// DIR/table255    128 one-byte patterns (0x80-0xFF) and 127 of 2-4 letters
// DIR/table10     5 one-byte and 5 letter patterns
// DIR/many.tab    255 patterns of 7 letters a-c: every state is reached
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

unsigned long long seed = 0x2545F4914F6CDD1DULL;

unsigned next_random(unsigned bound)
{
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<unsigned>(seed % bound);
}

char letter()
{
    static const char common[] = "etaoinshrdlucmfwypvbgkjqxzETAOINSHRD";
    return common[next_random(sizeof common - 1)];
}

std::string word()
{
    std::string w;
    unsigned length = 2 + next_random(9);
    for (unsigned i = 0; i < length; ++i)
        w += letter();
    if (next_random(100) < 15)
        w[next_random(length)] = static_cast<char>(0x80 + next_random(128));
    return w;
}

std::string letters(unsigned n)
{
    std::string s;
    for (unsigned i = 0; i < n; ++i)
        s += static_cast<char>('a' + next_random(26));
    return s;
}

bool write_file(const std::string &path, const std::string &bytes)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string high_byte_record(unsigned byte)
{
    std::string r;
    r += static_cast<char>(0xC2 + (byte >= 0xC0));
    r += static_cast<char>(0x80 + (byte & 0x3F));
    return r + " " + static_cast<char>(byte) + "\n";
}

std::string letter_record()
{
    return letters(1 + next_random(7)) + " " + letters(2 + next_random(3)) + "\n";
}

// Writes lines made by next_line until size bytes are out.
template <class Line>
bool write_lines(const std::string &path, std::size_t size, Line next_line)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::string line;
    for (std::size_t written = 0; written < size; written += line.size()) {
        line = next_line();
        std::fwrite(line.data(), 1, line.size(), f);
    }
    return std::fclose(f) == 0;
}

std::string corpus_line()
{
    std::string line;
    unsigned width = 40 + next_random(60);
    while (line.size() < width) {
        line += word();
        line += next_random(10) == 0 ? ", " : " ";
    }
    return line + "\r\n";
}

// CP437: e acute, u and o umlaut, e grave, a grave, c cedilla, n tilde.
const char ACCENTED[] = "\x82\x81\x94\x8a\x85\x87\xa4";

std::string prose_word()
{
    std::string w;
    unsigned length = 1 + next_random(9);
    for (unsigned i = 0; i < length; ++i)
        w += static_cast<char>('a' + next_random(26));
    if (next_random(100) < 4)
        w[next_random(length)] = ACCENTED[next_random(sizeof ACCENTED - 1)];
    return w;
}

// A paragraph line now and then framed: the top, sides or bottom of a box.
std::string document_line()
{
    unsigned kind = next_random(40);
    if (kind == 0)
        return "\xc9" + std::string(60, '\xcd') + "\xbb\r\n";
    if (kind == 1)
        return "\xc8" + std::string(60, '\xcd') + "\xbc\r\n";
    if (kind == 2)
        return "\r\n";
    std::string line = kind < 8 ? "\xba " : "";
    while (line.size() < 70) {
        line += prose_word();
        line += next_random(12) == 0 ? ". " : " ";
    }
    return line + (kind < 8 ? "\xba\r\n" : "\r\n");
}

// A script's letters as UTF-8, each several times by its frequency.
const char *const RUSSIAN_LETTERS[] = {
    "о", "о", "о", "е", "е", "е", "а", "а", "а", "и", "и", "н", "н", "т", "т", "с", "с", "р", "р", "в", "в",
    "л", "л", "к", "м", "д", "п", "у", "я", "ы", "ь", "г", "з", "б", "ч", "й", "х", "ж", "ш", "ю", "ц", "щ",
    "э", "ф", "ё", "ъ"};
const char *const RUSSIAN_CAPITALS[] = {"В", "Н", "П", "С", "О", "К", "Э", "Т", "Я", "М", "Д", "Р", "А", "Е", "И"};
const char *const GREEK_LETTERS[] = {
    "α", "α", "α", "ε", "ε", "ο", "ο", "ο", "ι", "ι", "ι", "τ", "τ", "τ", "ν", "ν", "σ", "σ", "η", "η", "κ",
    "κ", "ρ", "ρ", "μ", "π", "λ", "δ", "υ", "γ", "ω", "χ", "θ", "φ", "β", "ζ", "ξ", "ψ", "ά", "έ", "ή", "ί",
    "ό", "ύ", "ώ"};
const char *const GREEK_CAPITALS[] = {"Τ", "Σ", "Α", "Ο", "Η", "Μ", "Π", "Κ", "Ε", "Δ", "Λ", "Γ"};

template <std::size_t N>
const char *pick(const char *const (&letters)[N])
{
    return letters[next_random(N)];
}

// Lines of about 70 letters of a script's words: a capital after a
// sentence's end, commas, a number or a Latin name now and then; Greek
// ends a word in sigma as final sigma.
template <std::size_t L, std::size_t C>
std::string script_line(const char *const (&letters)[L], const char *const (&capitals)[C], bool greek)
{
    std::string line;
    bool capital = next_random(3) == 0;
    for (unsigned column = 0; column < 70;) {
        unsigned kind = next_random(40);
        std::string w;
        if (kind == 0) {
            w = std::to_string(next_random(2000));
        } else if (kind == 1) {
            w = "Linux";
        } else {
            unsigned length = 1 + next_random(10);
            for (unsigned i = 0; i < length; ++i)
                w += i == 0 && capital ? pick(capitals) : pick(letters);
            if (greek && w.size() >= 2 && w.compare(w.size() - 2, 2, "σ") == 0)
                w.replace(w.size() - 2, 2, "ς");
        }
        for (char ch : w)  // a column a character
            column += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        line += w;
        unsigned end = next_random(16);
        capital = end == 0;
        line += end == 0 ? ". " : end == 1 ? ", " : " ";
    }
    return line + "\r\n";
}

// 80 columns of frames, shading and short words, as a menu screen shows.
std::string screen_line()
{
    static const char shading[] = "\xb0\xb1\xb2\xdb";
    std::string line = "\xba";
    while (line.size() < 79) {
        unsigned kind = next_random(6);
        if (kind == 0)
            line += std::string(1 + next_random(6), shading[next_random(4)]);
        else if (kind == 1)
            line += std::string(1 + next_random(8), ' ');
        else
            line += letters(1 + next_random(6)) + (next_random(5) == 0 ? ": " : " ");
    }
    line.resize(79);
    return line + "\xba\r\n";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus DIR MIB\n");
        return 2;
    }
    std::string dir = argv[1];
    std::size_t size = std::strtoull(argv[2], nullptr, 10) << 20;

    std::string table255, table10;
    for (unsigned b = 0x80; b <= 0xFF; ++b)
        table255 += high_byte_record(b);
    for (int i = 0; i < 127; ++i)
        table255 += letter_record();
    for (unsigned b = 0x80; b < 0x85; ++b)
        table10 += high_byte_record(b);
    for (int i = 0; i < 5; ++i)
        table10 += letter_record();

    bool ok = write_lines(dir + "/corpus.txt", size, corpus_line);
    ok = write_lines(dir + "/nows.txt", size, [] {
        std::string line = corpus_line(), packed;
        for (char c : line)
            if (c != ' ' && c != '\r' && c != '\n')
                packed += c;
        return packed;
    }) && ok;
    ok = write_lines(dir + "/cp437.txt", size, document_line) && ok;
    ok = write_lines(dir + "/screen.txt", size, screen_line) && ok;
    ok = write_lines(dir + "/many.txt", size, [] {
        std::string run;
        for (int i = 0; i < 4096; ++i)
            run += static_cast<char>('a' + next_random(3));
        return run;
    }) && ok;
    ok = write_lines(dir + "/russian.txt", size, [] { return script_line(RUSSIAN_LETTERS, RUSSIAN_CAPITALS, false); }) &&
         ok;
    ok = write_lines(dir + "/greek.txt", size, [] { return script_line(GREEK_LETTERS, GREEK_CAPITALS, true); }) && ok;
    std::string many;
    for (int i = 0; i < 255; ++i) {
        std::string pattern;
        for (int k = 0; k < 7; ++k)
            pattern += static_cast<char>('a' + next_random(3));
        many += letters(1 + next_random(6)) + " " + pattern + (i < 254 ? "\n" : "");
    }
    ok = write_file(dir + "/table255", table255) && ok;
    ok = write_file(dir + "/table10", table10) && ok;
    ok = write_file(dir + "/many.tab", many) && ok;
    return ok ? 0 : 1;
}
