// The demo on the DOS build, as run-demo --dos starts it: the demo's files,
// its configuration for DOS, and SHOW.EXE as the command that TRX runs with
// itself swapped out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/dos/engine.h"
#include "tests/machine/test_machine.h"

using dos_engine::Outcome;
using dos_engine::Session;

namespace {

using test_support::readWhole;

class DosDemo : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = dos_engine::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
};

// The demo directory as C:, with SHOW.EXE beside it where the test drive
// can reach it (run-demo puts it on D:).
void demoOnC(Session& s) {
    ASSERT_EQ(std::system(("cp -r '" DEMO_DIR "'/. '" + s.dir() + "/'").c_str()), 0);
    s.writeFile("SHOW.EXE", readWhole(DOS_BIN_DIR "/SHOW.EXE"));
    std::string config = readWhole(DOS_BIN_DIR "/DEMO.TR");
    size_t at = config.find("/CD:\\SHOW.EXE\r\n");
    ASSERT_NE(at, std::string::npos) << config;
    config.replace(at, 13, "/CC:\\SHOW.EXE");
    s.writeFile("DEMO.TR", config);
}

}  // namespace

TEST_F(DosDemo, ShowDisplaysTheChosenFileAndTheMenuComesBack) {
    for (bool ems : {true, false}) {
        SCOPED_TRACE(ems ? "EMS" : "swap file");
        Session s;
        s.ems = ems;
        demoOnC(s);
        s.key('a');  // sorted: BUILD.BAT first, under the bar
        s.snapshot();
        s.key(dos_engine::keyEnter);
        s.snapshot();  // SHOW's output while TRX waits after the run
        s.key(dos_engine::keySpace);
        s.key(dos_engine::pauseMark);
        s.snapshot();
        s.key(dos_engine::keyEscape);
        Outcome r = s.run("TRX.EXE", "/@DEMO.TR");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.snapshots.size(), 3u);
        const dos_engine::Screen& menu = r.snapshots[0];
        const dos_engine::Screen& shown = r.snapshots[1];
        EXPECT_EQ(menu.row(2).substr(0, 10), "BUILD.BAT ") << menu.dump();
        std::string size = std::to_string(readWhole(DEMO_DIR "/BUILD.BAT").size());
        std::string header = "BUILD.BAT, " + size + " bytes";  // the demo gives bare names (/IN)
        EXPECT_EQ(shown.row(1), testing_machine::padded(header)) << shown.dump();
        std::string firstLine = readWhole(DEMO_DIR "/BUILD.BAT");
        firstLine = firstLine.substr(0, firstLine.find_first_of("\r\n"));
        EXPECT_EQ(shown.row(3).substr(0, firstLine.size()), firstLine) << shown.dump();
        EXPECT_NE(shown.dump().find("(Press a key to go back to the menu.)"), std::string::npos) << shown.dump();
        EXPECT_EQ(shown.attr(1, 1), 0x0F) << "white on black, as the screen was cleared";
        EXPECT_EQ(r.snapshots[2].cells, menu.cells) << r.snapshots[2].dump();
        EXPECT_FALSE(s.exists("SWAP.$$$"));
    }
}

TEST_F(DosDemo, ShowDumpsAFileThatIsNotText) {
    Session s;
    demoOnC(s);
    Outcome r = s.run("SHOW.EXE", "LOGO.BIN");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::string logo = readWhole(DEMO_DIR "/LOGO.BIN");
    std::string header = "LOGO.BIN, " + std::to_string(logo.size()) + " bytes";
    EXPECT_EQ(r.finalScreen.row(1).substr(0, header.size()), header) << r.finalScreen.dump();
    char first[16];
    std::snprintf(first, sizeof first, "0000  %02X %02X", uint8_t(logo[0]), uint8_t(logo[1]));
    EXPECT_EQ(r.finalScreen.row(3).substr(0, 11), first) << r.finalScreen.dump();
    EXPECT_EQ(r.finalScreen.row(3).substr(55, 4), "MZ..") << r.finalScreen.dump();
}
