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
    // The program does not start: its line takes the first key.
    m.script.key(13).key('x').key(27);
    RunResult r = m.runTrx("/CC:\\MISSING.EXE /F*.TXT");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
}

// Ctrl-C and Ctrl-Break end the menu as Escape does: a batch file sees 0,
// the screen is cleared in the colours of the start, the cursor is back.
TEST(MenuStartup, EscapeCtrlCAndCtrlBreakLeaveTheScreenClearedInTheStartingColours) {
    struct Case {
        const char* what;
        uint16_t biosKey;
    } cases[] = {{"Escape", 0x011B}, {"Ctrl-C", 0x2E03}, {"Ctrl-Break", 0x0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        m.writeFile('C', "A.TXT", "a");
        m.config.setUp = [] { host::screen().cells[0][0] = host::makeCell(' ', 0x9E); };
        m.script.snapshot().together({c.biosKey});
        RunResult r = m.runTrx("/CX.EXE /F*.TXT /TTitle");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.snapshots.size(), 1u);
        EXPECT_TRUE(r.snapshots[0].screen.cursorHidden) << "no cursor while the menu waits";
        // The start-up attribute loses its blink bit.
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' '));
            EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, char(0x1E)));
        }
        EXPECT_EQ(r.finalScreen.screen.cursorColumn, 1);
        EXPECT_EQ(r.finalScreen.screen.cursorRow, 1);
        EXPECT_FALSE(r.finalScreen.screen.cursorHidden);
    }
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

namespace {

// Past the 500 entries the list holds, one line before the menu says how many
// files were found and waits for a key; up to 500 the menu comes first.
TEST(MenuStartup, PastFiveHundredFilesALineSaysSoBeforeTheMenu) {
    const std::string wait = " [Press any key to continue]";
    struct Case {
        int files;
        std::string notice;  // empty: none
    } cases[] = {
        {700, "700 files found; the first 500 are listed" + wait},
        {501, "501 files found; the first 500 are listed" + wait},
        {500, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        for (int i = 1; i <= c.files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%03d.TXT", i);
            m.writeFile('C', name, "");
        }
        m.script.snapshot();
        if (!c.notice.empty()) m.script.key('x').snapshot();
        // Up from the first entry: the last one, at page position 20 of the
        // fifth page (481 to 500), the only column there.
        m.script.ext(Up).snapshot().key(27);
        RunResult r = m.runTrx("/CX.EXE /F*.TXT");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        size_t menu = 0;
        if (!c.notice.empty()) {
            ASSERT_EQ(r.snapshots.size(), 3u);
            const ScreenText& first = r.snapshots[0];
            EXPECT_EQ(first.row(1), padded(c.notice));
            EXPECT_EQ(first.attrs(1), std::string(80, '\x07'));
            for (int row = 2; row <= 25; ++row) EXPECT_EQ(first.row(row), std::string(80, ' ')) << row;
            menu = 1;
        } else {
            ASSERT_EQ(r.snapshots.size(), 2u);
        }
        // The menu: the first page, then the last, of 500 entries.
        const ScreenText& page = r.snapshots[menu];
        EXPECT_EQ(page.row(2).substr(0, 1), "N") << page.row(2);
        EXPECT_EQ(page.row(21).substr(65, 1), "N") << "120 entries on page 1";
        const ScreenText& last = r.snapshots[menu + 1];
        EXPECT_EQ(last.row(21).substr(0, 1), "N") << "entry 500 at the foot of column 1";
        EXPECT_EQ(last.row(2).substr(13, 12), std::string(12, ' ')) << "no column 2 on page 5";
    }
}

}  // namespace
