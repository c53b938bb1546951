// The processor forms: names both ways, a ceiling the processor lacks
// refused with nothing changed, and every routine in one of its own forms
// at or below the ceiling, the best of them.
#include "forms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

// These tests steer one ceiling shared by the whole process: use_forms_up_to and choose_forms set
// it, forms_ceiling reads it, and the list from routines() shows which form each routine then runs
// in. A ceiling outlasts the test that set it, so the tests that change it end by putting back the
// best form or the one they found. EachRoutineTakesTheBestOfItsOwnUpToTheCeiling needs this, as it
// expects the best form on entry.
TEST(Forms, NamesBothWaysInAnyCase)
{
    for (int f = 0; f < FORM_COUNT; ++f) {
        ASSERT_NE(nullptr, form_name(f));
        EXPECT_EQ(f, form_named(form_name(f)));
    }
    EXPECT_EQ(FORM_AVX2, form_named("AVX2"));
    EXPECT_EQ(FORM_PORTABLE, form_named("Portable"));
    // One character short of a name and one too many: only the whole name may match, not a prefix.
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
            const int before = forms_ceiling();
            EXPECT_EQ(-1, use_forms_up_to(ceiling)) << form_name(ceiling);
            EXPECT_EQ(before, forms_ceiling());
            continue;
        }
        ASSERT_EQ(0, use_forms_up_to(ceiling));
        EXPECT_EQ(ceiling, forms_ceiling());
        int count = 0;
        for (const Routine *r = routines(); r; r = r->next, ++count) {
            EXPECT_TRUE(r->forms >> r->form & 1) << r->name << " runs in a form it lacks";
            EXPECT_LE(r->form, ceiling) << r->name;
            // With forms 0 and 3 in its mask (binary 1001), a routine may stay in form 0 under
            // ceiling 2, but under ceiling 3 it must run in form 3 if the processor has it.
            for (int g = r->form + 1; g <= ceiling; ++g)
                EXPECT_FALSE(r->forms >> g & 1 && processor_has(g)) << r->name << " could run in " << form_name(g);
        }
        EXPECT_GE(count, 3) << "the text streams' and the popcount's routines at least";
    }
    EXPECT_EQ(0, use_forms_up_to(best_processor_form()));
}

// A routine's forms are those its table has a function for, and it runs
// in the best of them under the ceiling.
void some_form() {}
constexpr void (*NONE[FORM_COUNT])() = {};
constexpr void (*TWO[FORM_COUNT])() = {some_form, nullptr, nullptr, some_form};
// The list holds this very object, not a copy, so it must be writable and outlive every test; the
// -1 stands until a form is set.
Routine tests_routine{"a test's", forms_of(TWO), -1, nullptr};
// Runs before main and after the initializer above it, so the routine is already listed whichever
// test runs first.
const int tests_routine_added = add_routine(&tests_routine);

TEST(Forms, ATableHasTheFormsOfItsFunctions)
{
    EXPECT_EQ(0u, forms_of(NONE));
    EXPECT_EQ(1u << FORM_PORTABLE | 1u << FORM_AVX2, forms_of(TWO));
    const int ceiling = forms_ceiling();
    EXPECT_EQ(processor_has(FORM_AVX2) ? FORM_AVX2 : FORM_PORTABLE, tests_routine_added) << "set when added";
    bool listed = false;
    for (const Routine *r = routines(); r; r = r->next)
        listed = listed || r == &tests_routine;
    EXPECT_TRUE(listed);
    if (processor_has(FORM_AVX2)) {
        ASSERT_EQ(0, use_forms_up_to(FORM_SSE2));
        EXPECT_EQ(FORM_PORTABLE, tests_routine.form) << "SSE2 is no form of it";
        ASSERT_EQ(0, use_forms_up_to(FORM_AVX2));
        EXPECT_EQ(FORM_AVX2, tests_routine.form);
    }
    EXPECT_EQ(0, use_forms_up_to(ceiling));
}

// A mask's set bits, by the instruction and by adding, against a count a
// bit at a time.
TEST(Forms, CountOnesInEveryForm)
{
    // The fixed seed repeats the same masks on every run; the generator is not reseeded between
    // forms, so each form gets different random ones.
    std::mt19937_64 rng(5);
    for (int f = 0; f < FORM_COUNT; ++f) {
        if (!processor_has(f))
            continue;
        ASSERT_EQ(0, use_forms_up_to(f));
        for (int t = 0; t < 2000; ++t) {
            // Rounds 0 to 63 set a single bit; rounds 64 to 127 go from all 64 ones down to one,
            // the shift never reaching 64, which would be undefined; later rounds set about a
            // quarter of the bits.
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
    // The ceiling is still portable here, so a value wrongly taken as "the best" would show on a
    // processor with more forms.
    char empty[] = "TEXTFILTERS_CPU=";
    char *none[] = {empty, nullptr};
    EXPECT_EQ(0, choose_forms(none, "forms_test"));
    EXPECT_EQ(FORM_PORTABLE, forms_ceiling()) << "an empty value changes nothing";
    char unknown[] = "TEXTFILTERS_CPU=sse4";
    char *bad[] = {unknown, nullptr};
    EXPECT_EQ(-1, choose_forms(bad, "forms_test"));
    EXPECT_EQ(FORM_PORTABLE, forms_ceiling());
    EXPECT_EQ(0, use_forms_up_to(best_processor_form()));
}

}  // namespace
