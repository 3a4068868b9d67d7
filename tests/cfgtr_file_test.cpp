// CONFIG.TR as CFGTR leaves it: replaced on every run, and never lost in
// silence when it cannot be written.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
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
        // The check before the interview made and removed the new file once.
        {"no handle left", false, "21:5B", 4, 1, 4, "CONFIG.TR could not be written: Too many open files"},
        {"disk full at the first line", false, "21:40", 101, 0, 101,
         "CONFIG.TR could not be written: Disk write error"},
        {"disk full on the way", false, "21:40", 101, 5, 101, "CONFIG.TR could not be written: Disk write error"},
        {"write fault at the last line", false, "21:40", 29, 11, 29, "CONFIG.TR could not be written: DOS error # 29"},
        {"close fails", false, "21:3E", 6, 2, 6, "CONFIG.TR could not be written: Invalid file handle"},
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
            m.config.alsoSetUp([key, error, skip] { host::failService(key, error, skip); });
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
        {"close fails", [] { host::failService("21:3E", 6, 2); }, false, 6,
         "CONFIG.TR could not be written: Invalid file handle"},
        {"no handle left", [] { host::failService("21:5B", 4, 1); }, false, 4,
         "CONFIG.TR could not be written: Too many open files"},
        {"the rename is refused", [] { host::failService("21:56", 5); }, false, 5,
         "CONFIG.TR could not be written: File access denied"},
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
        // A new file that could not even be made is said so first.
        int row = 17;
        if (std::string(c.what) == "no handle left")
            EXPECT_EQ(r.finalScreen.row(row++), padded("The new file CONFIG.$$$ could not be made."));
        EXPECT_EQ(r.finalScreen.row(row), padded("The old CONFIG.TR is left as it was."));
        EXPECT_EQ(r.finalScreen.attrs(row).substr(0, 36), std::string(36, '\x14'));
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), old);
        EXPECT_EQ(hostFiles(m.hostDir('C')), std::set<std::string>{"CONFIG.TR"});
    }
}

TEST(CfgtrFile, TheNewFileTakesTheOldOnesPlaceAndNothingElseIsLeft) {
    struct Case {
        const char* what;
        const char* oldName;  // host name of the old file, or none
    };
    const Case cases[] = {
        {"no old file", nullptr}, {"an old file", "CONFIG.TR"}, {"an old file in lower case", "config.tr"}};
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

// A CONFIG.$$$ left over is never written through: a hard or symbolic link
// to a user's file loses only its name, and the user's file stays byte for
// byte as it was.
TEST(CfgtrFile, ALeftOverTemporaryNameIsNeverWrittenThrough) {
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> make;
    };
    const Case cases[] = {
        {"a hard link to the user's file",
         [](const std::string& dir) {
             ASSERT_EQ(::link((dir + "/USER.TXT").c_str(), (dir + "/CONFIG.$$$").c_str()), 0);
         }},
        {"a symbolic link to the user's file",
         [](const std::string& dir) { ASSERT_EQ(::symlink("USER.TXT", (dir + "/CONFIG.$$$").c_str()), 0); }},
        {"a file of a run cut off", [](const std::string& dir) { std::ofstream(dir + "/CONFIG.$$$") << "/F*.HALF"; }},
    };
    const std::string users = "the user's own text\r\n\x1a\xff";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        m.writeFile('C', "USER.TXT", users);
        c.make(m.hostDir('C'));
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(m.readFile('C', "USER.TXT"), users);
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), twelveLines());
        EXPECT_EQ(hostFiles(m.hostDir('C')), (std::set<std::string>{"CONFIG.TR", "USER.TXT"}));
    }
}

// Where CONFIG.TR cannot be written at all, the user learns it before the
// first question, not after typing every answer: the report comes as lines
// and the program ends with the error number.
TEST(CfgtrFile, ADirectoryWhereCONFIGTRCannotBeWrittenIsToldBeforeTheInterview) {
    struct Case {
        const char* what;
        bool oldFile;
        std::function<void(const std::string& dir)> make;
        std::function<void()> setUp;
        std::string lines;
    };
    const std::string denied = "CONFIG.TR cannot be written here: File access denied\r\n";
    const std::string notMade = "The new file CONFIG.$$$ could not be made.\r\n";
    const std::string oldLeft = "The old CONFIG.TR is left as it was.\r\n";
    auto none = [](const std::string&) {};
    auto noSetUp = [] {};
    const Case cases[] = {
        {"CONFIG.$$$ is a directory", false,
         [](const std::string& dir) { std::filesystem::create_directory(dir + "/CONFIG.$$$"); }, noSetUp,
         denied + notMade},
        {"CONFIG.$$$ is a directory, beside an old CONFIG.TR", true,
         [](const std::string& dir) { std::filesystem::create_directory(dir + "/CONFIG.$$$"); }, noSetUp,
         denied + notMade + oldLeft},
        {"a read-only CONFIG.TR", true, [](const std::string& dir) { ::chmod((dir + "/CONFIG.TR").c_str(), 0444); },
         noSetUp, denied + oldLeft},
        {"CONFIG.TR a link that leads nowhere", false,
         [](const std::string& dir) { ::symlink("GONE/CONFIG.TR", (dir + "/CONFIG.TR").c_str()); }, noSetUp, denied},
        // As a read-only directory or disk refuses it (the tests may run as
        // root, whom a directory's mode does not stop).
        {"no file can be made here", true, none, [] { host::failService("21:5B", 5, 0, -1); },
         denied + notMade + oldLeft},
    };
    const std::string old = "/F*.OLD\r\n/CC:\\OLD.EXE\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        if (c.oldFile) m.writeFile('C', "CONFIG.TR", old);
        c.make(m.hostDir('C'));
        m.config.alsoSetUp(c.setUp);
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_EQ(r.lineOutput, c.lines);
        if (c.oldFile) EXPECT_EQ(m.readFile('C', "CONFIG.TR"), old);
        EXPECT_EQ(m.exists('C', "CONFIG.TR"), c.oldFile);
    }
    // The same directory, writable, when its owner is not root.
    if (::geteuid() != 0) {
        CfgtrMachine m;
        ::chmod(m.hostDir('C').c_str(), 0555);
        emptyInterview(m.script);
        RunResult r = m.runCfgtr("");
        ::chmod(m.hostDir('C').c_str(), 0755);
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_EQ(r.lineOutput, denied + notMade);
    }
}

