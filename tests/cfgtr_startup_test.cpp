// CFGTR's start: the version and usage requests, what starts the interview,
// the check of its own program file, the attribute it ends in.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/console.h"
#include "platform/runtime.h"
#include "tests/support/cfgtr_machine.h"
#include "tests/support/screens.h"

using namespace cfgtr_test;

namespace {

const std::string versionLines = screens::joined("cfgtr-version", "\r\n");
const std::string usageLines = screens::joined("cfgtr-usage", "\r\n");

TEST(CfgtrStartup, VersionAndUsageRequestsWriteTheirLinesAndNoFile) {
    struct Case {
        const char* commandLine;
        std::string lines;
    };
    const Case cases[] = {
        {"/ver", versionLines}, {"/VER", versionLines}, {"?", usageLines},  {"/?", usageLines},
        {"/", usageLines},      {"/h", usageLines},     {"/H", usageLines}, {"  /?  ", usageLines},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine);
        CfgtrMachine m;
        RunResult r = m.runCfgtr(c.commandLine);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.lineOutput, c.lines);
        EXPECT_FALSE(m.exists('C', "CONFIG.TR"));
    }
}

TEST(CfgtrStartup, VersionKeepsTheBackgroundAndUsageIsWhiteOnBlack) {
    for (const char* commandLine : {"/ver", "/?"}) {
        SCOPED_TRACE(commandLine);
        CfgtrMachine m;
        m.config.alsoSetUp([] {
            // The cell under the cursor gives the start attribute: light grey on red, blinking.
            host::screen().cells[0][0] = host::makeCell(' ', 0xC7);
        });
        RunResult r = m.runCfgtr(commandLine);
        ASSERT_TRUE(r.ok()) << r.failure;
        uint8_t want = commandLine[1] == 'v' ? 0x4F : 0x0F;
        EXPECT_EQ(r.finalScreen.attr(1, 1), want);
        EXPECT_EQ(r.finalScreen.attr(5, 3), want);
    }
}

TEST(CfgtrStartup, OtherCommandLinesStartTheInterview) {
    for (const char* commandLine : {"", "/VER X", "/ver /ver", "-h", "/help", "/Ver", "? ?"}) {
        SCOPED_TRACE(commandLine);
        CfgtrMachine m;
        RunResult r = m.runCfgtr(commandLine);
        EXPECT_TRUE(r.dry);  // waiting for the first answer
        EXPECT_EQ(r.lineOutput, "");
        EXPECT_EQ(r.finalScreen.row(10),
                  padded("Enter the full path/file specification of the files you will be using:"));
    }
}

TEST(CfgtrStartup, ANormalRunEndsInTheStartAttributeWithTheColourScreenShown) {
    CfgtrMachine m;
    emptyInterview(m.script);
    m.script.key(27);
    // After the end the attribute in force shows in what the console writes.
    m.config.alsoSetUp([] {
        host::screen().cells[0][0] = host::makeCell(' ', 0x30);
        setExitProc([] { writeZ("x"); });
    });
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.finalScreen.row(9).substr(0, 28), "Press ESC when you are done.");
    // What follows goes below the colour screen, not over its labels.
    EXPECT_EQ(r.finalScreen.row(10).substr(0, 33), "Menu Choices              <------");
    EXPECT_EQ(r.finalScreen.row(16).substr(0, 2), "x ");
    EXPECT_EQ(r.finalScreen.attr(1, 16), 0x30);
    EXPECT_TRUE(m.exists('C', "CONFIG.TR"));
}

// The built program itself, started from a shell in an empty directory.
TEST(CfgtrStartup, TheBuiltProgramAnswersItsRequests) {
    struct Case {
        const char* args;
        std::string out;
    };
    const std::string version = screens::joined("cfgtr-version", "\n"), usage = screens::joined("cfgtr-usage", "\n");
    // clang-format off
    const Case cases[] = {
        {"/ver", version}, {"/?", usage},
        // The Linux forms.
        {"--version", version}, {"-V", version}, {"--help", usage}, {"-h", usage},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Machine m;
        std::string dir = m.mount('C');
        std::string command = "cd '" + dir + "' && '" + buildDir() + "/cfgtr' '" + c.args + "' </dev/null";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        int status = pclose(p);
        EXPECT_EQ(out, c.out);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_FALSE(m.exists('C', "CONFIG.TR"));
    }
}

// ---- The check of the program file ---------------------------------------

std::vector<char> readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void writeAll(const std::string& path, const std::vector<char>& data) {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), std::streamsize(data.size()));
}

