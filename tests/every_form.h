// Tests that run once in each processor form: TEST_P(Suite, Name) with a
// Suite made from EveryForm, instantiated by EVERY_FORM(Suite), each test
// named for its form (Forms/Suite.Name/avx2). Where the processor lacks a
// form its test is skipped, saying so by name; the best forms are set
// back after each.
#ifndef TESTS_EVERY_FORM_H
#define TESTS_EVERY_FORM_H

#include "forms.h"

#include <gtest/gtest.h>

#include <string>

class EveryForm : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!processor_has(GetParam()))
            GTEST_SKIP() << "this processor (or build) lacks the form " << form_name(GetParam());
        ASSERT_EQ(0, use_forms_up_to(GetParam()));
    }
    void TearDown() override { use_forms_up_to(best_processor_form()); }
    std::string form() const { return std::string(" (form ") + form_name(GetParam()) + ")"; }
};

inline std::string form_test_name(const ::testing::TestParamInfo<int> &param) { return form_name(param.param); }

#define EVERY_FORM(Suite) INSTANTIATE_TEST_SUITE_P(Forms, Suite, ::testing::Range(0, FORM_COUNT), form_test_name)

#endif
