// Finding SEQCONVTAB among the environment's entries.
#include "seqconv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char *lookup(std::vector<std::string> entries)
{
    // Static, so the strings and the pointer array outlive the call and a result that points into
    // them can still be compared; the next lookup replaces both.
    static std::vector<std::string> kept;
    static std::vector<char *> envp;
    kept = std::move(entries);
    envp.clear();
    // By reference: the array must point into kept's own strings, not into a copy that ends with
    // each turn.
    for (std::string &e : kept)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    return find_env_value(envp.data(), "SEQCONVTAB");
}

TEST(FindEnvValue, ComparesAsciiLettersWithoutCase)
{
    EXPECT_STREQ("t1", lookup({"SEQCONVTAB=t1"}));
    EXPECT_STREQ("t2", lookup({"seqconvtab=t2"}));
    EXPECT_STREQ("t3", lookup({"SeqConvTab=t3"}));
}

TEST(FindEnvValue, FirstMatchingEntryWins)
{
    EXPECT_STREQ("first", lookup({"PATH=/bin", "seqconvtab=first", "SEQCONVTAB=second"}));
}

TEST(FindEnvValue, NameMustBeFollowedByEquals)
{
    // Near misses: one letter too many, one too few, one in front, and the whole name without its
    // equals sign.
    EXPECT_EQ(nullptr, lookup({"SEQCONVTABX=t", "SEQCONVTA=t", "XSEQCONVTAB=t", "SEQCONVTAB"}));
    EXPECT_EQ(nullptr, lookup({}));
}

TEST(FindEnvValue, ValueMayBeEmptyOrHoldEquals)
{
    EXPECT_STREQ("", lookup({"SEQCONVTAB="}));
    EXPECT_STREQ("  a=b", lookup({"SEQCONVTAB=  a=b"}));
}

TEST(FindEnvValue, HighBytesAreComparedExactly)
{
    // 0xD3 is not 'S' in any case; only ASCII letters fold.
    EXPECT_EQ(nullptr, lookup({"\xd3" "EQCONVTAB=t"}));
}

}  // namespace
