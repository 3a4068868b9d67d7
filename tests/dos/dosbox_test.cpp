// The DOS build in DOSBox: what a user of TRX.EXE and CFGTR.EXE sees on the
// screen, the children it runs and their command tails, the swap file, the
// exit codes; and the same screens as the host build gives.
#include <gtest/gtest.h>

#include <string>

#include "tests/dos/dosbox.h"
#include "tests/machine/test_machine.h"

using dosbox::Outcome;
using dosbox::Session;

namespace {

class DosBuild : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = dosbox::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
};

std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

// The same screen on the host build: text and attributes of every cell.
void expectSameScreen(const dosbox::Screen& dos, const testing_machine::ScreenText& host) {
    ASSERT_TRUE(dos.valid());
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(dos.row(r), host.row(r));
        EXPECT_EQ(dos.attrs(r), host.attrs(r));
    }
}

}  // namespace

TEST_F(DosBuild, VersionScreenLinesAndExitCode) {
    Session s;
    Outcome r = s.run("TRX.EXE", "/ver");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    const char* lines[] = {"Tarvello  v 1.40", "Released on Sep 7, 1991.", "Memory Increase implemented",
                           "Non Batch version", ""};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(r.finalScreen.row(i + 1), padded(lines[i]));
        EXPECT_EQ(r.finalScreen.attrs(i + 1), std::string(80, '\x07'));
    }
    EXPECT_FALSE(s.exists("SWAP.$$$"));

    testing_machine::Machine host;
    host.mount('C');
    expectSameScreen(r.finalScreen, host.runTrx("/ver").finalScreen);
}
