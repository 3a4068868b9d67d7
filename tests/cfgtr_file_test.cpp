// CONFIG.TR as CFGTR leaves it: replaced on every run, and never lost in
// silence when it cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/cfgtr_machine.h"

using namespace cfgtr_test;

namespace {

std::string padded(const std::string& s) { return s + std::string(80 - s.size(), ' '); }

std::string twelveLines() {
    std::vector<std::string> lines = {remark, "/!CSTOP"};
    for (auto& l : whiteOnBlack()) lines.push_back(l);
    return dosLines(lines);
}

TEST(CfgtrFile, AnOldFileIsReplacedWhole) {
    CfgtrMachine m;
    m.writeFile('C', "CONFIG.TR", std::string(5000, 'x'));
    m.writeFile('C', "config.tr", "");  // the same name to DOS: nothing else is made
    emptyInterview(m.script);
    m.script.key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), twelveLines());
}

TEST(CfgtrFile, TheFileGoesToTheCurrentDirectory) {
    CfgtrMachine m;
    m.writeFile('C', "MENUS/README", "");
    m.setCurrent('C', "\\MENUS");
    emptyInterview(m.script);
    m.script.key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(m.readFile('C', "MENUS/CONFIG.TR"), twelveLines());
    EXPECT_FALSE(m.exists('C', "CONFIG.TR"));
}

// The interview is the user's work: a file that cannot be written is said so,
// with a failing exit code, and no half-written file is left for TRX.
TEST(CfgtrFile, AFileThatCannotBeWrittenIsReported) {
    struct Case {
        const char* what;
        bool readOnlyOldFile;
        const char* service;  // injected failure, or none
        int error, skip;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {"read-only old file", true, nullptr, 0, 0, 5, "CONFIG.TR could not be written: File access denied"},
        {"no handle left", false, "21:3C", 4, 0, 4, "CONFIG.TR could not be written: Too many open files"},
        {"disk full at the first line", false, "21:40", 101, 0, 101, "CONFIG.TR could not be written: Disk write error"},
        {"disk full on the way", false, "21:40", 101, 5, 101, "CONFIG.TR could not be written: Disk write error"},
        {"write fault at the last line", false, "21:40", 29, 11, 29, "CONFIG.TR could not be written: DOS error # 29"},
        {"close fails", false, "21:3E", 6, 0, 6, "CONFIG.TR could not be written: Invalid file handle"},
    };
    const std::string old = "/CC:\\OLD.EXE\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        if (c.readOnlyOldFile) {
            m.writeFile('C', "CONFIG.TR", old);
            chmod((m.hostDir('C') + "/CONFIG.TR").c_str(), 0444);
        }
        if (c.service) {
            std::string key = c.service;
            int error = c.error, skip = c.skip;
            // The check of the program file opens, reads and closes a file first.
            m.alsoSetUp([key, error, skip] { host::failService(key, error, key == "21:3E" ? 1 : skip); });
        }
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.exitCode);
        const ScreenText& t = r.finalScreen;
        EXPECT_EQ(t.row(16), padded(c.message));
        EXPECT_EQ(t.attrs(16).substr(0, std::string(c.message).size()),
                  std::string(std::string(c.message).size(), '\x14'));
        // The colour screen stays above it.
        EXPECT_EQ(t.row(9).substr(0, 28), "Press ESC when you are done.");
        if (c.readOnlyOldFile)
            EXPECT_EQ(m.readFile('C', "CONFIG.TR"), old);
        else
            EXPECT_FALSE(m.exists('C', "CONFIG.TR"));
    }
}

}  // namespace

namespace {

// A disk that fills up: DOS writes what fits and reports the short count
// without an error; the configurator must not take that for success.
TEST(CfgtrFile, ADiskThatFillsUpIsReportedAsAWriteError) {
    ASSERT_GT(twelveLines().size(), 128u);
    const int freeClusters[] = {0, 1, 2};  // clusters of 64 bytes: too few for the file
    for (int clusters : freeClusters) {
        SCOPED_TRACE(clusters);
        CfgtrMachine m;
        m.alsoSetUp([clusters] { host::setFreeSpace('C', 1, uint16_t(clusters), 64); });
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 101);
        EXPECT_EQ(r.finalScreen.row(16), padded("CONFIG.TR could not be written: Disk write error"));
        EXPECT_FALSE(m.exists('C', "CONFIG.TR"));
    }
}

TEST(CfgtrFile, ADiskWithRoomEnoughTakesTheWholeFile) {
    CfgtrMachine m;
    // Just the clusters the twelve lines need.
    const int size = int(twelveLines().size());
    m.alsoSetUp([size] { host::setFreeSpace('C', 1, uint16_t((size + 31) / 32), 32); });
    emptyInterview(m.script);
    m.script.key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), twelveLines());
}

}  // namespace
