// The cleaner's byte classes: the compile-time tables hold the sets the
// cleaner is defined by, and the 64-byte marking (SSE2 or scalar, as
// built) agrees with them on every byte value.
#include "mark_group.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ByteClasses, DelimitersAreTheSpaceAnd0x80To0xFD)
{
    const std::string set(reinterpret_cast<const char *>(delimiter_set.byte));
    ASSERT_EQ(127u, set.size());
    for (int c = 0; c < 256; ++c) {
        const bool delimiter = c == ' ' || (c >= 0x80 && c <= 0xFD);
        EXPECT_EQ(delimiter, c != 0 && set.find(static_cast<char>(c)) != std::string::npos) << c;
        EXPECT_EQ(c == 0 ? LINE_END : delimiter ? DELIMITER : TOKEN_BYTE, byte_class.scan[c]) << c;
    }
}

TEST(ByteClasses, TheReservoirHoldsTwoHundredFiftySpaces)
{
    const std::string spaces(reinterpret_cast<const char *>(space_reservoir.byte));
    EXPECT_EQ(std::string(RESERVOIR_SPACES, ' '), spaces);
}

TEST(ByteClasses, MarkingAgreesWithTheTablesOnEveryByte)
{
    unsigned char bytes[256], text[256];
    for (int c = 0; c < 256; ++c)
        bytes[c] = static_cast<unsigned char>(c);
    for (std::size_t group = 0; group < 256; group += GROUP_BYTES) {
        const GroupMarks g = mark_group(bytes + group, text + group);
        for (std::size_t k = 0; k < GROUP_BYTES; ++k) {
            const unsigned char c = bytes[group + k];
            const bool delimiter = byte_class.scan[c] == DELIMITER;
            EXPECT_EQ(delimiter, (g.delimiter >> k & 1) != 0) << "delimiter " << int(c);
            EXPECT_EQ(byte_class.weight[c] == WORD_BYTE, (g.word >> k & 1) != 0) << "word byte " << int(c);
            EXPECT_EQ(c == 0, (g.nul >> k & 1) != 0) << "NUL " << int(c);
            EXPECT_EQ(delimiter ? ' ' : c, text[group + k]) << "written " << int(c);
        }
    }
}

}  // namespace
