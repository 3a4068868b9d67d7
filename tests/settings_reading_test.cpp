// Reading the settings: the configuration file's lines, the command line with
// its /@ rule, and the order of the two.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host/machine.h"
#include "settings/reading.h"
#include "settings/settings.h"
#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

std::string str(const Text255& t) { return std::string(t.ch, t.len); }

Text255 text(const std::string& s) {
    Text255 t;
    t.assign(s.data(), int(s.size()));
    return t;
}

class SettingsReading : public ::testing::Test {
protected:
    // A fresh machine with C: on an empty temporary directory, current
    // directory dosDir, and the settings as start-up leaves them.
    void start(const std::string& dosDir = "\\") {
        directMachine({{'C', dir_}}, 'C', {{'C', dosDir}});
        setDefaults();
    }
    void SetUp() override {
        dir_ = m_.mount('C');
        start();
    }
    void write(const std::string& name, const std::string& content) { m_.writeFile('C', name, content); }
    void readFile(const std::string& name) { readConfigFile(text(name), 0x07); }
    void readTail(const std::string& tail) {
        host::setCommandTail(tail);
        readCommandLine(0x07);
    }

    Machine m_;
    std::string dir_;
};

TEST_F(SettingsReading, LinesEndAtCarriageReturnAndCtrlZEndsTheText) {
    struct Case {
        const char* what;
        std::string content;
        std::string command, title;
    };
    const std::string longValue(300, 'v');
    const Case cases[] = {
        {"CR LF lines", "/CA\r\n/TB\r\n", "A", "B"},
        {"CR alone", "/CA\r/TB\r", "A", "B"},
        {"no final CR", "/CA\r\n/TB", "A", "B"},
        {"zero length", "", "", ""},
        {"only CR LF", "\r\n", "", ""},
        {"empty and one-character lines", "\r\n/CA\r\n\r\nT\r\n/\r\n", "A", ""},
        {"a lone LF ends the line too", "/CA\n/TB\r\n", "A", "B"},
        {"LF after CR LF is an empty line", "/CA\r\n\n/TB\r\n", "A", "B"},
        {"LF CR is two line ends", "/CA\n\r/TB", "A", "B"},
        {"LF at byte 128", "/C" + std::string(125, 'x') + "\n/TB\n", std::string(125, 'x'), "B"},
        {"Ctrl-Z between lines", "/CA\r\n\x1A/TB\r\n", "A", ""},
        {"Ctrl-Z inside a line", "/CA\x1A/TB", "A", ""},
        {"Ctrl-Z first", "\x1A/CA\r\n", "", ""},
        {"300-character line", "/C" + longValue + "\r\n/TB\r\n", std::string(253, 'v'), "B"},
        {"255-character line", "/C" + std::string(253, 'w') + "\r\n/TB", std::string(253, 'w'), "B"},
        {"256-character line", "/C" + std::string(254, 'w') + "\r/TB", std::string(253, 'w'), "B"},
        {"remarks", ";This configuration file written by Config Tarvello 1.0 Sep 1992\r\n;CX\r\n/CA\r\n", "A", ""},
        {"blanks stay in file values", "/Cmy prog.exe\r\n/Ta_b c\r\n", "my prog.exe", "a b c"},
        {"a /@ line changes nothing", "/@OTHER\r\n/CA\r\n", "A", ""},
        {"later lines replace earlier ones", "/CA\r\n/TB\r\n/CC\r\n/TD\r\n", "C", "D"},
        // The line end falls across the reader's buffer boundaries.
        {"CR at byte 128, LF at byte 129", "/C" + std::string(125, 'x') + "\r\n/TB\r\n", std::string(125, 'x'), "B"},
        {"CR at byte 129", "/C" + std::string(126, 'x') + "\r\n/TB\r\n", std::string(126, 'x'), "B"},
        {"Ctrl-Z at byte 129", "/C" + std::string(124, 'x') + "\r\n\x1A/TB\r\n", std::string(124, 'x'), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        write("CONFIG.TR", c.content);
        readFile("CONFIG.TR");
        EXPECT_EQ(str(settings.command), c.command);
        EXPECT_EQ(str(settings.title), c.title);
    }
}

// A file edited on Linux has LF line ends and was read as one line: its
// command became garbage without a message.
TEST_F(SettingsReading, LfCrAndCrLfLineEndsGiveTheSameSettings) {
    // clang-format off
    const std::vector<std::string> lines = {
        ";This configuration file written by Config Tarvello 1.0 Sep 1992",
        "/F*.TXT", "/FC:\\DOCS\\*.DOC", "/TMy_Menu", "/PN", "/IN", "/CC:\\USR\\BIN\\LESS", "/1-a", "/1-b",
        "/2/R", "/!Cmy_saver", "/!Pa_b", "/S45", "/A114", "/A21", "", "/A0" + std::string(1, '7')};
    // clang-format on
    struct Case {
        const char* what;
        std::string end;
        bool finalEnd;
    };
    const Case cases[] = {{"CR LF", "\r\n", true},
                          {"LF", "\n", true},
                          {"CR", "\r", true},
                          {"LF, no end after the last line", "\n", false},
                          {"CR LF with Ctrl-Z", "\r\n", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string content;
        for (size_t i = 0; i < lines.size(); ++i)
            content += lines[i] + (i + 1 < lines.size() || c.finalEnd ? c.end : "");
        if (std::string(c.what).find("Ctrl-Z") != std::string::npos) content += "\x1A/CX\r\n";
        start();
        write("CONFIG.TR", content);
        readFile("CONFIG.TR");
        const MenuSettings& s = settings;
        ASSERT_EQ(s.fileSpecCount, 2);
        EXPECT_EQ(str(s.fileSpecs[1]), "*.TXT");
        EXPECT_EQ(str(s.fileSpecs[2]), "C:\\DOCS\\*.DOC");
        EXPECT_EQ(str(s.title), "My Menu");
        EXPECT_FALSE(s.pauseAfterRun);
        EXPECT_FALSE(s.includePath);
        EXPECT_EQ(str(s.command), "C:\\USR\\BIN\\LESS");
        EXPECT_EQ(str(s.paramsBefore), "-a -b ");
        EXPECT_EQ(str(s.paramsAfter), "/R ");
        EXPECT_EQ(str(s.saverCommand), "my_saver");
        EXPECT_EQ(str(s.saverParams), "a_b");
        EXPECT_EQ(s.saverSeconds, 45);
        EXPECT_EQ(s.choiceFore, 14);
        EXPECT_EQ(s.choiceBack, 1);
        EXPECT_EQ(s.selectedBarBack, 7);
    }
}

TEST_F(SettingsReading, FileSwitchesAccumulateAndKeepUnderscores) {
    std::string content;
    for (int i = 1; i <= 11; ++i) content += "/F" + std::to_string(i) + ".GIF\r\n";
    content += "/1X\r\n/1Y\r\n/2/R\r\n/!Cmy_saver\r\n/!Pa_b\r\n/S60\r\n/IN\r\n/P\r\n";
    write("CONFIG.TR", content);
    readFile("CONFIG.TR");
    ASSERT_EQ(settings.fileSpecCount, 10);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(str(settings.fileSpecs[i]), std::to_string(i) + ".GIF");
    EXPECT_EQ(str(settings.paramsBefore), "X Y ");
    EXPECT_EQ(str(settings.paramsAfter), "/R ");
    EXPECT_EQ(str(settings.saverCommand), "my_saver");
    EXPECT_EQ(str(settings.saverParams), "a_b");
    EXPECT_EQ(settings.saverSeconds, 60);
    EXPECT_FALSE(settings.includePath);
    EXPECT_TRUE(settings.pauseAfterRun);
}

TEST_F(SettingsReading, TheConfiguratorsColourLinesReadBack) {
    write("CONFIG.TR", ";This configuration file written by Config Tarvello 1.0 Sep 1992\r\n"
                       "/A114\r\n/A21\r\n/A315\r\n/A44\r\n/A514\r\n/A65\r\n/A70\r\n/A83\r\n/A911\r\n/A02\r\n");
    readFile("CONFIG.TR");
    const MenuSettings& s = settings;
    std::vector<int> got = {s.choiceFore,      s.choiceBack,      s.barFore,      s.barBack,
                            s.titleFore,       s.titleBack,       s.selectedFore, s.selectedBack,
                            s.selectedBarFore, s.selectedBarBack, s.keyBarFore};
    EXPECT_EQ(got, (std::vector<int>{14, 1, 15, 4, 14, 5, 0, 3, 11, 2, 15}));
    EXPECT_EQ(str(settings.title), "");
}

TEST_F(SettingsReading, AMissingFileIsReportedAsFileNotFound) {
    host::pushKey('x');
    int code = -1;
    try {
        readFile("NOFILE.TR");
    } catch (int c) {
        code = c;
    }
    EXPECT_EQ(code, 2);
    ScreenText s{host::screen()};
    EXPECT_EQ(s.row(1), std::string("File not found [Press any key to continue]").append(38, ' '));
}

TEST_F(SettingsReading, TheCommandLineComesAfterTheFile) {
    write("CONFIG.TR", "/CFILE.EXE\r\n/FA.*\r\n/1fa\r\n/TFile\r\n");
    readTail("/CLINE.EXE /FB.* /1la");
    EXPECT_EQ(str(settings.command), "LINE.EXE");
    EXPECT_EQ(settings.fileSpecCount, 2);
    EXPECT_EQ(str(settings.fileSpecs[1]), "A.*");
    EXPECT_EQ(str(settings.fileSpecs[2]), "B.*");
    EXPECT_EQ(str(settings.paramsBefore), "fa la ");
    EXPECT_EQ(str(settings.title), "File");
}

TEST_F(SettingsReading, ParametersAreTheWordsOfTheTail) {
    struct Case {
        const char* what;
        std::string tail;
        std::string command, title, before;
    };
    const Case cases[] = {
        {"blanks", "  /CA   /TB  ", "A", "B", ""},
        {"tabs and control characters", "/CA\t/TB\x01/1C\x1F/1D", "A", "B", "C D "},
        {"characters above 127 are not separators", "/C\xE9t\xE9", "\xE9t\xE9", "", ""},
        {"underscores for blanks in the title", "/TGIF_Pictures /CX", "X", "GIF Pictures", ""},
        {"empty tail", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        readTail(c.tail);
        EXPECT_EQ(str(settings.command), c.command);
        EXPECT_EQ(str(settings.title), c.title);
        EXPECT_EQ(str(settings.paramsBefore), c.before);
    }
}

TEST_F(SettingsReading, TheAtParameterNamesTheConfigurationFile) {
    struct Case {
        const char* what;
        std::string tail;
        std::string command;  // which file was read, or "" for none
    };
    const Case cases[] = {
        {"no /@: CONFIG.TR", "/TX", "config"},
        {"default extension", "/@GIFS", "gifs.tr"},
        {"with extension", "/@GIFS.CFG", "gifs.cfg"},
        {"a dot anywhere keeps the name", "/@..\\MENUS\\GIFS", "menus-gifs"},
        {"other lead character", "-@GIFS", "gifs.tr"},
        {"lower case", "/@gifs", "gifs.tr"},
        {"alone looks for .TR", "/@", ""},
        {"missing file: neither it nor CONFIG.TR", "/@MISSING", ""},
        {"the last one decides", "/@GIFS.CFG /@GIFS", "gifs.tr"},
        {"the command line still wins", "/@GIFS /Cline", "line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start("\\WORK");
        write("WORK/CONFIG.TR", "/Cconfig\r\n");
        write("WORK/GIFS.TR", "/Cgifs.tr\r\n");
        write("WORK/GIFS.CFG", "/Cgifs.cfg\r\n");
        write("MENUS/GIFS", "/Cmenus-gifs\r\n");
        write("MENUS/GIFS.TR", "/Cmenus-gifs.tr\r\n");
        readTail(c.tail);
        EXPECT_EQ(str(settings.command), c.command);
    }
}

TEST_F(SettingsReading, ReadingEmptiesTheCommandAndParametersFirst) {
    settings.command.assign("OLD");
    settings.paramsBefore.assign("old ");
    settings.paramsAfter.assign("old ");
    write("CONFIG.TR", "");
    readTail("/TX");
    EXPECT_EQ(str(settings.command), "");
    EXPECT_EQ(str(settings.paramsBefore), "");
    EXPECT_EQ(str(settings.paramsAfter), "");
}

TEST_F(SettingsReading, OnlyTheFirst35ParametersAreRead) {
    write("LATE.TR", "/Clate\r\n");
    write("CONFIG.TR", "/Cconfig\r\n");
    // Parameters 1 to 34 are one character long and change nothing; 35 sets
    // the title; 36 to 40 would name another file and set the title again.
    std::string tail;
    for (int i = 1; i <= 34; ++i) tail += "x ";
    tail += "/T35 /@LATE /T36 /T37 /T38 /T39";
    ASSERT_LE(tail.size(), 126u);
    readTail(tail);
    EXPECT_EQ(str(settings.title), "35");
    EXPECT_EQ(str(settings.command), "config");
}

}  // namespace
