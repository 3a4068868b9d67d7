// What CFGTR writes, read back by TRX: the same settings, and a menu in the chosen colours.
#include <gtest/gtest.h>

#include "settings/reading.h"
#include "settings/settings.h"
#include "tests/support/cfgtr_machine.h"

using namespace cfgtr_test;

namespace {

std::string str(const Text255& t) { return std::string(t.ch, t.len); }

// Colour keys for the five parts from white on black, and what they give:
// choices 14 on 1, bar 2 on 3, title 11 on 5, selected 12 on 6, selected
// under the bar 10 on 2.
void chooseColours(Script& s) {
    s.ext(Left).ext(PgDn).ext(Down);
    s.ext(Right).ext(Right).ext(Right).ext(PgDn).ext(PgDn).ext(PgDn).ext(Down);
    for (int i = 0; i < 4; ++i) s.ext(Left);
    s.ext(PgUp).ext(PgUp).ext(PgUp).ext(Down);
    s.ext(Left).ext(Left).ext(Left).ext(PgUp).ext(PgUp).ext(Down);
    for (int i = 0; i < 5; ++i) s.ext(Left);
    s.ext(PgDn).ext(PgDn);
    s.key(27);
}

TEST(CfgtrRoundTrip, TheSettingsReaderGetsBackEveryAnswerAndColour) {
    CfgtrMachine m;
    m.writeFile('C', "A.TXT", "");
    m.writeFile('C', "RUN.EXE", "");
    Script& s = m.script;
    s.line("C:\\*.TXT").line("N");
    s.line("Round Trip").line("Y").line("N").line("C:\\RUN.EXE");
    s.line("-x").line("y").line("-y").line("n");
    s.line("/R").line("n");
    s.line("y").line("d").line("C:\\RUN.EXE").line("a_b").line("$3C");
    chooseColours(s);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.exitCode, 0);

    // TRX's start: the defaults, then the file.
    directMachine({{'C', m.hostDir('C')}}, 'C', {});
    setDefaults();
    Text255 name;
    name.assign("CONFIG.TR");
    readConfigFile(name, 0x07);

    EXPECT_EQ(settings.fileSpecCount, 1);
    EXPECT_EQ(str(settings.fileSpecs[1]), "C:\\*.TXT");
    EXPECT_EQ(str(settings.title), "Round Trip");
    EXPECT_TRUE(settings.pauseAfterRun);
    EXPECT_FALSE(settings.includePath);
    EXPECT_EQ(str(settings.command), "C:\\RUN.EXE");
    EXPECT_EQ(str(settings.paramsBefore), "-x -y ");
    EXPECT_EQ(str(settings.paramsAfter), "/R ");
    EXPECT_EQ(str(settings.saverCommand), "C:\\RUN.EXE");
    EXPECT_EQ(str(settings.saverParams), "a_b");
    EXPECT_EQ(settings.saverSeconds, 60);
    const int colours[10] = {settings.choiceFore,     settings.choiceBack,   settings.barFore,
                             settings.barBack,        settings.titleFore,    settings.titleBack,
                             settings.selectedFore,   settings.selectedBack, settings.selectedBarFore,
                             settings.selectedBarBack};
    const int chosen[10] = {14, 1, 2, 3, 11, 5, 12, 6, 10, 2};
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(colours[i], chosen[i]);
    }
    EXPECT_EQ(settings.keyBarFore, 15);
}

// TRX started without parameters in the same directory reads the file and
// draws its menu in the chosen colours; the key bar keeps its white.
TEST(CfgtrRoundTrip, TheMenuShowsTheChosenColours) {
    CfgtrMachine m;
    for (const char* f : {"A.TXT", "B.TXT", "C.TXT", "RUN.EXE"}) m.writeFile('C', f, "");
    Script& s = m.script;
    s.line("C:\\*.TXT").line("N");
    s.line("Round Trip").line("").line("").line("C:\\RUN.EXE");
    s.line("").line("N").line("").line("N").line("N");
    chooseColours(s);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.exitCode, 0);

    // Sorted A, B, C; A marked, then the bar on B.
    m.script = Script();
    m.script.key('a').key(' ').ext(Down).snapshot().key(27);
    r = m.runTrx("");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& t = r.snapshots[0];
    const char cleared = 14 + 16 * 1;
    EXPECT_EQ(t.row(1).substr(34, 10), "Round Trip");
    EXPECT_EQ(t.attrs(1), std::string(34, cleared) + std::string(10, char(11 + 16 * 5)) + std::string(36, cleared));
    struct Entry {
        int row;
        const char* name;
        uint8_t attr;
    };
    const Entry entries[] = {
        {2, "A.TXT", 12 + 16 * 6},  // marked
        {3, "B.TXT", 2 + 16 * 3},   // under the bar
        {4, "C.TXT", 14 + 16 * 1},  // a plain choice
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(t.row(e.row).substr(0, 6), std::string(e.name) + " ");
        EXPECT_EQ(t.attrs(e.row).substr(0, 6), std::string(5, char(e.attr)) + cleared);
    }
    for (int row = 22; row <= 24; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(t.attr(1, row), 15 + 16 * 1);
    }
}

// The fifth part: a marked entry under the bar.
TEST(CfgtrRoundTrip, AMarkedEntryUnderTheBarHasTheFifthColours) {
    CfgtrMachine m;
    for (const char* f : {"A.TXT", "RUN.EXE"}) m.writeFile('C', f, "");
    Script& s = m.script;
    s.line("C:\\*.TXT").line("N").line("").line("").line("").line("C:\\RUN.EXE");
    s.line("").line("N").line("").line("N").line("N");
    chooseColours(s);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    m.script = Script();
    m.script.key(' ').snapshot().key(27);
    r = m.runTrx("");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0].row(2).substr(0, 5), "A.TXT");
    EXPECT_EQ(r.snapshots[0].attrs(2).substr(0, 5), std::string(5, char(10 + 16 * 2)));
}

TEST(CfgtrRoundTrip, NoScreenSaverReadsBackAsStop) {
    CfgtrMachine m;
    emptyInterview(m.script);
    m.script.key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    directMachine({{'C', m.hostDir('C')}}, 'C', {});
    setDefaults();
    Text255 name;
    name.assign("CONFIG.TR");
    readConfigFile(name, 0x07);
    EXPECT_EQ(str(settings.saverCommand), "STOP");
    EXPECT_EQ(settings.saverSeconds, 30);
    EXPECT_EQ(settings.fileSpecCount, 0);
    EXPECT_EQ(str(settings.title), "");
    EXPECT_EQ(str(settings.command), "");
    EXPECT_EQ(settings.barFore, 15);
    EXPECT_EQ(settings.barBack, 0);
    EXPECT_EQ(settings.keyBarFore, 15);
}

}  // namespace