// Offset of the seal marker in the program file.
size_t markerAt(const std::vector<char>& data) {
    const std::string marker = "#TrvSeal-Cfg";
    auto it = std::search(data.begin(), data.end(), marker.begin(), marker.end());
    return size_t(it - data.begin());
}

const char damagedLine[] = "Warning: D:\\CFGTR is damaged (its check sum is wrong). Get a fresh copy; CFGTR stops.\r\n";

TEST(CfgtrStartup, ACopyWithOneByteChangedStops) {
    std::vector<char> good = readAll(buildDir() + "/cfgtr");
    ASSERT_GT(good.size(), 1000u);
    size_t marker = markerAt(good);
    ASSERT_LT(marker, good.size());
    struct Case {
        const char* where;
        size_t at;
    };
    const Case cases[] = {
        {"first byte", 0},
        {"middle", good.size() / 2},
        {"last byte", good.size() - 1},
        {"in the marker", marker + 3},
        {"in the sum", marker + 12 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        CfgtrMachine m;
        std::string d = m.mount('D');
        std::vector<char> bad = good;
        bad[c.at] = char(bad[c.at] ^ 0x01);
        writeAll(d + "/CFGTR", bad);
        m.config.setUp = [d] { host::setProgramFile(d + "/CFGTR"); };
        RunResult r = m.runCfgtr("/ver");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.lineOutput, damagedLine);
    }
}

TEST(CfgtrStartup, AnIntactCopyPassesInSilence) {
    CfgtrMachine m;
    std::string d = m.mount('D');
    writeAll(d + "/cfgtr.exe", readAll(buildDir() + "/cfgtr"));
    m.config.setUp = [d] { host::setProgramFile(d + "/cfgtr.exe"); };
    RunResult r = m.runCfgtr("/ver");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.lineOutput, versionLines);
}

TEST(CfgtrStartup, AProgramFileThatCannotBeCheckedGivesANoteAndGoesOn) {
    struct Case {
        const char* what;
        std::function<void(CfgtrMachine&)> prepare;
        const char* note;
    };
    const Case cases[] = {
        {"not on any drive",
         [](CfgtrMachine& m) {
             // Beside the drive directories, on none of them.
             std::string outside = m.hostDir('C') + "/../CFGTR";
             writeAll(outside, readAll(buildDir() + "/cfgtr"));
             m.config.setUp = [outside] { host::setProgramFile(outside); };
         },
         "Note: CFGTR cannot find its program file, so it is not checked for damage.\r\n"},
        {"open refused", [](CfgtrMachine& m) { m.config.alsoSetUp([] { host::failService("21:3D", 5); }); },
         "Note: P:\\CFGTR cannot be read (File access denied), so it is not checked for damage.\r\n"},
        {"read fails", [](CfgtrMachine& m) { m.config.alsoSetUp([] { host::failService("21:3F", 5, 3); }); },
         "Note: P:\\CFGTR cannot be read (File access denied), so it is not checked for damage.\r\n"},
        // A FIFO or a device never blocks the check: DOS has no such files.
        {"a FIFO in its place",
         [](CfgtrMachine& m) {
             std::string d = m.mount('D');
             mkfifo((d + "/CFGTR").c_str(), 0755);
             m.config.setUp = [d] { host::setProgramFile(d + "/CFGTR"); };
         },
         "Note: D:\\CFGTR cannot be read (File access denied), so it is not checked for damage.\r\n"},
        {"a socket in its place",
         [](CfgtrMachine& m) {
             std::string d = m.mount('D');
             int sock = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/CFGTR", d.c_str());
             bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
             close(sock);  // the socket's name stays
             m.config.setUp = [d] { host::setProgramFile(d + "/CFGTR"); };
         },
         "Note: D:\\CFGTR cannot be read (File access denied), so it is not checked for damage.\r\n"},
        {"never sealed",
         [](CfgtrMachine& m) {
             std::string d = m.mount('D');
             std::vector<char> data = readAll(buildDir() + "/cfgtr");
             size_t at = markerAt(data) + 12;
             for (int i = 0; i < 4; ++i) data[at + size_t(i)] = 0;
             writeAll(d + "/CFGTR", data);
             m.config.setUp = [d] { host::setProgramFile(d + "/CFGTR"); };
         },
         "Note: D:\\CFGTR carries no check sum, so it is not checked for damage.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        c.prepare(m);
        RunResult r = m.runCfgtr("/ver");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.lineOutput, std::string(c.note) + versionLines);
    }
}

}  // namespace
