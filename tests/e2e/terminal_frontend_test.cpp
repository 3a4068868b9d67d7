// The terminal front end end to end: a small program on it, run in a
// pseudo-terminal and read back through a terminal emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/pty_terminal.h"

using e2e::expectTerminalGivenBack;
using e2e::PtyTerminal;
using e2e::TempDir;

namespace {

std::string probe() { return e2e::buildDir() + "/terminal_probe"; }

void startScreen(PtyTerminal& t, const TempDir& d, const std::vector<std::string>& env = {}) {
    t.start({probe(), "screen"}, d.path, env);
    ASSERT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
}

TEST(TerminalFrontend, LinesBeforeFullScreenStayOnTheTerminal) {
    TempDir d;
    PtyTerminal t;
    t.start({probe(), "lines"}, d.path);
    EXPECT_EQ(t.waitExit(), 3);
    EXPECT_EQ(t.row(1).substr(0, 11), "Yellow line");
    EXPECT_EQ(t.fore(1, 1), 14);
    EXPECT_EQ(t.back(1, 1), 0);
    EXPECT_EQ(t.row(2).substr(0, 13), "Plain line \u00e9");
    EXPECT_EQ(t.fore(1, 2), -1) << "light grey on black is the terminal's own text colour";
    EXPECT_FALSE(t.received.find("\x1b[?1049h") != std::string::npos) << "no full screen";
    EXPECT_TRUE(d.has("exitproc.ran"));
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, ReaderGoneAwayIsNoReasonToLeaveTheKeyboardRaw) {
    TempDir d;
    PtyTerminal t;
    // The reader closes its end before the program writes.
    t.start({"/bin/bash", "-c", "\"$0\" lines | { exec <&-; sleep 0.5; }; echo \"status ${PIPESTATUS[0]}\"", probe()},
            d.path);
    EXPECT_TRUE(t.waitForText("status 3")) << "the program ended in order, not by SIGPIPE";
    EXPECT_TRUE(d.has("exitproc.ran"));
    termios m = t.modes();
    EXPECT_TRUE(m.c_lflag & ECHO);
    EXPECT_TRUE(m.c_lflag & ICANON);
}

TEST(TerminalFrontend, LinesToAFileArePlainText) {
    TempDir d;
    std::string cmd = "cd '" + d.path + "' && '" + probe() + "' lines > out.txt < /dev/null";
    int st = std::system(cmd.c_str());
    EXPECT_EQ(WEXITSTATUS(st), 3);
    EXPECT_EQ(d.read("out.txt"), "Yellow line\nPlain line \x82\n");
}

TEST(TerminalFrontend, PictureTextColoursAndModes) {
    for (const char* colours : {"COLORTERM=truecolor", "TERM=xterm-256color", "TERM=xterm"}) {
        SCOPED_TRACE(colours);
        TempDir d;
        PtyTerminal t;
        startScreen(t, d, {colours});
        EXPECT_TRUE(t.altScreen);
        EXPECT_EQ(t.mouseMode, 3) << "every motion reported";
        EXPECT_EQ(t.fore(1, 1), 15);
        EXPECT_EQ(t.back(1, 1), 1);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(t.fore(1 + i, 2), i);
            EXPECT_EQ(t.back(1 + i, 2), 0);
            EXPECT_EQ(t.back(1 + i, 3), i);
        }
        const std::string glyphs =
            "\u2554\u2550\u2557\u2551\u255a\u255d\u2591\u2592\u2593\u2588\u2665\u00df\u00b0\u263a\u2302 ";
        EXPECT_EQ(t.row(4).substr(0, glyphs.size()), glyphs);
        EXPECT_EQ(t.fore(79, 25), 14);
        EXPECT_EQ(t.back(79, 25), 4);
        t.send("\x1b");
        EXPECT_EQ(t.waitExit(), 0);
        expectTerminalGivenBack(t);
    }
}

