// The table of DOS scenarios (see scenario.h): each runs on the DOS engine
// of this test program and, where it applies, on the test machine.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/dos/dosbox.h"
#include "tests/dos/scenario.h"

using dos_scenario::Both;
using dos_scenario::Scenario;
using Mouse = dosbox::Session::Mouse;

namespace {

const std::vector<std::pair<std::string, std::string>> threeFiles = {{"C.TXT", "x"}, {"A.TXT", "x"}, {"B.TXT", "x"}};

// Empty files N001.TXT to N<count>.TXT.
std::vector<std::pair<std::string, std::string>> numberedFiles(int count) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 1; i <= count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "N%03d.TXT", i);
        files.push_back({name, ""});
    }
    return files;
}

// The mouse scenarios' menu: choices yellow on blue (1Eh), the bar black on
// cyan (30h), a marked entry black on white (70h), under the bar light red
// on magenta (5Ch).
const char* mouseMenu = "/F*.TXT /CCHILD.EXE /A114 /A21 /A30 /A43 /A912 /A05";

// The name at page position p (1 to 120), without blanks.
std::string nameAt(const testing_machine::ScreenText& s, int p) {
    std::string n = s.row((p - 1) % 20 + 2).substr(size_t(13 * ((p - 1) / 20)), 12);
    return n.substr(0, n.find(' '));
}

// The page position of the bar (the one entry in a bar colour), 0 if none.
int barAt(const testing_machine::ScreenText& s) {
    for (int p = 1; p <= 120; ++p) {
        uint8_t a = s.attr(13 * ((p - 1) / 20) + 1, (p - 1) % 20 + 2);
        if (a == 0x30 || a == 0x5C) return p;  // the bar, the bar on a marked entry
    }
    return 0;
}

