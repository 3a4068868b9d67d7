// The usage and version screens and the report of fatal errors, as the user
// sees them on the test machine: the lines, the screen cells and the exit code.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host/machine.h"
#include "settings/errors.h"
#include "tests/machine/test_machine.h"
#include "tests/support/settings_expected.h"

using namespace testing_machine;
using namespace settings_expected;

namespace {
std::string blanks(int n) { return std::string(size_t(n), ' '); }
}  // namespace

namespace {

std::string joined(const std::vector<std::string>& lines, const char* end) {
    std::string s;
    for (const auto& l : lines) s += l + end;
    return s;
}

// The usage screen's rows on an empty screen: line 15 runs over into a second row.
std::vector<std::string> usageRows() {
    std::vector<std::string> rows;
    for (const auto& l : usageLines) {
        if (l.size() > 80) {
            rows.push_back(l.substr(0, 80));
            rows.push_back(padded(l.substr(80)));
        } else {
            rows.push_back(padded(l));
        }
    }
    return rows;
}

TEST(SettingsScreens, UsageScreenForEachHelpRequest) {
    ASSERT_EQ(usageLines[14].size(), 86u);
    struct Case {
        const char* what;
        std::string commandLine;
        bool configFile;
    };
    const Case cases[] = {
        {"no parameters, no CONFIG.TR", "", false},
        {"/?", "/?", true},
        {"?", "?", true},
        {"/", "/", false},
        {"/h", "/h", true},
        {"/H", "/H", false},
        {"blanks around the word", "   /?  ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        if (c.configFile) m.writeFile('C', "CONFIG.TR", "/CX.EXE\r\n");
        RunResult r = m.runTrx(c.commandLine);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.lineOutput, joined(usageLines, "\r\n"));
        std::vector<std::string> rows = usageRows();
        ASSERT_EQ(rows.size(), 24u);
        for (int i = 1; i <= 25; ++i) {
            EXPECT_EQ(r.finalScreen.row(i), i <= 24 ? rows[size_t(i - 1)] : blanks(80)) << "row " << i;
            EXPECT_EQ(r.finalScreen.attrs(i), std::string(80, '\x07')) << "row " << i;
        }
        EXPECT_EQ(r.finalScreen.screen.cursorRow, 25);
        EXPECT_EQ(r.finalScreen.screen.cursorColumn, 1);
    }
}

// Puts a prompt on row 1 in yellow on blue and the cursor below it on a cell
// of white on red, whose attribute the console takes at start-up.
void promptAbove() {
    host::Screen& s = host::screen();
    const std::string prompt = "C:\\>TRX";
    for (size_t i = 0; i < prompt.size(); ++i) s.cells[0][i] = host::makeCell(uint8_t(prompt[i]), 0x1E);
    s.cells[1][0] = host::makeCell(' ', 0x4F);
    s.cursorColumn = 1;
    s.cursorRow = 2;
}

TEST(SettingsScreens, VersionScreenAtTheCursorWithoutClearing) {
    for (const char* word : {"/ver", "/VER", " /ver "}) {
        SCOPED_TRACE(word);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        // The configuration file is not looked at: a directory in its place is no matter.
        m.writeFile('C', "CONFIG.TR/X", "");
        m.config.setUp = promptAbove;
        RunResult r = m.runTrx(word);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.lineOutput, joined(versionLines, "\r\n"));
        EXPECT_EQ(r.finalScreen.row(1), padded("C:\\>TRX"));
        EXPECT_EQ(r.finalScreen.attr(1, 1), 0x1E);
        for (int i = 0; i < 4; ++i) {
            const std::string& line = versionLines[size_t(i)];
            EXPECT_EQ(r.finalScreen.row(i + 2), padded(line));
            EXPECT_EQ(r.finalScreen.attrs(i + 2).substr(0, line.size()), std::string(line.size(), '\x4F'));
        }
        EXPECT_EQ(r.finalScreen.screen.cursorRow, 6);
    }
}

TEST(SettingsScreens, OnlyTheExactWholeWordIsARequest) {
    // Everything else is read as switches; with no command that ends in 901.
    for (const char* commandLine : {"/HELP", "-?", "/Ver", "/ver /TX", "/h /TX", "-ver", "/?x"}) {
        SCOPED_TRACE(commandLine);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        m.script.key('x');
        RunResult r = m.runTrx(commandLine);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 133);
        EXPECT_EQ(r.lineOutput, "Command Not specified [Press any key to continue]\r\n");
    }
}

TEST(SettingsErrors, TextOfEveryNumber) {
    // tests/screens/error-texts.txt: the number, one blank, the text. The
    // numbers without a text of their own show the prefix of their range
    // and the number right-aligned in three characters.
    std::vector<std::string> lines = screens::lines("error-texts");
    ASSERT_GT(lines.size(), 1u) << lines[0];
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos);
        ErrorText t;
        errorText(int16_t(std::stoi(line.substr(0, blank))), t);
        EXPECT_EQ(std::string(t.ch, t.len), line.substr(blank + 1));
    }
}