TEST(TerminalFrontend, KeysFromRealTerminalsArriveAsDosKeys) {
    struct Case {
        const char* what;
        const char* bytes;
        const char* logged;
    } cases[] = {
        {"xterm Down", "\x1b[B", " X50"},
        {"application mode Up", "\x1bOA", " X48"},
        {"linux Home", "\x1b[1~", " X47"},
        {"rxvt End", "\x1b[8~", " X4F"},
        {"PgDn", "\x1b[6~", " X51"},
        {"F1", "\x1bOP", " X3B"},
        {"Enter", "\r", " 0D"},
        {"Space", " ", " 20"},
        {"letter", "m", " 6D"},
    };
    TempDir d;
    PtyTerminal t;
    startScreen(t, d);
    std::string log = "KEYS ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.send(c.bytes);
        log += c.logged;
        EXPECT_TRUE(t.waitFor([&] { return t.row(10).substr(0, log.size()) == log; })) << "[" << t.row(10) << "]";
    }
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalFrontend, MouseMovesAndClicksInBothForms) {
    struct Case {
        const char* form;
        std::string move, click;
    } cases[] = {
        {"SGR", "\x1b[<35;10;5M", "\x1b[<0;10;5M\x1b[<0;10;5m"},
        {"X10", std::string("\x1b[MC") + char(32 + 10) + char(32 + 5),
         std::string("\x1b[M ") + char(32 + 10) + char(32 + 5) + "\x1b[M#" + char(32 + 10) + char(32 + 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        TempDir d;
        PtyTerminal t;
        startScreen(t, d);
        t.send(c.move);
        EXPECT_TRUE(t.waitForText("MOUSE b=0 x=72 y=32 presses=0"));
        // The driver's cursor: the blank light grey cell shows inverted.
        EXPECT_TRUE(t.waitFor([&] { return t.back(10, 5) == 7 && t.fore(10, 5) == 0; }));
        // Press and release in one read: the press is not lost.
        t.send(c.click);
        EXPECT_TRUE(t.waitForText("MOUSE b=0 x=72 y=32 presses=1"));
        t.send("h");  // hidden cursor: the cell is plain again
        EXPECT_TRUE(t.waitFor([&] { return t.back(10, 5) == 0; }));
        t.send("\x1b");
        EXPECT_EQ(t.waitExit(), 0);
    }
}

TEST(TerminalFrontend, ClickWhileTheProgramDoesNotReadTheMouseIsNotHeldForIt) {
    // Line input reads keys only: a click made meanwhile is over when the
    // program reads the mouse again.
    TempDir d;
    PtyTerminal t;
    startScreen(t, d);
    t.send("l");
    ASSERT_TRUE(t.waitForText("Name: "));
    t.send("\x1b[<0;3;4M\x1b[<0;3;4m");
    t.send("a");
    ASSERT_TRUE(t.waitForText("Name: a"));
    t.send("\r");
    EXPECT_TRUE(t.waitForText("Got [a]"));
    EXPECT_TRUE(t.waitForText("MOUSE b=0 x=16 y=24 presses=0")) << t.row(11);
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalFrontend, LineInputEchoesAndBackspaceEdits) {
    TempDir d;
    PtyTerminal t;
    startScreen(t, d);
    t.send("l");
    ASSERT_TRUE(t.waitForText("Name: "));
    t.send("abx");
    EXPECT_TRUE(t.waitForText("Name: abx"));
    t.send("\x7f"
           "c\r");
    EXPECT_TRUE(t.waitForText("Got [abc]"));
    EXPECT_EQ(t.row(15).substr(0, 10), "Name: abc ");
    EXPECT_EQ(t.fore(7, 15), 14);
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalFrontend, ChildGetsTheTerminalInItsNormalModeAndTheMenuComesBack) {
    TempDir d;
    PtyTerminal t;
    t.start({probe(), "screen", "/bin/sh", "-c", "stty -a > modes.txt; echo CHILD-OUTPUT"}, d.path);
    ASSERT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
    t.send("c");
    EXPECT_TRUE(t.waitForText("CHILD-OUTPUT"));
    t.settle(100);
    EXPECT_TRUE(t.contains("CHILD-OUTPUT")) << "the child's output stays until the program draws";
    std::string modes = d.read("modes.txt");
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
    t.send("k");
    EXPECT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && !t.contains("CHILD-OUTPUT"); }));
    EXPECT_EQ(t.fore(1, 1), 15);
    EXPECT_EQ(t.mouseMode, 3);
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, FullScreenChildLeavingTheAlternateScreenDoesNotTakeTheMenuWithIt) {
    TempDir d;
    PtyTerminal t;
    t.start({probe(), "screen", "/bin/sh", "-c", "printf '\\033[?1049h\\033[?1049l'"}, d.path);
    ASSERT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
    t.send("c");
    t.settle(100);
    t.send("k");
    EXPECT_TRUE(t.waitFor([&] { return t.altScreen && t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_FALSE(t.contains("PROBE")) << "the user's own screen is back, untouched";
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, SignalsEndTheProgramInOrder) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        TempDir d;
        PtyTerminal t;
        startScreen(t, d);
        t.signal(sig);
        EXPECT_EQ(t.waitExit(), 128 + sig);
        EXPECT_TRUE(d.has("exitproc.ran")) << "the exit procedures ran";
        expectTerminalGivenBack(t);
    }
}

TEST(TerminalFrontend, ImmediateEndGivesTheTerminalBackToo) {
    TempDir d;
    PtyTerminal t;
    startScreen(t, d);
    t.send("q");
    EXPECT_EQ(t.waitExit(), 7);
    EXPECT_FALSE(d.has("exitproc.ran")) << "an immediate end runs no exit procedure";
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, CtrlCTypedEndsTheProgramInOrder) {
    TempDir d;
    PtyTerminal t;
    startScreen(t, d);
    t.send("\x03");
    EXPECT_EQ(t.waitExit(), 128 + SIGINT);
    EXPECT_TRUE(d.has("exitproc.ran"));
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, SmallTerminalWaitsUntilItGrows) {
    TempDir d;
    PtyTerminal t(60, 20);
    t.start({probe(), "screen"}, d.path);
    EXPECT_TRUE(t.waitForText("needs 80 x 25"));
    EXPECT_FALSE(t.contains("PROBE"));
    t.resize(100, 30);
    EXPECT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25, 80)[78] == 'Z'; }));
    EXPECT_FALSE(t.contains("needs 80 x 25"));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalFrontend, LastScreenStaysWhenTheProgramAsksForIt) {
    TempDir d;
    PtyTerminal t(80, 30);
    t.start({probe(), "stays"}, d.path);
    ASSERT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
    EXPECT_FALSE(t.altScreen);
    t.send("x");
    EXPECT_EQ(t.waitExit(), 5);
    EXPECT_EQ(t.row(1).substr(0, 5), "PROBE");
    EXPECT_EQ(t.fore(1, 1), 15);
    EXPECT_EQ(t.back(1, 1), 1);
    // The shell goes on where the program left its cursor: after the key
    // line on row 10.
    EXPECT_EQ(t.cursorRow(), 10);
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, InputThatEndsEndsTheProgram) {
    TempDir d;
    PtyTerminal t;
    t.start({"/bin/sh", "-c", "\"$0\" screen < /dev/null", probe()}, d.path);
    EXPECT_EQ(t.waitExit(), 128 + SIGHUP);
    EXPECT_TRUE(d.has("exitproc.ran"));
}