// The scenarios of the test machine's mouse suite, through FEED's INT 33h
// driver (see FEED.EXE): every screen the host's, the mouse cursor drawn
// where the host's driver shows it.
void addMouseScenarios(const std::function<void(Scenario)>& add) {
    {
        Scenario s;
        s.name = "MouseClicksOnEntries";
        s.line = mouseMenu;
        s.files = numberedFiles(45);
        s.input = [](Both& b) {
            b.key('a').snapshot();         // the list in name order, the cursor at the centre
            b.click(1, 20, 7).snapshot();  // left: entry 26 runs; the run's cleared screen
            b.key('x').snapshot();         // and the menu drawn again
            b.click(2, 1, 4).snapshot();   // right: the bar on entry 3, marked
            b.click(2, 1, 4).snapshot();   // and unmarked
            b.click(2, 13, 5).snapshot();  // the gap cell before a name is that name's: entry 24
            // Clicks that do nothing.
            const int misses[][3] = {{1, 5, 1},   {2, 40, 1},  {1, 5, 24}, {1, 5, 25}, {1, 13, 22}, {1, 52, 22},
                                     {1, 65, 23}, {1, 27, 12}, {1, 78, 5}, {3, 5, 5},  {4, 5, 5}};
            for (const auto& m : misses) b.click(uint16_t(m[0]), m[1], m[2]).snapshot();
            b.key(27);
        };
        s.screens = {{0, "keybar-mouse", 22}};
        s.childTails = {" C:\\N026.TXT "};
        s.hostShows = [](const testing_machine::RunResult& h) {
            const auto& shot = h.snapshots;
            ASSERT_EQ(shot.size(), 17u);
            EXPECT_EQ(nameAt(shot[2], 26), "N026.TXT");
            EXPECT_EQ(barAt(shot[2]), 26);
            EXPECT_EQ(barAt(shot[3]), 3);
            EXPECT_EQ(shot[3].attr(1, 4), 0x5C);
            EXPECT_EQ(shot[4].attr(1, 4), 0x30);
            EXPECT_EQ(barAt(shot[5]), 24);
            EXPECT_EQ(shot[5].attr(14, 5), 0x5C);
            for (size_t i = 6; i < shot.size(); ++i)
                for (int r = 1; r <= 25; ++r) {
                    SCOPED_TRACE("miss " + std::to_string(i - 5) + ", row " + std::to_string(r));
                    EXPECT_EQ(shot[i].row(r), shot[5].row(r));
                    EXPECT_EQ(shot[i].attrs(r), shot[5].attrs(r));
                }
        };
        add(s);
    }
    {
        Scenario s;
        s.name = "MouseKeyBarWords";
        s.line = mouseMenu;
        s.files = numberedFiles(250);
        s.input = [](Both& b) {
            b.click(1, 14, 23).snapshot();  // Desc. sort
            b.click(1, 38, 23).snapshot();  // Ascend sort
            b.click(1, 40, 23).snapshot();  // Page Up: round to the last page
            b.click(1, 64, 23).snapshot();  // Page Down: the first again
            b.click(1, 14, 22).snapshot();  // Mark All
            b.click(1, 12, 22).snapshot();  // Unmark All, the last cell of its word
            b.click(1, 43, 22).snapshot();  // Help
            b.click(1, 5, 5).snapshot();    // a click closes it and does nothing more
            b.click(1, 27, 22).snapshot();  // Mode Change: the keyboard's key bar
            // A button pressed while the mouse is off is never read, and is
            // gone when the mouse comes back (a reset lets the buttons go).
            b.mouseTo(5, 5).press(1).snapshot();
            b.key('c').snapshot();
            b.key(27);
        };
        s.screens = {{6, "help", 1}, {8, "keybar-keyboard", 22}, {9, "keybar-keyboard", 22}, {10, "keybar-mouse", 22}};
        s.hostShows = [](const testing_machine::RunResult& h) {
            const auto& shot = h.snapshots;
            ASSERT_EQ(shot.size(), 11u);
            const char* first[] = {"N250.TXT", "N001.TXT", "N241.TXT", "N001.TXT"};
            for (int i = 0; i < 4; ++i) EXPECT_EQ(nameAt(shot[size_t(i)], 1), first[i]) << i;
            EXPECT_EQ(shot[4].attr(14, 2), 0x70);  // marked
            EXPECT_EQ(shot[5].attr(14, 2), 0x1E);  // unmarked
            EXPECT_EQ(barAt(shot[7]), 1);
            EXPECT_EQ(barAt(shot[10]), 1);
        };
        add(s);
    }
    {
        Scenario s;  // no key is needed
        s.name = "MouseClickOnExit";
        s.line = mouseMenu;
        s.files = numberedFiles(3);
        s.input = [](Both& b) { b.click(1, 4, 23); };
        add(s);
    }
    {
        // Each hold counts from the status call that first sees the press;
        // each page takes a quarter of a second. Fixed cycles: the program's
        // own work takes the same emulated time on any host (on QEMU a fixed
        // instruction rate, see freedos.cpp).
        Scenario s;
        s.name = "MouseHeldOnPageDown";
        s.line = mouseMenu;
        s.files = numberedFiles(500);
        s.cycles = "fixed 20000";
        s.input = [](Both& b) {
            b.key('a');
            for (uint32_t ms : {100, 400, 650, 900}) b.mouseTo(55, 23).press(1).wait(ms).release().snapshot();
            b.key(27);
        };
        s.hostShows = [](const testing_machine::RunResult& h) {
            // Pages start at 1, 121, 241, 361 and 481: one, two, three and
            // four pages on, round from the last to the first.
            const char* first[] = {"N121.TXT", "N361.TXT", "N121.TXT", "N001.TXT"};
            ASSERT_EQ(h.snapshots.size(), 4u);
            for (int i = 0; i < 4; ++i) EXPECT_EQ(nameAt(h.snapshots[size_t(i)], 1), first[i]) << i;
        };
        add(s);
    }
    {
        // A driver that finds no mouse, and no driver at all (vector 33h 0):
        // the keyboard's key bar, no cursor; C finds no mouse to switch to,
        // the help screen closes with a key.
        Scenario s;
        s.line = mouseMenu;
        s.files = numberedFiles(45);
        s.input = [](Both& b) { b.snapshot().key('c').snapshot().key('h').snapshot().key('x').key(27); };
        s.screens = {{0, "keybar-keyboard", 22}, {1, "keybar-keyboard", 22}, {2, "help", 1}};
        s.hostShows = [](const testing_machine::RunResult& h) {
            for (int cell : h.probes) EXPECT_EQ(cell, 0);
        };
        s.name = "MouseNoneFound";
        s.mouse = Mouse::none;
        add(s);
        s.name = "MouseNoDriver";
        s.mouse = Mouse::noDriver;
        add(s);
    }
    {
        // The engine's own driver, where it has one: the same menu, its
        // cursor at the centre, shown and hidden as FEED's is.
        Scenario s;
        s.name = "MouseOfTheEngine";
        s.line = mouseMenu;
        s.files = numberedFiles(45);
        s.mouse = Mouse::engine;
        s.input = [](Both& b) { b.snapshot().key('h').snapshot().key('x').snapshot().key(27); };
        add(s);
    }
}

