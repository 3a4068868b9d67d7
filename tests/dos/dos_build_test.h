// The fixture of the DOS scenarios: each names its runs after the test, and
// is skipped, with the reason, where the engine cannot run.
#ifndef TARVELLO_TESTS_DOS_BUILD_TEST_H
#define TARVELLO_TESTS_DOS_BUILD_TEST_H

#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox.h"

class DosBuild : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dosbox::scenario = std::string(info->test_suite_name()) + "." + info->name();
        std::string why = dosbox::unavailable();
        if (!why.empty()) GTEST_SKIP() << "DOS engine unavailable: " << dosbox::engineName() << ": " << why;
    }
};

#endif
