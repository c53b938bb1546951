// Writes the benchmark's input and tables, the same bytes on every run:
//   make_corpus DIR MIB
// DIR/corpus.txt  MIB MiB of CR LF lines of ASCII words, about 15% of the
//                 words holding a byte 0x80-0xFF
// DIR/table255    128 one-byte patterns (0x80-0xFF) and 127 of 2-4 letters
// DIR/table10     5 one-byte and 5 letter patterns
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

    FILE *f = std::fopen((dir + "/corpus.txt").c_str(), "wb");
    if (!f)
        return 1;
    std::string line;
    for (std::size_t written = 0; written < size; written += line.size()) {
        line.clear();
        unsigned width = 40 + next_random(60);
        while (line.size() < width) {
            line += word();
            line += next_random(10) == 0 ? ", " : " ";
        }
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), f);
    }
    bool ok = std::fclose(f) == 0;
    ok = write_file(dir + "/table255", table255) && ok;
    ok = write_file(dir + "/table10", table10) && ok;
    return ok ? 0 : 1;
}
