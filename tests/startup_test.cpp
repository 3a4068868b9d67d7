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

namespace {

// Regression: the check for a key left over after a run used to take the
// next key the user typed, so the menu never saw it.
TEST(Startup, AKeyTypedAfterARunReachesTheMenu) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    m.writeFile('C', "A.TXT", "a");
    m.script.key(13).key(27);
    RunResult r = m.runTrx("/CC:\\MISSING.EXE /F*.TXT");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
}

TEST(Startup, EscapeLeavesTheScreenClearedInTheStartingColours) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    m.writeFile('C', "A.TXT", "a");
    m.config.setUp = [] { host::screen().cells[0][0] = host::makeCell(' ', 0x9E); };
    m.script.key(27);
    RunResult r = m.runTrx("/CX.EXE /F*.TXT /TTitle");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    // The start-up attribute loses its blink bit.
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' '));
        EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, char(0x1E)));
    }
    EXPECT_EQ(r.finalScreen.screen.cursorColumn, 1);
    EXPECT_EQ(r.finalScreen.screen.cursorRow, 1);
}

}  // namespace