std::vector<Scenario> table() {
    std::vector<Scenario> t;
    auto add = [&t](Scenario s) { t.push_back(std::move(s)); };
    {
        Scenario s;  // even /ver takes the swap space first, and gives it back
        s.name = "TrxVersion";
        s.line = "/ver";
        s.screens = {{-1, "trx-version", 1, true}};
        s.absent = {"SWAP.$$$"};
        add(s);
        s.name = "TrxVersionWithoutEms";
        s.ems = false;
        add(s);
    }
    {
        Scenario s;
        s.name = "TrxUsage";
        s.line = "/?";
        s.screens = {{-1, "trx-usage", 1, true}};
        add(s);
    }
    {
        Scenario s;  // the sealed CFGTR.EXE passes its own file check
        s.name = "CfgtrVersion";
        s.program = "CFGTR.EXE";
        s.line = "/ver";
        s.screens = {{-1, "cfgtr-version", 1, true}};
        s.absent = {"CONFIG.TR"};
        add(s);
        s.name = "CfgtrUsage";
        s.line = "/?";
        s.screens = {{-1, "cfgtr-usage", 1, true}};
        add(s);
    }
    {
        Scenario s;  // the menu's key bar: the mouse's, the keyboard's
        s.name = "KeyBarOfTheMouse";
        s.line = "/FA.TXT /FB.TXT /CCHILD.EXE /TBars";
        s.files = {{"A.TXT", "x"}, {"B.TXT", "x"}};
        s.input = [](Both& b) { b.snapshot().key(27); };
        s.screens = {{0, "keybar-mouse", 22}};
        add(s);
        s.name = "KeyBarWithoutAMouse";
        s.mouse = Mouse::none;
        s.screens = {{0, "keybar-keyboard", 22}};
        add(s);
        s.name = "KeyBarAfterC";
        s.mouse = Mouse::scripted;
        s.input = [](Both& b) { b.key('c').snapshot().key(27); };
        add(s);
    }
    {
        Scenario s;
        s.name = "HelpScreen";
        s.line = "/FA.TXT /CCHILD.EXE";
        s.files = {{"A.TXT", "x"}};
        s.input = [](Both& b) { b.key('h').snapshot().key(27).snapshot().key(27); };
        s.screens = {{0, "help", 1}, {1, "keybar-mouse", 22}};
        add(s);
    }
    {
        Scenario s;  // Enter runs the child for the marked files in list order
        s.name = "ChildrenOfTheMarkedFiles";
        s.line = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y";
        s.files = threeFiles;
        s.input = [](Both& b) {
            b.ext(testing_machine::Down).ext(testing_machine::Down).key(' ');
            b.ext(testing_machine::Up).ext(testing_machine::Up).key(' ').snapshot();
            b.key(13).pause().pause().snapshot().key(27);
        };
        s.host = false;  // the host's children are its own programs
        s.childTails = {" -x C:\\C.TXT /y ", " -x C:\\B.TXT /y "};
        s.absent = {"SWAP.$$$"};
        add(s);
        // The same from XMS, with the swap routine in upper memory, and with
        // EMS, XMS and upper memory together (on FreeDOS: HimemX alone,
        // Jemm386 NOEMS, Jemm386 with EMS).
        s.ems = false;
        s.xms = true;
        s.name = "ChildrenOfTheMarkedFilesFromXms";
        add(s);
        s.umb = true;
        s.name = "ChildrenOfTheMarkedFilesWithUpperMemory";
        add(s);
        s.ems = true;
        s.name = "ChildrenOfTheMarkedFilesWithAllMemory";
        add(s);
    }
    {
        Scenario s;  // a child that stays resident: TRX ends at once
        s.name = "AResidentChildEndsTrx";
        s.line = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y /2/TSR";
        s.files = threeFiles;
        s.ems = false;
        s.input = [](Both& b) { b.key(13).key(27); };
        s.host = false;
        s.exitCode = 255;
        s.screens = {{-1, "trx-memory-ends", 1, false, 2}};
        s.childTails = {" -x C:\\C.TXT /y /TSR "};
        s.absent = {"SWAP.$$$", "SWAP1.$$$"};
        add(s);
    }
    {
        Scenario s;  // a command that cannot start: its line and key for each file
        s.name = "ACommandThatCannotStart";
        s.line = "/FA.TXT /FB.TXT /CC:\\NOSUCH.EXE /TRuns";
        s.files = {{"A.TXT", "a"}, {"B.TXT", "b"}};
        s.input = [](Both& b) { b.key('M').key(13).snapshot().key('x').snapshot().key('x').snapshot().key(27); };
        s.screens = {{0, "trx-cannot-run", 1, true}, {1, "trx-cannot-run", 1, true}};
        s.absent = {"SWAP.$$$"};
        add(s);
    }
    addMouseScenarios(add);
    return t;
}

class DosScenario : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        dosbox::scenario = "DosScenario." + GetParam().name;
        std::string why = dosbox::unavailable();
        if (!why.empty()) GTEST_SKIP() << "DOS engine unavailable: " << dosbox::engineName() << ": " << why;
    }
};

}  // namespace

TEST_P(DosScenario, RunsAsWritten) { dos_scenario::run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, DosScenario, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });
