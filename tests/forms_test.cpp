// The processor forms: names both ways, a ceiling the processor lacks
// refused with nothing changed, and every routine in one of its own forms
// at or below the ceiling, the best of them.
#include "forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

TEST(Forms, NamesBothWaysInAnyCase)
{
    for (int f = 0; f < FORM_COUNT; ++f) {
        ASSERT_NE(nullptr, form_name(f));
        EXPECT_EQ(f, form_named(form_name(f)));
    }
    EXPECT_EQ(FORM_AVX2, form_named("AVX2"));
    EXPECT_EQ(FORM_PORTABLE, form_named("Portable"));
    // A name must match whole: neither the beginning of avx2 nor avx2 with one more digit is
    // taken.
    EXPECT_EQ(-1, form_named("avx"));
    EXPECT_EQ(-1, form_named("avx22"));
    EXPECT_EQ(-1, form_named(""));
    EXPECT_EQ(-1, form_named(nullptr));
    EXPECT_EQ(nullptr, form_name(FORM_COUNT));
    EXPECT_EQ(nullptr, form_name(-1));
}

TEST(Forms, EachRoutineTakesTheBestOfItsOwnUpToTheCeiling)
{
    EXPECT_TRUE(processor_has(FORM_PORTABLE));
    EXPECT_EQ(best_processor_form(), forms_ceiling()) << "the best is in use from the start";
    for (int ceiling = 0; ceiling < FORM_COUNT; ++ceiling) {
        if (!processor_has(ceiling)) {
            // A refused ceiling must leave the old one in force, so it is read before the attempt
            // and compared after.
            const int before = forms_ceiling();
            EXPECT_EQ(-1, use_forms_up_to(ceiling)) << form_name(ceiling);
            EXPECT_EQ(before, forms_ceiling());
            continue;
        }
        ASSERT_EQ(0, use_forms_up_to(ceiling));
        EXPECT_EQ(ceiling, forms_ceiling());
        for (int r = 0; r < ROUTINE_COUNT; ++r) {
            const int f = routine_form[r];
            // Bit f of a routine's mask stands for form f, and the shift binds before the and: a
            // mask of binary 101 allows forms 0 and 2 but not 1.
            EXPECT_TRUE(ROUTINE_FORMS[r] >> f & 1) << "routine " << r << " runs in a form it lacks";
            EXPECT_LE(f, ceiling) << "routine " << r;
            // No form above f, up to the ceiling, may be both in the mask and on the processor.
            // With mask 101, ceiling 2 and f 0, g = 2 fails.
            for (int g = f + 1; g <= ceiling; ++g)
                EXPECT_FALSE(ROUTINE_FORMS[r] >> g & 1 && processor_has(g)) << "routine " << r << " could run in "
                                                                             << form_name(g);
        }
    }
    // The ceiling outlasts a test, so the best is put back for those that follow.
    EXPECT_EQ(0, use_forms_up_to(best_processor_form()));
}

// A mask's set bits, by the instruction and by adding, against a count a
// bit at a time.
TEST(Forms, CountOnesInEveryForm)
{
    std::mt19937_64 rng(5);
    for (int f = 0; f < FORM_COUNT; ++f) {
        if (!processor_has(f))
            continue;
        ASSERT_EQ(0, use_forms_up_to(f));
        for (int t = 0; t < 2000; ++t) {
            // The first 64 masks have one bit each, the next 64 run from 64 ones down to a single
            // one, and the rest, an and of two draws, have about a quarter of their bits set.
            unsigned long long m = t < 64 ? 1ull << t : t < 128 ? ~0ull >> (t - 64) : rng() & rng();
            if (t == 1999)
                m = 0;
            unsigned slow = 0;
            for (int b = 0; b < 64; ++b)
                slow += static_cast<unsigned>(m >> b & 1);
            ASSERT_EQ(slow, count_ones(m)) << std::hex << m << " in " << form_name(f);
        }
    }
    EXPECT_EQ(0, use_forms_up_to(best_processor_form()));
}

TEST(Forms, TheEnvironmentSetsTheCeiling)
{
    char portable[] = "textfilters_cpu=portable";
    char *with[] = {portable, nullptr};
    EXPECT_EQ(0, choose_forms(with, "forms_test"));
    EXPECT_EQ(FORM_PORTABLE, forms_ceiling());
    char empty[] = "TEXTFILTERS_CPU=";
    char *none[] = {empty, nullptr};
    EXPECT_EQ(0, choose_forms(none, "forms_test"));
    // The first call left the ceiling at portable, so finding it there shows that an empty value
    // does not bring back the best.
    EXPECT_EQ(FORM_PORTABLE, forms_ceiling()) << "an empty value changes nothing";
    char unknown[] = "TEXTFILTERS_CPU=sse4";
    char *bad[] = {unknown, nullptr};
    EXPECT_EQ(-1, choose_forms(bad, "forms_test"));
    EXPECT_EQ(FORM_PORTABLE, forms_ceiling());
    EXPECT_EQ(0, use_forms_up_to(best_processor_form()));
}

}  // namespace