// The new CONFIG.TR keeps what the old one was: its mode (a private 0600
// stays private), and through a symbolic link the file it points to, with
// the link left as it was.
TEST(CfgtrFile, TheNewFileKeepsTheOldOnesModeAndLink) {
    for (mode_t mode : {mode_t(0600), mode_t(0640)}) {
        SCOPED_TRACE(mode);
        CfgtrMachine m;
        m.writeFile('C', "CONFIG.TR", "/F*.OLD\r\n");
        ::chmod((m.hostDir('C') + "/CONFIG.TR").c_str(), mode);
        emptyInterview(m.script);
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        struct stat st;
        ASSERT_EQ(::stat((m.hostDir('C') + "/CONFIG.TR").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), twelveLines());
    }
    CfgtrMachine m;
    const std::string dir = m.hostDir('C');
    std::filesystem::create_directory(dir + "/MENUS");
    m.writeFile('C', "MENUS/MAIN.TR", "/F*.OLD\r\n");
    ::chmod((dir + "/MENUS/MAIN.TR").c_str(), 0600);
    ASSERT_EQ(::symlink("MENUS/MAIN.TR", (dir + "/CONFIG.TR").c_str()), 0);
    emptyInterview(m.script);
    m.script.key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    char target[64] = {0};
    EXPECT_GT(::readlink((dir + "/CONFIG.TR").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "MENUS/MAIN.TR") << "the link stays";
    EXPECT_EQ(m.readFile('C', "MENUS/MAIN.TR"), twelveLines());
    struct stat st;
    ASSERT_EQ(::stat((dir + "/MENUS/MAIN.TR").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(hostFiles(dir), (std::set<std::string>{"CONFIG.TR", "MENUS"}));
    EXPECT_EQ(hostFiles(dir + "/MENUS"), std::set<std::string>{"MAIN.TR"});
}

}  // namespace

namespace {

// Ctrl-C or Ctrl-Break in the interview or on the colour screen cancels the
// run: one line says so below the colour labels, the exit code is 130, and
// CONFIG.TR is what it was (or still absent). The cursor, hidden on the
// colour screen, is back.
TEST(CfgtrFile, CtrlCOrCtrlBreakCancelsAndLeavesTheOldFile) {
    const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
    struct Case {
        const char* what;
        bool oldFile;
        bool colourScreen;  // the break comes there, else at the first question
        uint16_t biosKey;
    } cases[] = {
        {"Ctrl-C at the first question", true, false, 0x2E03},
        {"Ctrl-Break at the first question", true, false, 0x0000},
        {"Ctrl-C on the colour screen", true, true, 0x2E03},
        {"Ctrl-Break on the colour screen, no old file", false, true, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        if (c.oldFile) m.writeFile('C', "CONFIG.TR", old);
        if (c.colourScreen) {
            emptyInterview(m.script);
            m.script.ext(Right).snapshot();
        } else {
            m.script.type("*.TX");
        }
        m.script.together({c.biosKey});
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 130);
        if (c.oldFile)
            EXPECT_EQ(m.readFile('C', "CONFIG.TR"), old);
        else
            EXPECT_FALSE(m.exists('C', "CONFIG.TR"));
        EXPECT_FALSE(m.exists('C', "CONFIG.$$$"));
        std::string line = c.oldFile ? "Cancelled: the old CONFIG.TR is left as it was."
                                     : "Cancelled: no CONFIG.TR is written.";
        EXPECT_EQ(r.finalScreen.row(16), testing_machine::padded(line));
        EXPECT_EQ(r.finalScreen.attr(1, 16), 0x14);
        EXPECT_EQ(r.finalScreen.screen.cursorRow, 17);
        EXPECT_FALSE(r.finalScreen.screen.cursorHidden);
        if (c.colourScreen) {
            ASSERT_EQ(r.snapshots.size(), 1u);
            EXPECT_TRUE(r.snapshots[0].screen.cursorHidden);
        }
    }
}

}  // namespace
