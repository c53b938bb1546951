// The cleaner's byte classes: the compile-time tables hold the sets the
// cleaner is defined by, and the 64-byte marking agrees with them on every
// byte value, as does the marking of a whole buffer, in every form.
#include "buffer_marks.h"
#include "every_form.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

TEST(ByteClasses, DelimitersAreTheSpaceAnd0x80To0xFD)
{
    // The string stops at the first NUL, so the size also shows that the set ends right after its
    // last byte: one space and the 126 bytes 0x80 to 0xFD make 127.
    const std::string set(reinterpret_cast<const char *>(delimiter_set.byte));
    ASSERT_EQ(127u, set.size());
    for (int c = 0; c < 256; ++c) {
        const bool delimiter = c == ' ' || (c >= 0x80 && c <= 0xFD);
        EXPECT_EQ(delimiter, c != 0 && set.find(static_cast<char>(c)) != std::string::npos) << c;
        // LF, 0xFE and 0xFF are expected as token bytes here; NUL alone ends a line.
        EXPECT_EQ(c == 0 ? LINE_END : delimiter ? DELIMITER : TOKEN_BYTE, byte_class.scan[c]) << c;
    }
}

TEST(ByteClasses, TheReservoirHoldsTwoHundredFiftySpaces)
{
    // Read up to its NUL, so one space too few or too many fails the comparison.
    const std::string spaces(reinterpret_cast<const char *>(space_reservoir.byte));
    EXPECT_EQ(std::string(RESERVOIR_SPACES, ' '), spaces);
}

class MarkingInForms : public EveryForm {};
EVERY_FORM(MarkingInForms);

TEST_P(MarkingInForms, AGroupAgreesWithTheTablesOnEveryByte)
{
    unsigned char bytes[256], text[256];
    for (int c = 0; c < 256; ++c)
        bytes[c] = static_cast<unsigned char>(c);
    for (std::size_t group = 0; group < 256; group += GROUP_BYTES) {
        // One call gives both results checked below: bit k of each mask describes byte k of the
        // group, and the bytes themselves are written to text.
        const GroupMarks g = mark_group(bytes + group, text + group, routine_form[ROUTINE_MARKS]);
        for (std::size_t k = 0; k < GROUP_BYTES; ++k) {
            const unsigned char c = bytes[group + k];
            const bool delimiter = byte_class.scan[c] == DELIMITER;
            EXPECT_EQ(delimiter, (g.delimiter >> k & 1) != 0) << "delimiter " << int(c);
            EXPECT_EQ(byte_class.weight[c] == WORD_BYTE, (g.word >> k & 1) != 0) << "word byte " << int(c);
            EXPECT_EQ(c == 0, (g.nul >> k & 1) != 0) << "NUL " << int(c);
            // Delimiters come out as plain spaces; other bytes, NUL included, are copied
            // unchanged.
            EXPECT_EQ(delimiter ? ' ' : c, text[group + k]) << "written " << int(c);
        }
    }
}

BufferMarks marks;
unsigned char buffer[TEXT_BLOCK + TEXT_SLACK];

TEST_P(MarkingInForms, ABufferAgreesWithTheTables)
{
    std::mt19937 rng(64);
    const unsigned char edges[] = {'\n', ' ', 0, 'a', '-', '(', '~', 0x80, 0xFD, 0xFE};
    // About a third of the bytes come from edges, so that rare classes turn up often. The slack is
    // filled too, which leaves real data after each tested length.
    for (std::size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = rng() % 3 == 0 ? edges[rng() % sizeof edges] : static_cast<unsigned char>(rng());
    const int f = GetParam();
    // The lengths end inside a 64-bit word, exactly on its end, or, for 1000, 40 bits into the
    // sixteenth word.
    for (std::size_t n : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{1000}, TEXT_BLOCK}) {
        mark_buffer(buffer, n, &marks);
        for (std::size_t k = 0; k < n; ++k) {
            const unsigned char c = buffer[k];
            // Byte k has bit k % 64 of word k / 64: byte 100 is bit 36 of word 1.
            const Mask bit = Mask{1} << (k % 64);
            const std::size_t w = k / 64;
            ASSERT_EQ(byte_class.scan[c] == DELIMITER, (marks.delimiter[w] & bit) != 0) << f << " " << k;
            ASSERT_EQ(byte_class.weight[c] == WORD_BYTE, (marks.word[w] & bit) != 0) << f << " " << k;
            ASSERT_EQ(c == 0, (marks.nul[w] & bit) != 0) << f << " " << k;
            ASSERT_EQ(c == TEXT_LF, (marks.lf[w] & bit) != 0) << f << " " << k;
        }
        // Rounded up, so a partly used word counts as the buffer's: 1, 63 and 64 bytes give 1,
        // 1000 bytes give 16. Bits from n to the end of that word are not compared.
        const std::size_t after = (n + 63) / 64;  // the words after the buffer's hold nothing
        for (std::size_t w = after; w < after + MARKS_AFTER; ++w)
            ASSERT_EQ(0u, marks.delimiter[w] | marks.word[w] | marks.nul[w] | marks.lf[w]) << f << " " << w;
    }
}

}  // namespace