// No terminal for the picture: standard output is not one, or the terminal
// cannot place the cursor. One line says so, and the program ends in order
// with its own code.
TEST(TerminalFrontend, WithoutATerminalOneLineAndAnOrderlyEnd) {
    const std::string line = "terminal_probe: needs a terminal (standard output is not one, or TERM is dumb)";
    {
        TempDir d;
        std::string cmd = "cd '" + d.path + "' && '" + probe() + "' screen < /dev/null > out.txt 2> err.txt";
        int st = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(st), 120);
        EXPECT_EQ(d.read("err.txt"), line + "\n");
        EXPECT_EQ(d.read("out.txt"), "");
        EXPECT_TRUE(d.has("exitproc.ran"));
    }
    {
        TempDir d;
        PtyTerminal t;
        t.start({probe(), "screen"}, d.path, {"TERM=dumb"});
        EXPECT_EQ(t.waitExit(), 120);
        EXPECT_EQ(t.row(1), line + std::string(80 - line.size(), ' '));
        EXPECT_TRUE(d.has("exitproc.ran"));
        expectTerminalGivenBack(t);
    }
}

}  // namespace

namespace {

TEST(TerminalFrontend, LinuxConsoleDrawsOnItsOnlyScreenInSixteenColours) {
    TempDir d;
    PtyTerminal t;
    t.start({probe(), "screen"}, d.path, {"TERM=linux"});
    ASSERT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
    EXPECT_FALSE(t.altScreen);
    EXPECT_EQ(t.foreRaw(1, 1), "i15");
    EXPECT_EQ(t.backRaw(1, 1), "i4") << "PC blue is ANSI colour 4";
    EXPECT_EQ(t.foreRaw(7, 2), "i3") << "PC brown is ANSI yellow";
    EXPECT_EQ(t.backRaw(15, 3), "i11") << "PC yellow, a bright background for the blink bit";
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    // The probe clears the screen as it ends: the shell goes on at the top.
    EXPECT_EQ(t.cursorRow(), 1);
    EXPECT_EQ(t.cursorColumn(), 1);
    expectTerminalGivenBack(t);
}

TEST(TerminalFrontend, SuspendGivesTheTerminalBackAndContinueRepaints) {
    // A shell with job control: it gets the terminal back when the job
    // stops, records the modes it finds and puts the job in front again.
    TempDir d;
    PtyTerminal t;
    t.start({"/bin/bash", "-c", "set -m; \"$0\" screen; stty -a > modes.txt; fg", probe()}, d.path);
    ASSERT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25)[78] == 'Z'; }));
    size_t before = t.received.size();
    t.send("\x1a");  // Ctrl-Z
    ASSERT_TRUE(t.waitFor([&] { return t.received.find("\x1b[?1049h", before) != std::string::npos; }));
    std::string between = t.received.substr(before);
    EXPECT_NE(between.find("\x1b[?1049l"), std::string::npos) << "the user's screen came back";
    EXPECT_LT(between.find("\x1b[?1000l"), between.find("\x1b[?1049h")) << "mouse reports were off";
    EXPECT_TRUE(t.waitFor([&] { return t.altScreen && t.row(1).substr(0, 5) == "PROBE"; })) << "repainted";
    std::string modes = d.read("modes.txt");
    EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
    EXPECT_EQ(t.mouseMode, 3);
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TerminalFrontend, ResizeRepaintsThePicture) {
    TempDir d;
    PtyTerminal t;
    startScreen(t, d);
    t.resize(100, 30);
    // The emulator keeps its cells on a resize; a repaint clears first.
    EXPECT_TRUE(t.waitFor([&] { return t.received.rfind("\x1b[2J") > t.received.find("\x1b[2J"); }));
    EXPECT_TRUE(t.waitFor([&] { return t.row(1).substr(0, 5) == "PROBE" && t.row(25, 80)[78] == 'Z'; }));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
