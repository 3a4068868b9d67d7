// The start-up and main flow of TRX, run whole on the test machine.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/runtime.h"
#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

TEST(MenuStartup, NoCommandReportsErrorNineHundredOneAfterAKey) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    m.script.key('x');
    RunResult r = m.runTrx("/FX");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 133);
}

TEST(MenuStartup, AScriptThatRunsDryIsReportedNotHung) {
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
TEST(MenuStartup, AKeyTypedAfterARunReachesTheMenu) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    m.writeFile('C', "A.TXT", "a");
    m.script.key(13).key(27);
    RunResult r = m.runTrx("/CC:\\MISSING.EXE /F*.TXT");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
}

TEST(MenuStartup, EscapeLeavesTheScreenClearedInTheStartingColours) {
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

namespace {

// The shell's blank, 14 words of 8 characters with their blanks, and one of
// 4 with its blank: 117 characters.
std::string words117() {
    std::string t = " ";
    for (int i = 0; i < 14; ++i) t += "/FX.TXT ";
    return t + "/TA ";
}

// The host cut a longer command line at DOS's 126 characters in silence,
// which can change the last switch (/FC:\TMP\A1\P45\*.DAT became /FC:\TMP\).
TEST(MenuStartup, ACommandLineCutAt126CharactersIsToldAndWhere) {
    const std::string cutWord = "/FC:\\TMP\\A1\\P45\\*.DAT";
    const std::string lead = "Command line cut at 126 characters as on DOS";
    struct Case {
        const char* what;
        std::string tail;
        std::string notice;
    };
    const Case cases[] = {
        {"126 characters fit", words117() + "/CRUN.EXE", ""},
        {"125 characters fit", words117() + "/CRUN.EX", ""},
        {"only blanks past 126", words117() + "/CRUN.EXE   ", ""},
        {"the last word cut", words117() + cutWord, lead + ", mid-word: \"/FC:\\TMP\\\" is read"},
        {"a word cut, more after it", words117() + cutWord + " /PN", lead + ", mid-word: \"/FC:\\TMP\\\" is read"},
        {"cut after a whole word", words117() + "/CRUN.EXE /PN", lead + ": from \"/PN\" on nothing is read"},
        {"cut at the blank after a word", words117() + "/CRUN.EX /PN /IN", lead + ": from \"/PN\" on nothing is read"},
        {"one long word", " " + std::string(130, 'F'), lead + ", mid-word: \"" + std::string(125, 'F') + "\" is read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::setCommandTail(c.tail);
        EXPECT_EQ(host::tailCutNotice(), c.notice);
        char kept[200];
        EXPECT_EQ(std::string(kept, size_t(commandTail(kept, sizeof kept))), c.tail.substr(0, 126));
    }
    host::setCommandTail("");
}

}  // namespace
