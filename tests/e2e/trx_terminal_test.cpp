// TRX and CFGTR in a real terminal: the executables in a pseudo-terminal,
// read back through a terminal emulator.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/pty_terminal.h"

using e2e::PtyTerminal;

namespace {

struct Dir {
    Dir() {
        // A short upper-case name, so that the directory is its own DOS name.
        char tmpl[] = "/tmp/TRXXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream f(path + "/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string path;
};

std::string trx() { return e2e::buildDir() + "/trx"; }
std::string cfgtr() { return e2e::buildDir() + "/cfgtr"; }

void expectTerminalGivenBack(const PtyTerminal& t) {
    EXPECT_FALSE(t.altScreen);
    EXPECT_EQ(t.mouseMode, 0);
    EXPECT_TRUE(t.cursorVisible);
    termios m = t.modes();
    EXPECT_TRUE(m.c_lflag & ECHO);
    EXPECT_TRUE(m.c_lflag & ICANON);
}

TEST(TrxTerminal, UsageAndVersionAreOrdinaryLines) {
    struct Case { const char* what; std::vector<std::string> args; int row; std::string text; } cases[] = {
        {"usage", {"/?"}, 1, "Thank you for using Tarvello"},
        // The /P line is longer than 80 columns and takes two rows, as on DOS.
        {"usage example", {"/?"}, 23, "                  TRX /F*.GIF /CC:\\VPIC.EXE /2/R /TGIF_Pictures"},
        {"version", {"/ver"}, 1, "Tarvello  v 1.40"},
        {"version", {"/ver"}, 4, "Non Batch version"},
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

}  // namespace
