// TRX and CFGTR in a real terminal: the executables in a pseudo-terminal,
// read back through a terminal emulator.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/pty_terminal.h"
#include "tests/support/screens.h"

using e2e::expectTerminalGivenBack;
using e2e::noEms;
using e2e::PtyTerminal;

namespace {

// A short upper-case name, so that the directory is its own DOS name.
struct Dir : e2e::TempDir {
    Dir() : TempDir("/tmp/TRXXXXXX") {}
};

std::string trx() { return e2e::buildDir() + "/trx"; }
std::string cfgtr() { return e2e::buildDir() + "/cfgtr"; }

TEST(TrxTerminal, UsageAndVersionAreOrdinaryLines) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int row;
        std::string text;
    } cases[] = {
        {"usage", {"/?"}, 1, screens::lines("trx-usage")[0]},
        // The /P line is longer than 80 columns and takes two rows, as on DOS.
        {"usage example", {"/?"}, 23, screens::lines("trx-usage")[21]},
        {"version", {"/ver"}, 1, screens::lines("trx-version")[0]},
        {"version", {"/ver"}, 4, screens::lines("trx-version")[3]},
        // The Linux forms answer as the DOS ones.
        {"--help", {"--help"}, 1, screens::lines("trx-usage")[0]},
        {"-h", {"-h"}, 1, screens::lines("trx-usage")[0]},
        {"--version", {"--version"}, 1, screens::lines("trx-version")[0]},
        {"-V", {"-V"}, 1, screens::lines("trx-version")[0]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        PtyTerminal t(80, 30);
        std::vector<std::string> argv = {trx()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        t.start(argv, d.path);
        EXPECT_EQ(t.waitExit(), 0);
        EXPECT_EQ(t.row(c.row).substr(0, c.text.size()), c.text);
        EXPECT_EQ(t.received.find("\x1b[?1049h"), std::string::npos) << "no full screen: the lines stay";
        expectTerminalGivenBack(t);
    }
}

TEST(TrxTerminal, FatalReportWaitsForAKeyOnTheTerminal) {
    Dir d;
    PtyTerminal t;
    t.start({trx(), "/FX"}, d.path);
    EXPECT_TRUE(t.waitForText("Command Not specified [Press any key to continue]"));
    EXPECT_EQ(t.waitExit(300), -1) << "still waiting for the key";
    t.send("x");
    EXPECT_EQ(t.waitExit(), 133);
    expectTerminalGivenBack(t);
}

// In a terminal with standard output sent to a file: the report is on the
// terminal (standard error), without a question, the file gets nothing, and
// the program ends at once with the report's code.
TEST(TrxTerminal, AReportWaitsForNoKeyWhenOutputGoesToAFile) {
    Dir d;
    PtyTerminal t;
    t.start({"/bin/sh", "-c", "'" + trx() + "' '/F*.XYZ' '/CC:\\BIN\\CAT' > log.txt; echo EXIT=$?; sleep 5"}, d.path);
    EXPECT_TRUE(t.waitForText("EXIT=18")) << t.text();
    EXPECT_EQ(t.row(1).substr(0, 15), "No files found ");
    EXPECT_FALSE(t.contains("Press any key"));
    EXPECT_EQ(d.read("log.txt"), "");
}

// A command line longer than DOS's 126 characters: one line before anything
// else says where it was cut, and TRX goes on with what DOS would have read.
TEST(TrxTerminal, ACutCommandLineIsToldInOneLineFirst) {
    struct Case {
        const char* what;
        std::string last;  // the word after 117 characters of /F switches and a /T
        std::string notice;
    } cases[] = {
        {"fits", "/FA.TXT", ""},
        {"cut inside a word", "/FC:\\TMP\\A1\\P45\\*.DAT",
         "Command line cut at 126 characters as on DOS, mid-word: \"/FC:\\TMP\\\" is read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        PtyTerminal t(100, 30);
        std::vector<std::string> argv = {trx()};
        for (int i = 0; i < 14; ++i) argv.push_back("/FX.TXT");
        argv.push_back("/TA");  // with the shell's blank before the first word: 117
        argv.push_back(c.last);
        t.start(argv, d.path);
        const std::string error = "Command Not specified [Press any key to continue]";
        ASSERT_TRUE(t.waitForText(error));
        EXPECT_EQ(t.row(1, 100).substr(0, c.notice.empty() ? error.size() : c.notice.size()),
                  c.notice.empty() ? error : c.notice)
            << t.row(1, 100) << "|" << t.row(2, 100) << "|" << t.row(3, 100);
        if (!c.notice.empty()) EXPECT_EQ(t.row(2).substr(0, error.size()), error);
        t.send("x");
        EXPECT_EQ(t.waitExit(), 133);
        expectTerminalGivenBack(t);
    }
}

TEST(TrxTerminal, EscapeEndsTheMenuAndGivesTheTerminalBack) {
    Dir d;
    d.write("CONFIG.TR", "/F*.TXT\r\n/CSHOW.EXE\r\n");
    d.write("ONE.TXT", "1");
    d.write("TWO.TXT", "2");
    PtyTerminal t;
    t.start({trx()}, d.path);
    t.settle(200);
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    expectTerminalGivenBack(t);
}

// A menu of three files whose colours tell every state apart: the bar 0 on
// 7, marked 14 on 2, marked under the bar 12 on 1. The command is a host
// script that records its parameters.
void menuDir(const Dir& d) {
    d.write("CONFIG.TR", "/F*.TXT\r\n/CREC.EXE\r\n/TMy_Menu\r\n/IN\r\n/!CSTOP\r\n/A714\r\n/A82\r\n/A912\r\n/A01\r\n");
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) d.write(name, name);
    d.write("REC", "#!/bin/sh\nprintf '%s\\n' \"$*\" >> ARGS.LOG\n");
    ::chmod((d.path + "/REC").c_str(), 0755);
}

void startMenu(PtyTerminal& t, const Dir& d, const std::vector<std::string>& env = {}) {
    t.start({trx()}, d.path, env);
    ASSERT_TRUE(t.waitForText("My Menu"));
    // Sorted, so that the order does not depend on the host directory.
    t.send("a");
    // The key bar is drawn last: once it is there, the page is complete.
    ASSERT_TRUE(t.waitFor([&] {
        return t.row(2).substr(0, 6) == "A.TXT " && t.row(4).substr(0, 6) == "C.TXT " &&
               t.row(24).substr(0, 16) == "Left button runs";
    }));
}

TEST(TrxTerminal, FirstPageBarMarksAndKeyBar) {
    Dir d;
    menuDir(d);
    PtyTerminal t;
    startMenu(t, d);
    EXPECT_EQ(t.row(1).substr(36, 7), "My Menu") << "title centred from column 37";
    EXPECT_EQ(t.fore(37, 1), 0);
    EXPECT_EQ(t.back(37, 1), 7);
    EXPECT_EQ(t.back(1, 2), 7) << "the bar on the first entry";
    EXPECT_EQ(t.fore(1, 2), 0);
    EXPECT_EQ(t.fore(1, 3), 15);
    EXPECT_EQ(t.back(1, 3), 0);
    EXPECT_EQ(t.back(6, 2), 0) << "the bar is as wide as the name";
    EXPECT_EQ(t.row(22).substr(0, 51), screens::lines("keybar-mouse")[0]);
    EXPECT_EQ(t.row(23).substr(0, 61), "Exit         Desc. sort   Ascend sort  Page Up      Page Down");
    EXPECT_EQ(t.row(24).substr(0, 38), "Left button runs  Right button selects");

    t.send("\x1b[B");  // Down
    EXPECT_TRUE(t.waitFor([&] { return t.back(1, 3) == 7 && t.back(1, 2) == 0; }));
    t.send(" ");  // marks B under the bar
    EXPECT_TRUE(t.waitFor([&] { return t.fore(1, 3) == 12 && t.back(1, 3) == 1; }));
    t.send("\x1bOB");  // Down as an application-mode terminal sends it
    EXPECT_TRUE(t.waitFor([&] { return t.fore(1, 3) == 14 && t.back(1, 3) == 2 && t.back(1, 4) == 7; }));
    t.send("\x1b[H");  // Home
    EXPECT_TRUE(t.waitFor([&] { return t.back(1, 2) == 7 && t.back(1, 4) == 0; }));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    expectTerminalGivenBack(t);
}

TEST(TrxTerminal, EnterRunsTheMarkedFilesAndTheMenuComesBack) {
    Dir d;
    menuDir(d);
    PtyTerminal t;
    startMenu(t, d);
    t.send("\x1b[B \x1b[B\x1b[B ");  // marks B, then Down wraps round from C to A, which is marked too
    EXPECT_TRUE(t.waitFor([&] { return t.fore(1, 2) == 12 && t.fore(1, 3) == 14; }));
    t.send("\r");
    EXPECT_TRUE(t.waitFor([&] { return d.read("ARGS.LOG") == "A.TXT\nB.TXT\n"; })) << d.read("ARGS.LOG");
    EXPECT_TRUE(t.waitFor([&] { return t.contains("My Menu") && t.fore(1, 3) == 14; })) << "the menu is back";
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TrxTerminal, LeftClickOnAnEntryRunsIt) {
    Dir d;
    menuDir(d);
    PtyTerminal t;
    startMenu(t, d);
    t.send("\x1b[<35;3;4M");  // over C.TXT
    // The driver's cursor: white on black turned into black on light grey.
    EXPECT_TRUE(t.waitFor([&] { return t.fore(3, 4) == 0 && t.back(3, 4) == 7; }));
    EXPECT_EQ(t.back(2, 4), 0);
    t.send("\x1b[<0;3;4M\x1b[<0;3;4m");
    EXPECT_TRUE(t.waitFor([&] { return d.read("ARGS.LOG") == "C.TXT\n"; })) << d.read("ARGS.LOG");
    EXPECT_TRUE(t.waitFor([&] { return t.contains("My Menu") && t.back(1, 4) == 7; })) << "bar on the clicked entry";
    t.send("\x1b[<2;3;3M\x1b[<2;3;3m");  // a right click on B.TXT marks it
    EXPECT_TRUE(t.waitFor([&] { return t.fore(1, 3) == 12 && t.back(1, 3) == 1; }));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

// What the menu shows after Down from the first entry: the bar on B.TXT and
// no file marked. A key that had ended the menu or run a command would have
// come before it.
void expectOnlyDownSeen(PtyTerminal& t, const Dir& d) {
    t.send("\x1b[B");
    EXPECT_TRUE(t.waitFor([&] { return t.back(1, 3) == 7 && t.back(1, 2) == 0; })) << t.text();
    EXPECT_FALSE(d.has("ARGS.LOG")) << d.read("ARGS.LOG");
    EXPECT_EQ(t.fore(1, 2), 15) << "A.TXT unmarked";
    EXPECT_EQ(t.fore(1, 4), 15) << "C.TXT unmarked";
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

TEST(TrxTerminal, TypedGlyphsOfControlCodesDoNothing) {
    struct Case {
        const char* what;
        const char* typed;
    } cases[] = {
        {"left arrow, the glyph of Escape", "\u2190"},
        {"eighth note, the glyph of Enter", "\u266a"},
        {"inverse bullet, the glyph of Backspace, and the house of 7Fh", "\u25d8\u2302"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        menuDir(d);
        PtyTerminal t;
        startMenu(t, d);
        t.send(c.typed);
        expectOnlyDownSeen(t, d);
    }
}

TEST(TrxTerminal, OverlongAndUnknownEscapeSequencesTypeNothing) {
    // Each ends in a byte that is a key of the menu on its own (M marks all;
    // "Esc O M" is the keypad's Enter): dropped whole, it acts not at all.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"100 bytes of parameters", "\x1b[" + std::string(97, '1') + "M"},
        {"application mode with 80 digits", "\x1bO" + std::string(80, '1') + "M"},
        {"unknown final byte", "\x1b[99;5z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        menuDir(d);
        PtyTerminal t;
        startMenu(t, d);
        t.send(c.bytes);
        expectOnlyDownSeen(t, d);
    }
}

TEST(TrxTerminal, ClickWhileTheMouseIsOffNeverActsLater) {
    struct Case {
        const char* what;
        std::string click;
    } cases[] = {
        {"left click on an entry", "\x1b[<0;3;4M\x1b[<0;3;4m"},
        {"right click on an entry", "\x1b[<2;3;4M\x1b[<2;3;4m"},
        {"Exit", "\x1b[<0;3;23M\x1b[<0;3;23m"},
        {"Mark All", "\x1b[<0;16;22M\x1b[<0;16;22m"},
        {"press only, still held when the mouse comes back", "\x1b[<0;3;4M"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        menuDir(d);
        PtyTerminal t;
        startMenu(t, d);
        t.send("\x1b[<0;30;22M\x1b[<0;30;22m");  // "Mode Change"
        ASSERT_TRUE(t.waitFor([&] { return t.row(22).substr(0, 7) == "[H]elp "; })) << "keyboard key bar";
        t.send(c.click);
        t.send("c");
        ASSERT_TRUE(t.waitFor([&] { return t.row(22).substr(0, 10) == "Unmark All"; })) << "mouse key bar";
        expectOnlyDownSeen(t, d);
    }
}

TEST(TrxTerminal, PauseAfterRunKeepsTheChildsOutputOnTheScreen) {
    Dir d;
    menuDir(d);
    d.write("CONFIG.TR", d.read("CONFIG.TR") + "/PY\r\n");
    d.write("REC", "#!/bin/sh\nstty -a > MODES.LOG\necho \"RAN $*\"\n");
    PtyTerminal t;
    startMenu(t, d);
    t.send("\r");
    EXPECT_TRUE(t.waitForText("RAN A.TXT"));
    t.settle(200);
    EXPECT_TRUE(t.contains("RAN A.TXT")) << "the output stays while TRX waits for the key";
    int ranRow = 0;
    for (int r = 1; r <= 25; ++r)
        if (t.row(r).find("RAN A.TXT") == 0) ranRow = r;
    EXPECT_EQ(t.cursorRow(), ranRow + 1) << "the cursor stays below the child's output";
    EXPECT_FALSE(t.contains("My Menu"));
    std::string modes = d.read("MODES.LOG");
    EXPECT_NE(modes.find(" echo "), std::string::npos) << "the child has the terminal in its normal mode";
    EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
    t.send("x");
    EXPECT_TRUE(t.waitFor([&] { return t.contains("My Menu") && !t.contains("RAN A.TXT"); })) << "repainted whole";
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    expectTerminalGivenBack(t);
}

// The user's machine has EMS, as DOSBox starts: the child finds no swap
// file in the directory, and there is none before or after. Without EMS
// (TARVELLO_EMS=0) the swap space is a file there.
TEST(TrxTerminal, TheUsersMachineSwapsToEmsNotIntoTheDirectory) {
    for (bool ems : {true, false}) {
        SCOPED_TRACE(ems ? "default machine" : "no EMS");
        Dir d;
        menuDir(d);
        d.write("REC", "#!/bin/sh\nif [ -e 'SWAP.$$$' ]; then echo SWAP > SEEN; else echo NONE > SEEN; fi\n");
        PtyTerminal t;
        startMenu(t, d, ems ? std::vector<std::string>{} : std::vector<std::string>{noEms});
        EXPECT_EQ(d.has("SWAP.$$$"), !ems);
        t.send("\r");
        ASSERT_TRUE(t.waitFor([&] { return d.has("SEEN"); }));
        EXPECT_EQ(d.read("SEEN"), ems ? "NONE\n" : "SWAP\n");
        ASSERT_TRUE(t.waitForText("My Menu"));
        t.send("\x1b");
        EXPECT_EQ(t.waitExit(), 0);
        EXPECT_FALSE(d.has("SWAP.$$$"));
    }
}

// Two marked files and a pause: each run starts on a cleared screen, so the
// second child's output stands alone, at the top, where a DOS child's would.
TEST(TrxTerminal, EveryRunStartsOnAClearedScreen) {
    Dir d;
    menuDir(d);
    d.write("CONFIG.TR", d.read("CONFIG.TR") + "/PY\r\n");
    d.write("REC", "#!/bin/sh\necho \"RAN $*\"\n");
    PtyTerminal t;
    startMenu(t, d);
    t.send(" \x1b[B \r");  // marks A and B
    ASSERT_TRUE(t.waitForText("RAN A.TXT"));
    EXPECT_EQ(t.row(1).substr(0, 9), "RAN A.TXT");
    t.send("x");
    ASSERT_TRUE(t.waitForText("RAN B.TXT"));
    t.settle(100);
    EXPECT_EQ(t.row(1).substr(0, 9), "RAN B.TXT");
    EXPECT_FALSE(t.contains("RAN A.TXT")) << t.text();
    t.send("x");
    EXPECT_TRUE(t.waitForText("My Menu"));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

// On a light theme (dark text on white, xterm's own default) a child's plain
// output is still bright white on the black screen that was cleared for it,
// as a DOS child would write it; a child that sets its own colours keeps them.
TEST(TrxTerminal, ChildOutputOnALightThemeIsWhiteOnBlack) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
    };
    const Case cases[] = {
        {"256 colours", {}},
        {"16 colours", {"TERM=xterm"}},
        {"direct colour", {"COLORTERM=truecolor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir d;
        menuDir(d);
        d.write("CONFIG.TR", d.read("CONFIG.TR") + "/PY\r\n");
        d.write("REC", "#!/bin/sh\necho \"RAN $*\"\nprintf '\\033[31mOWN COLOUR\\n'\n");
        PtyTerminal t;
        t.setTheme("#000000", "#ffffff");
        t.start({trx()}, d.path, c.env);
        ASSERT_TRUE(t.waitForText("My Menu"));
        t.send("\r");
        ASSERT_TRUE(t.waitForText("OWN COLOUR")) << t.text();
        t.settle(100);
        int ran = 1, own = 1;
        while (ran < 25 && t.row(ran).substr(0, 9) != "RAN A.TXT") ++ran;
        while (own < 25 && t.row(own).substr(0, 10) != "OWN COLOUR") ++own;
        ASSERT_LT(ran, 25) << t.text();
        ASSERT_LT(own, 25) << t.text();
        for (int col : {1, 5, 9}) {
            EXPECT_EQ(t.foreShown(col, ran), "#ffffff") << "column " << col;
            EXPECT_EQ(t.backShown(col, ran), "#000000") << "column " << col;
        }
        EXPECT_EQ(t.backShown(40, ran), "#000000") << "the rest of the line";
        EXPECT_EQ(t.fore(1, own), 4) << "the child's own red";
        EXPECT_EQ(t.backShown(1, own), "#000000");
        EXPECT_EQ(t.backShown(40, 20), "#000000") << "the cleared screen below";
        t.send("x");
        EXPECT_TRUE(t.waitFor([&] { return t.contains("My Menu") && !t.contains("RAN A.TXT"); }));
        EXPECT_EQ(t.back(1, 2), 7) << "the menu in its own colours: the bar";
        t.send("\x1b");
        EXPECT_EQ(t.waitExit(), 0);
        expectTerminalGivenBack(t);
    }
}

TEST(TrxTerminal, SignalsEndTheMenuInOrderAndRemoveTheSwapFile) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Dir d;
        menuDir(d);
        PtyTerminal t;
        startMenu(t, d, {noEms});
        ASSERT_TRUE(d.has("SWAP.$$$")) << "the swap space is a file here";
        t.signal(sig);
        EXPECT_EQ(t.waitExit(), 128 + sig);
        EXPECT_FALSE(d.has("SWAP.$$$"));
        expectTerminalGivenBack(t);
    }
}

// A fatal end's report is on the user's screen once the alternate screen is
// left: a child that damages the swap file's image (254), and one that
// removes the working directory with the swap file in it (no new swap file
// can be made: 1). A signal's end leaves no line of the menu behind.
TEST(TrxTerminal, AFatalEndsLastLineStaysOnTheUsersScreen) {
    struct Case {
        const char* name;
        std::string child;  // the script the menu runs
        int code;
        std::string line;
    };
    const Case cases[] = {
        {"the swap file damaged",
         "#!/bin/sh\nprintf 'XXXXXXXXXXXXXXXX' | dd of='SWAP.$$$' bs=1 seek=1000 conv=notrunc 2>/dev/null\n", 254,
         screens::lines("trx-memory-ends")[1]},
        {"the directory removed", "#!/bin/sh\nrm -rf \"$PWD\"\n", 1, "Unable to allocate swap space"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dir d;
        menuDir(d);
        d.write("REC", c.child);
        PtyTerminal t;
        startMenu(t, d, {noEms});
        t.send("\r");
        EXPECT_EQ(t.waitExit(), c.code);
        EXPECT_FALSE(t.altScreen);
        EXPECT_TRUE(t.contains(c.line)) << t.text();
        EXPECT_FALSE(t.contains("My Menu")) << "the menu went with the alternate screen";
        expectTerminalGivenBack(t);
    }
    Dir d;
    menuDir(d);
    PtyTerminal t;
    startMenu(t, d, {noEms});
    t.signal(SIGTERM);
    EXPECT_EQ(t.waitExit(), 128 + SIGTERM);
    EXPECT_EQ(t.text().find_first_not_of(" \n"), std::string::npos) << t.text();
}

// The same in tmux, as a user's session shows it: the shell's next line
// comes under the report.
TEST(TrxTerminal, AFatalEndsLastLineIsReadableInTmux) {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    Dir d;
    menuDir(d);
    d.write("REC", "#!/bin/sh\nprintf 'XXXXXXXXXXXXXXXX' | dd of='SWAP.$$$' bs=1 seek=1000 conv=notrunc 2>/dev/null\n");
    std::string tmux = "tmux -f /dev/null -S '" + d.path + "/.tmux'";
    std::string shell = "cd '" + d.path + "' && TARVELLO_EMS=0 '" + trx() + "'; echo EXIT=\\$?; sleep 60";
    ASSERT_EQ(std::system((tmux + " new-session -d -x 80 -y 25 \"" + shell + "\"").c_str()), 0);
    auto pane = [&] {
        std::string text;
        if (FILE* f = ::popen((tmux + " capture-pane -p 2>/dev/null").c_str(), "r")) {
            char buf[4096];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
            ::pclose(f);
        }
        return text;
    };
    auto waitPane = [&](const std::string& want) {
        for (int i = 0; i < 500; ++i) {
            if (pane().find(want) != std::string::npos) return true;
            ::usleep(20000);
        }
        return false;
    };
    EXPECT_TRUE(waitPane("Left button runs")) << pane();
    std::system((tmux + " send-keys Enter").c_str());
    EXPECT_TRUE(waitPane("EXIT=254")) << pane();
    std::string shown = pane();
    std::system((tmux + " kill-server 2>/dev/null").c_str());
    size_t line = shown.find(screens::lines("trx-memory-ends")[1]);
    EXPECT_NE(line, std::string::npos) << shown;
    EXPECT_LT(line, shown.find("EXIT=254")) << shown;
}

// The menu waits without the terminal's cursor, as on DOS; every end and
// every child gets it back.
TEST(TrxTerminal, TheCursorIsHiddenWhileTheMenuWaits) {
    Dir d;
    menuDir(d);
    d.write("REC", "#!/bin/sh\nprintf 'RAN\\n'; sleep 0.3\n");
    PtyTerminal t;
    startMenu(t, d);
    EXPECT_FALSE(t.cursorVisible);
    t.send("\r");
    EXPECT_TRUE(t.waitForText("RAN"));
    EXPECT_TRUE(t.cursorVisible) << "the child has the cursor";
    EXPECT_TRUE(t.waitFor([&] { return t.contains("My Menu") && !t.cursorVisible; }));
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    expectTerminalGivenBack(t);
}

// A child that leaves a scroll region set (rows 5 to 10): the menu and,
// after the end, the shell scroll the whole screen.
TEST(TrxTerminal, AScrollRegionAChildLeavesIsReset) {
    Dir d;
    menuDir(d);
    d.write("REC", "#!/bin/sh\nprintf '\\033[5;10r'\necho ran > RAN.LOG\n");
    PtyTerminal t;
    t.start({"/bin/sh", "-c", "'" + trx() + "'; i=0; while [ $i -lt 40 ]; do echo L$i; i=$((i+1)); done; sleep 5"},
            d.path);
    ASSERT_TRUE(t.waitForText("My Menu"));
    t.send("a\r");
    EXPECT_TRUE(t.waitFor([&] { return d.has("RAN.LOG"); }));
    EXPECT_TRUE(t.waitFor([&] { return t.contains("My Menu") && t.row(24).substr(0, 16) == "Left button runs"; }));
    t.settle(300);
    t.send("\x1b");
    EXPECT_TRUE(t.waitFor([&] { return t.row(24).substr(0, 3) == "L39"; })) << t.text();
    EXPECT_EQ(t.row(1).substr(0, 3), "L16");
}

TEST(TrxTerminal, HelpScreenAndBack) {
    Dir d;
    menuDir(d);
    PtyTerminal t;
    startMenu(t, d);
    t.send("h");
    EXPECT_TRUE(t.waitFor(
        [&] { return t.row(1).substr(0, 26) == "           Tarvello v 1.40" && t.row(12).substr(0, 1) == "U"; }));
    EXPECT_EQ(t.row(3).substr(0, 76), "Enter, Left mouse button   =  run program with selected files or curr. file.");
    EXPECT_EQ(t.row(12).substr(0, 48), "U, click on Unmark All      = Deselect all files");
    EXPECT_EQ(t.fore(1, 3), 15);
    EXPECT_EQ(t.back(1, 3), 0);
    t.send("\x1b");  // used up by the help screen
    EXPECT_TRUE(t.waitForText("My Menu"));
    EXPECT_EQ(t.waitExit(300), -1) << "Escape on the help screen does not end the menu";
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

// Answers CFGTR's interview as a user would, with the title typed as given,
// up to the end of the colour set-up screen.
// Without finish the colour screen is left waiting for its last keys
// (colourScreenKeys).
const char* const colourScreenKeys = "\x1b[C\x1b[6~\x1b";
void answerInterview(PtyTerminal& t, const std::string& title, bool finish = true) {
    struct Step {
        const char* prompt;
        std::string typed;
    } steps[] = {
        {"Enter the full path/file specification", "*.TXT\r"},
        {"Do you wish to enter another file specification?", "n\r"},
        {"What is the title of your menu?", title + "\r"},
        {"pause after executing", "y\r"},
        {"include the path name", "n\r"},
        {"name of the command", "REC.EXE\r"},
        {"BEFORE the file spec", "\r"},
        {"Do you wish to enter another parameter?", "n\r"},
        {"AFTER the file spec", "/X\r"},
        {"Do you wish to enter another parameter?", "n\r"},
        {"screen saver options? (Y or N)", "n\r"},
        {"Press ESC when you are done.", colourScreenKeys},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.prompt);
        ASSERT_TRUE(t.waitForText(s.prompt)) << t.text();
        if (s.typed == colourScreenKeys) {
            EXPECT_TRUE(t.waitFor([&] { return !t.cursorVisible; })) << "no cursor while the colour screen waits";
            if (!finish) return;
        }
        t.send(s.typed);
        t.settle(30);
    }
}

const char* const interviewFile =
    ";This configuration file written by Config Tarvello 1.0 Sep 1992\r\n"
    "/F*.TXT\r\n/TMy_Menu\r\n/Py\r\n/In\r\n/CREC.EXE\r\n/2/X\r\n/!CSTOP\r\n"
    "/A10\r\n/A21\r\n/A315\r\n/A40\r\n/A515\r\n/A60\r\n/A715\r\n/A80\r\n/A915\r\n/A00\r\n";

TEST(CfgtrTerminal, AnswersTypedAsAUserWouldWriteTheConfigFile) {
    Dir d;
    d.write("A.TXT", "a");
    d.write("REC.EXE", "");
    PtyTerminal t(80, 30);  // taller than the picture, so that the shell's line does not scroll it
    t.start({cfgtr()}, d.path);
    answerInterview(t, "My Menu");
    EXPECT_EQ(t.waitExit(), 0);
    EXPECT_EQ(d.read("CONFIG.TR"), interviewFile);
    // The colour set-up screen stays on the terminal.
    EXPECT_FALSE(t.altScreen);
    EXPECT_NE(t.text().find("Press ESC when you are done."), std::string::npos);
    EXPECT_EQ(t.fore(1, 10), 0) << "Menu Choices in its new colours";
    EXPECT_EQ(t.back(1, 10), 1);
    expectTerminalGivenBack(t);
}

// Two CFGTRs in one directory saving at the same moment: the second waits
// until the first has put its CONFIG.TR in place, so both succeed, and
// CONFIG.TR is whole, one of the two.
TEST(CfgtrTerminal, TwoSavingAtOnceBothSucceedWithAWholeFile) {
    std::string other = interviewFile;
    other.replace(other.find("/TMy_Menu"), 9, "/TOther");
    for (int trial = 0; trial < 3; ++trial) {
        SCOPED_TRACE(trial);
        Dir d;
        d.write("A.TXT", "a");
        d.write("REC.EXE", "");
        PtyTerminal first(80, 30), second(80, 30);
        first.start({cfgtr()}, d.path);
        second.start({cfgtr()}, d.path);
        answerInterview(first, "My Menu", false);
        answerInterview(second, "Other", false);
        first.send(colourScreenKeys);
        second.send(colourScreenKeys);
        EXPECT_EQ(first.waitExit(), 0) << first.text();
        EXPECT_EQ(second.waitExit(), 0) << second.text();
        std::string written = d.read("CONFIG.TR");
        EXPECT_TRUE(written == interviewFile || written == other) << written;
        EXPECT_FALSE(d.has("CONFIG.$$$"));
    }
}

// Under a file size limit nothing is killed: CFGTR's write past it is a
// full disk (101), the old CONFIG.TR stays and no CONFIG.$$$ is left; TRX
// finds no room for its swap file and leaves none.
TEST(CfgtrTerminal, AFileSizeLimitIsAFullDisk) {
    Dir d;
    d.write("A.TXT", "a");
    d.write("REC.EXE", "");
    d.write("CONFIG.TR", "/F*.OLD\r\n/CC:\\OLD.EXE\r\n");
    PtyTerminal t(80, 30);
    t.start({"/bin/sh", "-c", "ulimit -f 0; exec '" + cfgtr() + "'"}, d.path);
    answerInterview(t, "My Menu");
    EXPECT_EQ(t.waitExit(), 101);
    EXPECT_TRUE(t.contains("CONFIG.TR could not be written: Disk write error")) << t.text();
    EXPECT_TRUE(t.contains("The old CONFIG.TR is left as it was."));
    EXPECT_EQ(d.read("CONFIG.TR"), "/F*.OLD\r\n/CC:\\OLD.EXE\r\n");
    EXPECT_FALSE(d.has("CONFIG.$$$"));
    for (int blocks : {0, 1}) {
        SCOPED_TRACE(blocks);
        PtyTerminal trxRun;
        trxRun.start({"/bin/sh", "-c", "ulimit -f " + std::to_string(blocks) + "; exec '" + trx() + "' /ver"}, d.path,
                     {noEms});
        EXPECT_EQ(trxRun.waitExit(), 1);
        EXPECT_TRUE(trxRun.contains("Unable to allocate swap space")) << trxRun.text();
        EXPECT_FALSE(d.has("SWAP.$$$"));
    }
}

// In an interactive shell on a terminal of the picture's own height, the
// colour screen stays where it was drawn and the shell's next line comes on
// row 16, below the labels.
TEST(CfgtrTerminal, LastScreenStaysAndTheShellGoesOnAtRow16) {
    Dir d;
    d.write("A.TXT", "a");
    d.write("REC.EXE", "");
    PtyTerminal t(80, 25);
    t.start({"/bin/bash", "--norc", "--noprofile", "-i"}, d.path, {"PS1=READY> ", "CFGTR=" + cfgtr()});
    ASSERT_TRUE(t.waitForText("READY> "));
    t.send("\"$CFGTR\"; echo \"code $?\"\r");
    answerInterview(t, "My Menu");
    ASSERT_TRUE(t.waitFor([&] { return t.row(17).substr(0, 6) == "READY>"; })) << t.text();
    EXPECT_EQ(t.row(16).substr(0, 6), "code 0");
    const char* labels[] = {"Menu Choices", "Hilight bar", "Menu Title", "Selected Items", "Selected+Highlited"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(t.row(10 + i).substr(0, std::strlen(labels[i])), labels[i]) << i;
    EXPECT_EQ(t.row(9).substr(0, 28), "Press ESC when you are done.");
    EXPECT_EQ(d.read("CONFIG.TR"), interviewFile);
    t.send("exit\r");
    EXPECT_EQ(t.waitExit(), 0);
}

// Ctrl-C typed at a question ends cfgtr by its signal, in order: the old
// CONFIG.TR byte for byte as it was, no CONFIG.$$$, the terminal given back.
TEST(CfgtrTerminal, CtrlCLeavesTheOldConfigFile) {
    Dir d;
    const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
    d.write("CONFIG.TR", old);
    PtyTerminal t;
    t.start({cfgtr()}, d.path);
    ASSERT_TRUE(t.waitForText("Enter the full path")) << t.text();
    t.send("*.TX");
    ASSERT_TRUE(t.waitForText("*.TX"));
    t.send("\x03");
    EXPECT_EQ(t.waitExit(), 128 + SIGINT);
    EXPECT_EQ(d.read("CONFIG.TR"), old);
    EXPECT_FALSE(d.has("CONFIG.$$$"));
    expectTerminalGivenBack(t);
}

TEST(CfgtrTerminal, TypedGlyphsOfControlCodesGoIntoAnAnswerAsNothing) {
    struct Case {
        const char* what;
        const char* title;
    } cases[] = {
        {"left arrow, the glyph of Escape", "My \u2190Menu"},
        {"eighth note, the glyph of Enter", "My \u266aMenu"},
        {"inverse bullet, the glyph of Backspace", "My M\u25d8enu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        d.write("A.TXT", "a");
        d.write("REC.EXE", "");
        PtyTerminal t(80, 30);
        t.start({cfgtr()}, d.path);
        answerInterview(t, c.title);
        EXPECT_EQ(t.waitExit(), 0);
        EXPECT_EQ(d.read("CONFIG.TR"), interviewFile);
    }
}

// The demo as run-demo starts it: a copy of its files and CONFIG.TR, with
// the demo command beside it as ..\SHOW.EXE names it.
std::string copyDemo(const Dir& d) {
    std::string demo = d.path + "/DEMO";
    std::system(
        ("cp -r '" DEMO_DIR "' '" + demo + "' && cp '" + e2e::buildDir() + "/show' '" + d.path + "/show'").c_str());
    return demo;
}

TEST(DemoTerminal, ChosenFileIsShownAndTheMenuComesBack) {
    Dir d;
    std::string demo = copyDemo(d);
    PtyTerminal t;
    t.start({trx()}, demo);
    ASSERT_TRUE(t.waitFor([&] { return t.contains("Tarvello demo") && t.contains("README.TXT"); }));
    int row = 2;
    while (row < 22 && t.row(row).substr(0, 10) != "README.TXT") ++row;
    ASSERT_LT(row, 22);
    for (int r = 2; r < row; ++r) t.send("\x1b[B");
    t.send("\r");
    EXPECT_TRUE(t.waitForText("(Press a key to go back to the menu.)")) << t.text();
    EXPECT_TRUE(t.contains("README.TXT, 462 bytes"));
    EXPECT_TRUE(t.contains("This is TRX running on the files of this directory."));
    t.send(" ");
    EXPECT_TRUE(t.waitFor([&] { return t.contains("Tarvello demo") && t.back(1, row) == 7; })) << "menu back, bar kept";
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
    expectTerminalGivenBack(t);
}

// The demo's colours tell the four states of an entry apart: white on blue
// plain, yellow on red marked, the bar black on light grey, and the bar on a
// marked entry yellow on magenta.
TEST(DemoTerminal, TheFourEntryStatesLookDifferent) {
    Dir d;
    std::string demo = copyDemo(d);
    PtyTerminal t;
    t.start({trx()}, demo);
    ASSERT_TRUE(t.waitFor([&] { return t.contains("Tarvello demo") && t.row(24).find("Left button") == 0; }));
    auto colours = [&](int row) { return std::make_pair(t.fore(1, row), t.back(1, row)); };
    const std::pair<int, int> plain{15, 1}, marked{14, 4}, bar{0, 7}, barOnMarked{14, 5};
    EXPECT_EQ(colours(2), bar);
    EXPECT_EQ(colours(3), plain);
    t.send(" ");
    EXPECT_TRUE(t.waitFor([&] { return colours(2) == barOnMarked; })) << t.fore(1, 2) << " on " << t.back(1, 2);
    t.send("\x1b[B");
    EXPECT_TRUE(t.waitFor([&] { return colours(2) == marked && colours(3) == bar; }))
        << t.fore(1, 2) << " on " << t.back(1, 2);
    EXPECT_EQ(colours(4), plain);
    t.send("\x1b");
    EXPECT_EQ(t.waitExit(), 0);
}

}  // namespace
