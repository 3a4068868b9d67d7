// The start-up and main flow of TRX, run whole on the test machine.
#include <gtest/gtest.h>

#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

TEST(Startup, NoCommandReportsErrorNineHundredOneAfterAKey) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    m.script.key('x');
    RunResult r = m.runTrx("/FX");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 133);
}

TEST(Startup, AScriptThatRunsDryIsReportedNotHung) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    RunResult r = m.runTrx("/FX");
    EXPECT_TRUE(r.dry);
    EXPECT_NE(r.failure.find("ran dry"), std::string::npos);
}

}  // namespace