TEST(SettingsErrors, ReportsOfTheMainFlow) {
    struct Case {
        const char* what;
        std::string commandLine;
        std::function<void(Machine&)> files;
        std::string line;
        int exitCode;
    };
    const Case cases[] = {
        {"no command", "/FX", [](Machine&) {}, "Command Not specified", 133},
        {"CONFIG.TR without /C", "", [](Machine& m) { m.writeFile('C', "CONFIG.TR", "/TTitle\r\n"); },
         "Command Not specified", 133},
        {"nothing matches", "/CX.EXE /FNOSUCH.*", [](Machine&) {}, "No files found", 18},
        {"CONFIG.TR is a directory", "", [](Machine& m) { m.writeFile('C', "CONFIG.TR/A.TXT", ""); },
         "File access denied", 5},
        {"a /@ file that is a directory", "/@MENUS /CX.EXE", [](Machine& m) { m.writeFile('C', "MENUS.TR/A.TXT", ""); },
         "File access denied", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        c.files(m);
        m.config.setUp = promptAbove;
        m.script.ext(Down);  // an extended key: only its first part is read
        RunResult r = m.runTrx(c.commandLine);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.exitCode);
        std::string report = c.line + " [Press any key to continue]";
        EXPECT_EQ(r.lineOutput, report + "\r\n");
        EXPECT_EQ(r.finalScreen.row(1), padded("C:\\>TRX"));
        EXPECT_EQ(r.finalScreen.row(2), padded(report));
        EXPECT_EQ(r.finalScreen.attrs(2).substr(0, report.size()), std::string(report.size(), '\x4F'));
        EXPECT_EQ(r.finalScreen.screen.cursorRow, 3);
    }
}

TEST(SettingsErrors, ReportInTheStartUpColoursWhateverTheMenuColours) {
    Machine m;
    m.mount('C');
    m.setCurrent('C');
    m.config.setUp = promptAbove;
    m.script.key(13);
    RunResult r = m.runTrx("/A112 /A25 /A30 /A47 /FX");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 133);
    EXPECT_EQ(r.finalScreen.attr(1, 2), 0x4F);
}

TEST(SettingsErrors, ReportDirectlyWithItsAttributeRule) {
    struct Case {
        int16_t number, attr;
        int exitCode;  // -1: returns without any effect
        std::string line;
        uint8_t shownAttr;
    };
    const Case cases[] = {
        {0, 0x1E, -1, "", 0x07},
        {-3, 0x1E, -1, "", 0x07},
        {2, 0x1E, 2, "File not found", 0x1E},
        {7, -1, 7, "DOS error #  7", 0x07},
        {901, 0x14F, 133, "Command Not specified", 0x4F},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        directMachine({}, 'C', {});
        host::pushKey('x');
        int code = -1;
        try {
            reportError(c.number, c.attr);
        } catch (int e) {
            code = e;
        }
        EXPECT_EQ(code, c.exitCode);
        ScreenText s{host::screen()};
        std::string row = c.line.empty() ? "" : c.line + " [Press any key to continue]";
        EXPECT_EQ(s.row(1), padded(row));
        EXPECT_EQ(s.attr(1, 1), c.shownAttr);
        EXPECT_EQ(host::keysWaiting(), c.exitCode < 0 ? 1 : 0);
    }
}

TEST(SettingsErrors, AFailedReadOrCloseStopsWithTheErrorNumber) {
    struct Case {
        const char* what;
        const char* service;
        int error, skip;
        std::string line;
    };
    const Case cases[] = {
        {"first read", "21:3F", 5, 0, "Runtime error 5 while reading CONFIG.TR: File access denied"},
        {"a later read", "21:3F", 6, 2, "Runtime error 6 while reading CONFIG.TR: Invalid file handle"},
        {"close", "21:3E", 6, 0, "Runtime error 6 while closing CONFIG.TR: Invalid file handle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.mount('C');
        m.setCurrent('C');
        // Long enough for several reads of the file.
        std::string content;
        for (int i = 0; i < 40; ++i) content += "/1param" + std::to_string(i) + "\r\n";
        m.writeFile('C', "CONFIG.TR", content + "/CX.EXE\r\n");
        m.writeFile('C', "A.TXT", "");
        std::string service = c.service;
        int error = c.error, skip = c.skip;
        m.config.setUp = [=] { host::failService(service, error, skip, 1); };
        RunResult r = m.runTrx("");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.error);
        EXPECT_EQ(r.lineOutput, c.line + "\r\n");
    }
}

}  // namespace
