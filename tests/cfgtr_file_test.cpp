// CONFIG.TR as CFGTR leaves it: replaced on every run, and never lost in
// silence when it cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "tests/support/cfgtr_machine.h"

using namespace cfgtr_test;

namespace {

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
            m.config.alsoSetUp([key, error, skip] { host::failService(key, error, key == "21:3E" ? 1 : skip); });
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
        m.config.alsoSetUp([clusters] { host::setFreeSpace('C', 1, uint16_t(clusters), 64); });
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
    m.config.alsoSetUp([size] { host::setFreeSpace('C', 1, uint16_t((size + 31) / 32), 32); });
    emptyInterview(m.script);
    m.script.key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), twelveLines());
}

}  // namespace

namespace {

std::set<std::string> hostFiles(const std::string& dir) {
    std::set<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// The writer truncated the old CONFIG.TR and then met the full disk: the user
// had neither configuration. The new file is written under a name of its own
// and takes the old one's place only when it is whole.
TEST(CfgtrFile, TheOldFileIsKeptByteForByteWhenTheNewOneCannotBeWritten) {
    struct Case {
        const char* what;
        std::function<void()> setUp;
        bool readOnlyOldFile;
        int exitCode;
        const char* message;
    };
    const char diskFull[] = "CONFIG.TR could not be written: Disk write error";
    const Case cases[] = {
        {"disk full at the first line", [] { host::setFreeSpace('C', 1, 0, 64); }, false, 101, diskFull},
        {"disk full after one cluster", [] { host::setFreeSpace('C', 1, 1, 64); }, false, 101, diskFull},
        {"disk full after two clusters", [] { host::setFreeSpace('C', 1, 2, 64); }, false, 101, diskFull},
        // The host's own refusal to write more, as a full host disk gives it.
        {"host takes no more after 100 bytes",
         [] {
             signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = {100, 100};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         false, 101, diskFull},
        {"write fault on the way", [] { host::failService("21:40", 29, 5); }, false, 29,
         "CONFIG.TR could not be written: DOS error # 29"},
        {"close fails", [] { host::failService("21:3E", 6, 1); }, false, 6,
         "CONFIG.TR could not be written: Invalid file handle"},
        {"no handle left", [] { host::failService("21:3C", 4); }, false, 4,
         "CONFIG.TR could not be written: Too many open files"},
        {"the rename is refused", [] { host::failService("21:56", 5); }, false, 5,
         "CONFIG.TR could not be written: File access denied"},
        {"read-only old file", [] {}, true, 5, "CONFIG.TR could not be written: File access denied"},
    };
    std::string old = "/F*.OLD\r\n/CC:\\OLD.EXE\r\n/TOld_menu\r\n";
    old += std::string(300, 'o') + "\r\n\x1a\xff";  // more than the clusters the disk has left
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        m.writeFile('C', "CONFIG.TR", old);
        if (c.readOnlyOldFile) chmod((m.hostDir('C') + "/CONFIG.TR").c_str(), 0444);
        m.config.alsoSetUp(c.setUp);
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.finalScreen.row(16), padded(c.message));
        EXPECT_EQ(r.finalScreen.row(17), padded("The old CONFIG.TR is left as it was."));
        EXPECT_EQ(r.finalScreen.attrs(17).substr(0, 36), std::string(36, '\x14'));
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), old);
        EXPECT_EQ(hostFiles(m.hostDir('C')), std::set<std::string>{"CONFIG.TR"});
    }
}

TEST(CfgtrFile, TheNewFileTakesTheOldOnesPlaceAndNothingElseIsLeft) {
    struct Case {
        const char* what;
        const char* oldName;  // host name of the old file, or none
    };
    const Case cases[] = {{"no old file", nullptr}, {"an old file", "CONFIG.TR"}, {"an old file in lower case", "config.tr"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        if (c.oldName) m.writeFile('C', c.oldName, std::string(3000, 'x'));
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        std::string name = c.oldName ? c.oldName : "CONFIG.TR";
        EXPECT_EQ(m.readFile('C', name), twelveLines());
        EXPECT_EQ(hostFiles(m.hostDir('C')), std::set<std::string>{name});
        EXPECT_EQ(r.finalScreen.row(16), padded(""));
    }
}

}  // namespace
