// The table of DOS scenarios (see scenario.h): each runs on the DOS engine
// of this test program and, where it applies, on the test machine.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/dos/engine.h"
#include "tests/dos/freedos.h"
#include "tests/dos/scenario.h"
#include "tests/support/cfgtr_machine.h"
#include "tests/support/child_log.h"
#include "tests/support/dos_screens.h"
#include "tests/support/menu_screen.h"
#include "tests/support/screens.h"

using dos_scenario::anyExitCode;
using dos_scenario::Both;
using dos_scenario::Scenario;
using Mouse = dos_engine::Session::Mouse;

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

using menu_screen::nameAt;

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

// The rows below run keys of their own on DOS (the host's runs, where there
// are any, are written out in dosShows) or check what only DOS shows.

using dos_engine::Outcome;
using dos_engine::Session;
using testing_machine::padded;
using Lines = std::vector<std::string>;

Lines childLines(const Session& s) { return child_log::dosLines(s.readFile("CHILD.LOG")); }
using child_log::dosTail;

using child_log::dosField;
using dos_scenario::anySwapFile;
using dos_scenario::sawSwapFile;

// Attribute of the first character of text on the screen, 0 when missing.
int attrOf(const dos_engine::Screen& screen, const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
        size_t c = screen.row(r).find(text);
        if (c != std::string::npos) return screen.attr(int(c) + 1, r);
    }
    return 0;
}

// The screen cleared in attribute 07h, as Escape leaves it.
void expectCleared(const dos_engine::Screen& screen) {
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(screen.row(row), std::string(80, ' '));
        EXPECT_EQ(screen.attrs(row), std::string(80, '\x07'));
    }
}

// Both checks, one after the other.
std::function<void(Session&, const Outcome&)> also(std::function<void(Session&, const Outcome&)> first,
                                                   std::function<void(Session&, const Outcome&)> then) {
    return [first, then](Session& s, const Outcome& r) {
        if (first) first(s, r);
        if (then) then(s, r);
    };
}

const char* threeFilesLine = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y";
const std::vector<dos_engine::Engine> dosBoxes = {dos_engine::Engine::dosbox, dos_engine::Engine::dosboxX};
const std::vector<dos_engine::Engine> freeDosAlone = {dos_engine::Engine::freedos};
const std::vector<dos_engine::Engine> dosBoxXAlone = {dos_engine::Engine::dosboxX};

// The menu with children: C.TXT and B.TXT marked, Enter runs CHILD.EXE for
// each in list order, and the menu comes back as it was, marks and bar
// included (the children overwrote the memory TRX gave away).
Scenario childrenOfTheMarkedFiles() {
    Scenario s;
    s.name = "ChildrenOfTheMarkedFiles";
    s.line = threeFilesLine;
    s.files = threeFiles;
    s.input = [](Both& b) {
        b.ext(testing_machine::Down).ext(testing_machine::Down).key(' ');
        b.ext(testing_machine::Up).ext(testing_machine::Up).key(' ').snapshot();
        b.key(13).pause().pause().snapshot().key(27);
    };
    s.host = false;  // the host's children are its own programs
    s.childTails = {" -x C:\\C.TXT /y ", " -x C:\\B.TXT /y "};
    s.absent = {"SWAP.$$$"};
    s.dosShows = [](Session&, const Outcome& r) {
        ASSERT_EQ(r.snapshots.size(), 2u);
        EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
        EXPECT_NE(r.snapshots[0].dump().find("C.TXT"), std::string::npos) << r.snapshots[0].dump();
    };
    return s;
}

void addChildScenarios(const std::function<void(Scenario)>& add) {
    add(childrenOfTheMarkedFiles());
    {
        // EMS first, then XMS, then the swap file: while each child runs
        // there is a swap file only when neither driver is there.
        struct Case {
            const char* name;
            bool ems, xms, file;
        } cases[] = {
            {"ChildrenOfTheMarkedFilesFromXms", false, true, false},
            {"ChildrenOfTheMarkedFilesWithEmsAndXms", true, true, false},
            {"ChildrenOfTheMarkedFilesWithTheSwapFile", false, false, true},
        };
        for (const Case& c : cases) {
            Scenario s = childrenOfTheMarkedFiles();
            s.name = c.name;
            s.ems = c.ems;
            s.xms = c.xms;
            s.needsEms = c.ems;
            s.needsXms = c.xms;
            bool file = c.file;
            s.dosShows = also(s.dosShows, [file](Session& d, const Outcome&) {
                for (const std::string& line : childLines(d)) EXPECT_EQ(sawSwapFile(line), file) << line;
            });
            add(s);
        }
    }
    {
        // A driver of EMS 4.0 moves the whole region by 57h: no page is
        // mapped. One of 3.2, or one whose 57h fails (TRX's probe at the
        // start finds it), gets the region through the page frame. Either
        // way the children (which fill the memory TRX gave away) come back
        // to the menu as it was: the check value found the image whole.
        // EMSF.COM counts the calls that pass it; at the first child: the
        // probe's two moves and the way out; at the second the way back and
        // out again.
        struct Case {
            const char* name;
            const char* filter;  // EMSF's tail
            const char* moves[2];
            bool frame;
        } cases[] = {
            {"EmsFourMovesTheRegionByItsDriver", "", {"3", "5"}, false},
            {"EmsThreeTwoMovesTheRegionThroughTheFrame", "3", {"0", "0"}, true},
            {"EmsFourWithoutMovesMovesTheRegionThroughTheFrame", "N", {"1", "1"}, true},
        };
        for (const Case& c : cases) {
            Scenario s = childrenOfTheMarkedFiles();
            s.name = c.name;
            s.needsEms = true;
            std::string filter = c.filter;
            s.setUp = [filter](Session& d) { d.before.push_back("EMSF " + filter); };
            Case k = c;
            s.dosShows = also(s.dosShows, [k](Session& d, const Outcome&) {
                Lines lines = childLines(d);
                ASSERT_EQ(lines.size(), 2u);
                for (int i = 0; i < 2; ++i)
                    EXPECT_EQ(dosField(lines[size_t(i)], "moves"), k.moves[i]) << lines[size_t(i)];
                long maps = std::atol(dosField(lines[0], "maps").c_str());
                if (k.frame) {
                    // The region's pages mapped out, then back and out again.
                    EXPECT_GE(maps, 4) << lines[0];
                    EXPECT_EQ(dosField(lines[1], "maps"), std::to_string(3 * maps)) << lines[1];
                } else {
                    EXPECT_EQ(dosField(lines[0], "maps"), "0") << lines[0];
                    EXPECT_EQ(dosField(lines[1], "maps"), "0") << lines[1];
                }
            });
            add(s);
        }
    }
    {
        // With the swap routine in upper memory, and with EMS, XMS and upper
        // memory together (on FreeDOS: Jemm386 NOEMS, Jemm386 with EMS).
        Scenario s = childrenOfTheMarkedFiles();
        s.ems = false;
        s.xms = true;
        s.umb = true;
        s.name = "ChildrenOfTheMarkedFilesWithUpperMemory";
        add(s);
        s.ems = true;
        s.name = "ChildrenOfTheMarkedFilesWithAllMemory";
        add(s);
    }
    {
        // What only DOSBox-X can set up: other processors, another DOS
        // version, upper memory with EMS.
        struct Case {
            const char* name;
            const char* cpu;
            const char* core;
            const char* dosVersion;
            bool umb;
            bool ems;
        } cases[] = {
            {"ChildrenOnA386OnTheNormalCore", "386", "normal", "", false, true},
            {"ChildrenOnA386OnTheNormalCoreWithTheSwapFile", "386", "normal", "", false, false},
            {"ChildrenOnDos330", "", "", "3.30", false, true},
            {"ChildrenOnDos330WithTheSwapFile", "", "", "3.30", false, false},
            {"ChildrenWithUpperMemoryAndEms", "", "", "", true, true},
        };
        for (const Case& c : cases) {
            Scenario s = childrenOfTheMarkedFiles();
            s.name = c.name;
            s.engines = dosBoxXAlone;
            s.ems = c.ems;
            Case k = c;
            s.setUp = [k](Session& d) {
                d.cpu = k.cpu;
                d.core = k.core;
                d.dosVersion = k.dosVersion;
                d.umb = k.umb;
            };
            add(s);
        }
    }
    for (bool ems : {true, false}) {
        Scenario s;  // one run: a swap file while the child runs only without EMS
        s.name = ems ? "OneChildWithEmsWritesNoSwapFile" : "OneChildWithTheSwapFile";
        s.line = threeFilesLine;
        s.files = threeFiles;
        s.ems = ems;
        s.needsEms = ems;
        s.host = false;
        s.setUp = [](Session& d) {
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.childTails = {" -x C:\\C.TXT /y "};
        s.absent = {"SWAP.$$$"};
        s.dosShows = [ems](Session& d, const Outcome&) {
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(sawSwapFile(lines[0]), !ems) << lines[0];
        };
        add(s);
    }
    for (bool ems : {true, false}) {
        Scenario s;  // the run says so, and after its key the menu comes back as it was
        s.name = ems ? "MissingProgramIsSaidSo" : "MissingProgramIsSaidSoWithTheSwapFile";
        s.line = "/FC.TXT /FA.TXT /CNOPE.EXE";
        s.files = threeFiles;
        s.ems = ems;
        s.needsEms = ems;
        s.host = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key('x');
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        s.absent = {"SWAP.$$$"};
        s.dosShows = [](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 3u);
            EXPECT_EQ(r.snapshots[1].row(1), padded("Cannot run NOPE.EXE: File not found [Press any key to continue]"))
                << r.snapshots[1].dump();
            EXPECT_EQ(r.snapshots[2].cells, r.snapshots[0].cells) << r.snapshots[2].dump();
        };
        add(s);
    }
    {
        // The parameters come from CONFIG.TR: TRX's own command line is held
        // to 126 characters by DOS as well.
        const std::string z(110, 'Z'), y(100, 'Y'), x(20, 'X');
        struct Case {
            const char* name;
            std::string config;
            std::string tail;
        } cases[] = {
            {"TailOf121CharactersArrivesWhole", "/FA.TXT\r\n/CCHILD.EXE\r\n/2" + z + "\r\n", " C:\\A.TXT " + z + " "},
            {"TailOf132CharactersIsCutTo126", "/FA.TXT\r\n/CCHILD.EXE\r\n/2" + y + "\r\n/2" + x + "\r\n",
             (" C:\\A.TXT " + y + " " + x + " ").substr(0, 126)},
        };
        for (const Case& c : cases) {
            Scenario s;
            s.name = c.name;
            s.files = {{"A.TXT", "x"}, {"CONFIG.TR", "remark\r\n" + c.config}};
            s.host = false;
            s.setUp = [](Session& d) {
                d.key(dos_engine::keyEnter);
                d.key(dos_engine::pauseMark);
                d.key(dos_engine::keyEscape);
            };
            s.childTails = {c.tail};
            add(s);
        }
    }
    for (int xs : {99, 130}) {
        // The shell passes TRX the blank before the first word and then the
        // words, 126 characters in all; of a /1 of 130 characters the child
        // gets what is left of them, the same on the host. A /1 of 99 fits
        // whole (125 characters). FreeDOS's FreeCOM cuts nothing: it
        // refuses a line whose tail would be longer than 125 ("Line too
        // long").
        Scenario s;
        s.name = xs < 100 ? "ALongCommandLineOf99CharactersFits" : "ALongCommandLineIsCutWhereDosCutsItOnBothBuilds";
        s.line = "/FA.TXT /C" + std::string("C:\\CHILD.EXE") + " /1" + std::string(size_t(xs), 'X');
        s.files = {{"A.TXT", "x"}};
        s.host = false;
        s.exitCode = anyExitCode;  // a start by the shell records none
        s.tailsChecked = false;
        s.mayFail = true;
        s.setUp = [xs](Session& d) {
            d.ownScreens = dos_engine::engine() == dos_engine::Engine::freedos && xs > 99;
            d.viaShell = true;
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        std::string line = s.line;
        s.dosShows = [xs, line](Session& d, const Outcome& r) {
            bool refuses = dos_engine::engine() == dos_engine::Engine::freedos;
            const std::string kept = (" " + line).substr(0, 126);
            const std::string expected = " " + kept.substr(kept.find("/1") + 2) + " C:\\A.TXT ";
            ASSERT_EQ(expected, " " + std::string(size_t(xs < 100 ? xs : 100), 'X') + " C:\\A.TXT ");
            Lines lines = childLines(d);
            if (refuses && xs > 99) {
                EXPECT_TRUE(lines.empty()) << d.readFile("CHILD.LOG");
                EXPECT_NE(r.finalScreen.dump().find("Line too long"), std::string::npos) << r.finalScreen.dump();
                return;
            }
            ASSERT_EQ(r.failure, "");
            EXPECT_EQ(r.finalScreen.row(1), std::string(80, ' ')) << "Escape ended the menu";
            ASSERT_EQ(lines.size(), 1u) << d.readFile("CHILD.LOG");
            EXPECT_EQ(dosTail(lines[0]), expected);

            // The host's child on D: in place of C:\CHILD.EXE: a line of the
            // same length.
            testing_machine::Machine host;
            host.mount('C');
            host.setCurrent('C');
            host.writeFile('C', "A.TXT", "x");
            host.mountAt('D', TARVELLO_CHILD_DIR);
            std::string log = host.hostDir('C') + "/../child.log";
            host.config.setUp = [log] { setenv("TARVELLO_CHILD_LOG", log.c_str(), 1); };
            host.script.key(13).wait(500).key(27);
            std::string hostLine = line;
            hostLine.replace(hostLine.find("C:\\CHILD"), 2, "D:");
            testing_machine::RunResult h = host.runTrx(hostLine);
            ASSERT_TRUE(h.ok()) << h.failure;
            EXPECT_EQ(h.exitCode, 0);
            std::vector<child_log::ChildRun> runs = child_log::hostRuns(log);
            ASSERT_FALSE(runs.empty());
            ASSERT_TRUE(runs[0].complete);
            EXPECT_EQ(runs[0].tail, expected);
        };
        add(s);
    }
    {
        Scenario s;
        // /S2: after two seconds without a key the command runs for a file
        // picked at random, here the only one. Fixed cycles put the
        // machine's clock and the feeder's ticks on the same emulated time,
        // however busy the host is.
        s.name = "ScreenSaverRunsTheCommandWhenTheKeyboardRests";
        s.line = "/FA.TXT /CCHILD.EXE /S2";
        s.files = {{"A.TXT", "x"}};
        s.cycles = "fixed 5000";
        s.host = false;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.waitTicks(55);  // three seconds without a key
            // The look that ends the wait takes the first pause; the second
            // is for the key that a run starting on the same tick takes
            // when it ends.
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.dosShows = [](Session& d, const Outcome&) {
            Lines lines = childLines(d);
            ASSERT_GE(lines.size(), 1u);
            ASSERT_LE(lines.size(), 3u) << d.readFile("CHILD.LOG");
            for (const std::string& l : lines) EXPECT_EQ(dosTail(l), " C:\\A.TXT ");
        };
        add(s);
    }
    {
        Scenario s;
        // Each run's child changes to SUB; the next one still starts in C:\
        // (it is found there by its bare name), and so does what follows TRX.
        s.name = "AChildsChangeOfDirectoryIsUndone";
        s.line = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /IN /2/CD";
        s.files = threeFiles;
        s.ems = false;
        s.host = false;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.before.push_back("MD SUB");
            d.key('M');
            d.key(dos_engine::keyEnter);
            for (int i = 0; i < 3; ++i) d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.absent = {"SUB/RC.TXT"};
        s.dosShows = [](Session& d, const Outcome&) {
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 3u) << d.readFile("CHILD.LOG");
            for (const std::string& l : lines) {
                EXPECT_NE(l.find(" dir=\\"), std::string::npos) << l;
                EXPECT_EQ(l.substr(l.find(" dir=")), " dir=\\") << l;
            }
        };
        add(s);
    }
}

// Even /ver reserves the swap space first; without EMS that is the swap
// file, gone again at the end. What holds SWAP.$$$ before decides: a file
// without an owner record, a read-only file and a directory stay as they
// were (TRX takes SWAP1.$$$); a stale swap file (its owner's segment prefix
// holds no program) is taken back. A drive with more than 2 GB free has
// room.
void addSwapSpaceScenarios(const std::function<void(Scenario)>& add) {
    struct Case {
        const char* name;
        bool ems;
        const char* before;  // "file", "readonly", "directory", "stale" or ""
        const char* size;    // the mount's -size, or ""
    } cases[] = {
        {"ShortRunGivesEmsBack", true, "", ""},
        {"ShortRunRemovesItsSwapFile", false, "", ""},
        {"ShortRunLeavesAnOldSwapFileWithoutARecord", false, "file", ""},
        {"ShortRunLeavesAReadOnlySwapFile", false, "readonly", ""},
        {"ShortRunLeavesADirectoryOfTheSwapFilesName", false, "directory", ""},
        {"ShortRunTakesBackAStaleSwapFile", false, "stale", ""},
        {"ShortRunOnADriveWith4GbFree", false, "", "512,127,65535,65535"},
    };
    // A DOS owner record naming segment prefix 0001h: no memory control
    // block there.
    const std::string stale =
        std::string("TRXSWAP") + 'D' + std::string("\x01\x00\x00\x01\x12\x34\x56\x78", 8) + std::string(2000, 'i');
    for (const Case& c : cases) {
        Scenario s;
        s.name = c.name;
        s.line = "/ver";
        s.ems = c.ems;
        s.needsEms = c.ems;
        s.host = false;
        s.screens = {{-1, "trx-version", 1, false, 0}};
        std::string kind = c.before, size = c.size;
        s.setUp = [kind, size, stale](Session& d) {
            d.mountSize = size;
            if (kind == "file" || kind == "readonly") d.writeFile("SWAP.$$$", "old contents");
            if (kind == "readonly") chmod((d.dir() + "/SWAP.$$$").c_str(), 0444);
            if (kind == "directory") mkdir((d.dir() + "/SWAP.$$$").c_str(), 0755);
            if (kind == "stale") d.writeFile("SWAP.$$$", stale);
        };
        s.absent = {"SWAP1.$$$"};
        s.dosShows = [kind](Session& d, const Outcome&) {
            if (kind == "file" || kind == "readonly")
                EXPECT_EQ(d.readFile("SWAP.$$$"), "old contents");
            else if (kind == "directory")
                EXPECT_TRUE(d.exists("SWAP.$$$"));
            else
                EXPECT_FALSE(d.exists("SWAP.$$$"));
        };
        add(s);
    }
}

// The memory cannot come back whole: TRX ends at once with the code and one
// line, without a hang, its swap file deleted and its EMS pages or XMS
// block given back (a program after it finds as much free EMS and XMS as one
// before it). A swap file that the child changed may no longer be provably
// TRX's own (its directory entry differs, unless the change fell in the same
// two seconds and kept the size): then it is neither closed nor deleted,
// and the next start takes it back by its owner record, or, emptied, as a
// file that holds less than a record and that no instance holds. emsFrame:
// EMS through the page frame, EMSF.COM in front of the driver making it one
// of EMS 3.2.
void addFatalEndScenarios(const std::function<void(Scenario)>& add) {
    enum Medium { file, ems, emsFrame, xms, xmsUmb };
    struct Case {
        const char* name;
        Medium medium;
        const char* request;
        int exitCode;
        const char* left;  // the file that may be left behind until the next start
    } cases[] = {
        {"FatalEndOfAResidentChildWithEms", ems, "/TSR", 255, nullptr},
        {"FatalEndOfAResidentChildWithXms", xms, "/TSR", 255, nullptr},
        {"FatalEndOfAResidentChildWithTheSwapFile", file, "/TSR", 255, nullptr},
        {"FatalEndOfATruncatedSwapFile", file, "/TRUNC", 254, "SWAP.$$$"},
        {"FatalEndOfASwapFileWrittenOver", file, "/OVERWRITE", 254, "SWAP.$$$"},
        {"FatalEndOfEmsPagesWrittenOver", ems, "/EMSWRITE", 253, nullptr},
        {"FatalEndOfEmsPagesFreed", ems, "/EMSFREE", 253, nullptr},
        {"FatalEndOfEmsPagesWrittenOverThroughTheFrame", emsFrame, "/EMSWRITE", 253, nullptr},
        {"FatalEndOfEmsPagesFreedThroughTheFrame", emsFrame, "/EMSFREE", 253, nullptr},
        {"FatalEndOfAnXmsBlockWrittenOver", xms, "/XMSWRITE", 253, nullptr},
        {"FatalEndOfAnXmsBlockFreed", xms, "/XMSFREE", 253, nullptr},
        {"FatalEndOfAnXmsBlockFreedWithTheRoutineInUpperMemory", xmsUmb, "/XMSFREE", 253, nullptr},
        {"FatalEndOfAResidentChildWithTheRoutineInUpperMemory", xmsUmb, "/TSR", 255, nullptr},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.name = c.name;
        s.line = std::string(threeFilesLine) + " /2" + c.request;
        s.files = threeFiles;
        bool withEms = c.medium == ems || c.medium == emsFrame;
        s.ems = withEms;
        s.needsEms = withEms;
        s.needsXms = c.medium >= xms;
        s.host = false;
        s.mayFail = true;
        s.exitCode = c.exitCode;
        s.tailsChecked = false;
        Case k = c;
        s.setUp = [k](Session& d) {
            d.xms = k.medium == xms || k.medium == xmsUmb;
            d.umb = k.medium == xmsUmb;
            if (k.medium == emsFrame) d.before.push_back("EMSF 3");
            d.before.push_back("CHILD /NOFILL before");
            d.after.push_back("CHILD /NOFILL after");
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.absent = {"SWAP1.$$$"};
        s.dosShows = [k](Session& d, const Outcome& r) {
            EXPECT_FALSE(r.timedOut);
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 3u) << d.readFile("CHILD.LOG");
            EXPECT_EQ(dosTail(lines[0]), " /NOFILL before");
            EXPECT_EQ(dosTail(lines[2]), " /NOFILL after");
            for (const char* field : {"ems", "xms", "umb"})
                EXPECT_EQ(dosField(lines[2], field), dosField(lines[0], field)) << field;
            if (k.medium == ems || k.medium == emsFrame) EXPECT_NE(dosField(lines[0], "ems"), "-");
            if (k.medium == emsFrame) EXPECT_EQ(dosField(lines[1], "moves"), "0") << lines[1];
            if (k.medium == xms) EXPECT_NE(dosField(lines[0], "xms"), "-");
            if (k.medium == xmsUmb) EXPECT_NE(dosField(lines[0], "umb"), "-");
            EXPECT_EQ(dosField(lines[2], "chain").find("bad"), std::string::npos) << lines[2];
            EXPECT_EQ(r.finalScreen.row(1),
                      padded(screens::fatalLine(k.exitCode, k.medium == xms || k.medium == xmsUmb)))
                << r.finalScreen.dump();
            EXPECT_EQ(r.diskCheck, "");
            if (!k.left) {
                EXPECT_FALSE(d.exists("SWAP.$$$"));
                return;
            }
            d.before.clear();
            d.after.clear();
            d.keys.clear();
            Outcome again = d.run("TRX.EXE", "/ver");
            EXPECT_EQ(again.exitCode, 0);
            EXPECT_FALSE(d.exists("SWAP.$$$"));
            EXPECT_FALSE(d.exists("SWAP1.$$$"));
        };
        add(s);
    }
}

// Where TRX swaps to, and the swap file's life.
void addSwapScenarios(const std::function<void(Scenario)>& add) {
    for (bool xms : {true, false}) {
        // The current directory is on DOSBox's own drive Z:, where no file
        // can be made: with XMS TRX starts and runs the child, without it
        // cannot.
        Scenario s;
        s.name = xms ? "WithXmsTrxStartsInAReadOnlyDirectory" : "WithoutXmsTrxCannotStartInAReadOnlyDirectory";
        s.engines = dosBoxes;  // DOSBox's drive Z:
        s.program = "C:\\TRX.EXE";
        s.line = "/FC:\\C.TXT /FC:\\A.TXT /CC:\\CHILD.EXE";
        s.files = threeFiles;
        s.ems = false;
        s.needsXms = true;
        s.host = false;
        s.exitCode = anyExitCode;
        s.setUp = [xms](Session& d) {
            d.xms = xms;
            d.before.push_back("Z:");
            d.after.push_back("C:");
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        if (xms) s.childTails = {" C:\\C.TXT "};
        s.dosShows = [xms](Session&, const Outcome& r) {
            if (xms) {
                EXPECT_EQ(r.exitCode, 0) << r.finalScreen.dump();
            } else {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(r.finalScreen.row(1), padded("Unable to allocate swap space")) << r.finalScreen.dump();
            }
        };
        add(s);
    }
    {
        // DOSBox keeps the bytes of a deleted file for the handle that has
        // it open: the memory comes back whole, the menu with it, and the
        // next run works. FreeDOS gives the file's clusters back at the
        // delete.
        Scenario s;
        s.name = "ADeletedSwapFileStillComesBackThroughItsHandle";
        s.engines = dosBoxes;
        s.line = std::string(threeFilesLine) + " /2/DELETE";
        s.files = threeFiles;
        s.ems = false;
        s.host = false;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key(dos_engine::keyDown);
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            EXPECT_EQ(childLines(d).size(), 2u) << d.readFile("CHILD.LOG");
            ASSERT_EQ(r.snapshots.size(), 2u);
            EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
            EXPECT_FALSE(anySwapFile(d));
        };
        add(s);
    }
    {
        // The child deletes TRX's swap file and writes a file of its own
        // (which takes the clusters the swap file gave up). TRX never closes
        // or deletes through its old handle or name: whether the memory came
        // back (DOSBox still reads the deleted file through the handle; the
        // menu goes on with a new swap file, and a second run and the normal
        // end follow) or not (254), the child's file is whole, the disk
        // consistent, and no swap file is left.
        Scenario s;
        s.name = "AChildThatDeletesTheSwapFileAndWritesAFileKeepsItWhole";
        s.line = "/FC.TXT /CCHILD.EXE /2/DELWRITE";
        s.files = threeFiles;
        s.ems = false;
        s.host = false;
        s.mayFail = true;
        s.exitCode = anyExitCode;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.ownScreens = true;
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            EXPECT_FALSE(r.timedOut);
            Lines lines = childLines(d);
            if (r.exitCode == 254) {
                EXPECT_EQ(r.finalScreen.row(1), padded(screens::fatalLine(254))) << r.finalScreen.dump();
                EXPECT_EQ(lines.size(), 1u) << d.readFile("CHILD.LOG");
            } else {
                EXPECT_EQ(r.exitCode, 0) << r.failure;
                // The second run found a swap file again: the new one.
                ASSERT_EQ(lines.size(), 2u) << d.readFile("CHILD.LOG");
                EXPECT_TRUE(sawSwapFile(lines[1])) << lines[1];
            }
            // OWN.DAT as CHILD /DELWRITE writes it: byte p is p % 251.
            std::string data = d.readFile("OWN.DAT");
            bool whole = data.size() == 40000;
            for (size_t p = 0; whole && p < data.size(); ++p) whole = uint8_t(data[p]) == p % 251;
            EXPECT_TRUE(whole) << data.size();
            EXPECT_EQ(r.diskCheck, "");
            EXPECT_FALSE(anySwapFile(d));
        };
        add(s);
    }
    {
        // Without EMS the swap file lies in the listed directory; an old one
        // of another instance is listed, the menu's own is not.
        Scenario s;
        s.name = "TheMenuNeverListsItsOwnSwapFile";
        s.line = "/F*.* /CCHILD.EXE";
        s.files = {{"A.TXT", "x"}, {"SWAP.$$$", "old"}};
        s.ems = false;
        s.host = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        s.absent = {"SWAP1.$$$"};
        s.dosShows = [](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 1u);
            std::string menu = r.snapshots[0].dump();
            EXPECT_NE(menu.find("A.TXT"), std::string::npos) << menu;
            EXPECT_NE(menu.find("SWAP.$$$"), std::string::npos) << menu;
            EXPECT_EQ(menu.find("SWAP1.$$$"), std::string::npos) << menu;
        };
        add(s);
    }
}

// TRX started from the shell that a menu runs.
void addShellScenarios(const std::function<void(Scenario)>& add) {
    {
        // Without EMS the outer TRX's swap file lies in the directory; the
        // inner one, started from the menu's shell there, proves it live (the
        // outer's block and tag are in memory), takes SWAP1.$$$, and lists
        // neither, and never opens the outer's file (on FreeDOS a second
        // open of an open file breaks the first handle's reads). The outer
        // menu comes back as it was.
        Scenario s;
        s.name = "ATrxStartedFromTheShellListsNoSwapFile";
        s.line = "/F*.* /C" + dos_engine::shellPath() + " /IN";
        s.files = {{"A.TXT", "x"}};
        s.ems = false;
        s.host = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEnter);
            d.line("TRX /F*.* /CCHILD.EXE");
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key(dos_engine::keyEscape);
            d.line("EXIT");
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 3u);
            std::string inner = r.snapshots[1].dump();
            EXPECT_NE(inner.find("A.TXT"), std::string::npos) << inner;
            EXPECT_EQ(inner.find("SWAP"), std::string::npos) << inner;
            EXPECT_EQ(r.snapshots[0].dump().find("SWAP"), std::string::npos) << r.snapshots[0].dump();
            EXPECT_EQ(r.snapshots[2].cells, r.snapshots[0].cells) << r.snapshots[2].dump();
            EXPECT_FALSE(anySwapFile(d));
        };
        add(s);
    }
    for (bool ems : {true, false}) {
        // The menu runs COMMAND.COM; at its prompt TRX is started again in
        // the same directory, runs a child and ends; EXIT brings the first
        // menu back cell for cell, and its next run works.
        Scenario s;
        s.name = ems ? "TrxStartedAgainFromItsShellComesBackAsItWas"
                     : "TrxStartedAgainFromItsShellComesBackAsItWasWithTheSwapFile";
        s.line = "/FA.TXT /C" + dos_engine::shellPath() + " /IN";
        s.files = {{"A.TXT", "x"}, {"B.TXT", "x"}};
        s.ems = ems;
        s.needsEms = ems;
        s.host = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEnter);
            d.line("TRX /FB.TXT /CCHILD.EXE /2inner");
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
            d.line("EXIT");
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key(dos_engine::keyEnter);
            d.line("CHILD /NOFILL outer");
            d.line("EXIT");
            d.key(dos_engine::pauseMark);
            d.key(dos_engine::keyEscape);
        };
        s.childTails = {" C:\\B.TXT inner ", " /NOFILL outer"};
        s.dosShows = [](Session& d, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 2u);
            EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
            EXPECT_FALSE(anySwapFile(d));
        };
        add(s);
    }
}

// The menu's screens against the host's, with keys of DOS's own.
void addMenuScenarios(const std::function<void(Scenario)>& add) {
    {
        // Choices yellow on blue (1Eh), the bar black on cyan (30h), a
        // marked entry under the bar light red on magenta (5Ch). Escape
        // clears the screen in the colours of the start. FEED's mouse driver
        // is there: the menu shows the mouse key bar and cursor.
        Scenario s;
        s.name = "MenuOfADirectoryIsTheHostsMenu";
        s.line = "/FALPHA.TXT /FBETA.TXT /FGAMMA.TXT /CCHILD.EXE /TDos_Menu /A114 /A21 /A30 /A43 /A912 /A05";
        s.files = {{"ALPHA.TXT", "x"}, {"BETA.TXT", "x"}, {"GAMMA.TXT", "x"}};
        s.host = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyDown);
            d.key(dos_engine::keySpace);
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        std::string line = s.line;
        s.dosShows = [line](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 2u);
            EXPECT_NE(r.snapshots[0].dump().find("Dos Menu"), std::string::npos) << r.snapshots[0].dump();
            struct Cell {
                int snapshot;
                const char* name;
                int attr;
            } cells[] = {
                {0, "ALPHA.TXT", 0x30}, {0, "BETA.TXT", 0x1E}, {0, "GAMMA.TXT", 0x1E},
                {1, "ALPHA.TXT", 0x1E}, {1, "BETA.TXT", 0x5C}, {1, "GAMMA.TXT", 0x1E},
            };
            for (const Cell& c : cells) {
                SCOPED_TRACE(std::string(c.name) + " in snapshot " + std::to_string(c.snapshot));
                EXPECT_EQ(attrOf(r.snapshots[size_t(c.snapshot)], c.name), c.attr)
                    << r.snapshots[size_t(c.snapshot)].dump();
            }
            expectCleared(r.finalScreen);

            testing_machine::Machine host;
            host.config.mouse = true;
            host.mount('C');
            host.setCurrent('C');
            for (const char* n : {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"}) host.writeFile('C', n, "x");
            host.writeFile('C', "CHILD.EXE", "");
            host.script.snapshot().ext(testing_machine::Down).key(' ').snapshot().key(27);
            testing_machine::RunResult h = host.runTrx(line);
            ASSERT_TRUE(h.ok()) << h.failure;
            ASSERT_EQ(h.snapshots.size(), 2u);
            for (int i = 0; i < 2; ++i) {
                SCOPED_TRACE("snapshot " + std::to_string(i));
                dos_screens::expectSameScreen(r.snapshots[size_t(i)], h.snapshots[size_t(i)], true);
            }
        };
        add(s);
    }
    {
        // H opens the help screen, Escape closes it; "!" shows the command
        // line of the entry under the bar until a key, which then acts on
        // the menu. The help screen and the preview are drawn with the mouse
        // cursor hidden.
        Scenario s;
        s.name = "HelpScreenAndPreviewAreTheHosts";
        s.line = "/FALPHA.TXT /FBETA.TXT /CCHILD.EXE /1-x /2/y";
        s.files = {{"ALPHA.TXT", "x"}, {"BETA.TXT", "x"}};
        s.host = false;
        s.setUp = [](Session& d) {
            d.type("h");
            d.snapshot();
            d.key(dos_engine::keyEscape);
            d.snapshot();
            d.type("!");
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        std::string line = s.line;
        s.dosShows = [line](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 3u);
            EXPECT_NE(r.snapshots[2].row(1).find("CHILD.EXE -x C:\\ALPHA.TXT /y"), std::string::npos)
                << r.snapshots[2].dump();
            testing_machine::Machine host;
            host.config.mouse = true;
            host.mount('C');
            host.setCurrent('C');
            for (const char* n : {"ALPHA.TXT", "BETA.TXT"}) host.writeFile('C', n, "x");
            host.script.key('h').snapshot().key(27).snapshot().key('!').snapshot().key(27);
            testing_machine::RunResult h = host.runTrx(line);
            ASSERT_TRUE(h.ok()) << h.failure;
            ASSERT_EQ(h.snapshots.size(), 3u);
            const bool mouseCursorShown[3] = {false, true, false};
            for (int i = 0; i < 3; ++i) {
                SCOPED_TRACE("snapshot " + std::to_string(i));
                dos_screens::expectSameScreen(r.snapshots[size_t(i)], h.snapshots[size_t(i)], mouseCursorShown[i]);
            }
        };
        add(s);
    }
    for (int entries : {700, 500}) {
        // The line and its wait are the host's; up to 500 entries the menu
        // comes first. Up from the first entry shows the fifth page: 481 to
        // 500. Each file is found by two specifications, so that 350 files
        // give 700 entries: a FAT16 root directory holds no more than 512.
        bool notice = entries > 500;
        Scenario s;
        s.name = notice ? "PastFiveHundredFilesALineSaysSoBeforeTheMenu" : "FiveHundredEntriesGiveTheMenuAtOnce";
        s.line = "/F*.TXT /F*.TXT /CCHILD.EXE";
        s.files = numberedFiles(entries / 2);
        s.host = false;
        s.setUp = [notice](Session& d) {
            d.snapshot();
            if (notice) d.key(dos_engine::keySpace);
            d.key(dos_engine::keyUp);
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        int files = entries / 2;
        s.dosShows = [notice, files](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 2u);
            if (notice) {
                testing_machine::Machine host;
                host.mount('C');
                host.setCurrent('C');
                for (const auto& f : numberedFiles(files)) host.writeFile('C', f.first, f.second);
                host.script.snapshot().key(' ').key(27);
                testing_machine::RunResult h = host.runTrx("/F*.TXT /F*.TXT /CCHILD.EXE");
                ASSERT_TRUE(h.ok()) << h.failure;
                ASSERT_EQ(h.snapshots.size(), 1u);
                dos_screens::expectSameScreen(r.snapshots[0], h.snapshots[0]);
                EXPECT_EQ(r.snapshots[0].row(1).substr(0, 41), "700 files found; the first 500 are listed");
            } else {
                EXPECT_EQ(r.snapshots[0].row(2).substr(0, 1), "N") << r.snapshots[0].dump();
            }
            const dos_engine::Screen& last = r.snapshots[1];
            EXPECT_EQ(last.row(21).substr(0, 1), "N") << last.dump();
            EXPECT_EQ(last.row(2).substr(13, 12), std::string(12, ' ')) << last.dump();
        };
        add(s);
    }
    {
        // A CONFIG.TR edited on Linux: LF alone ends a line in the DOS build
        // too, and the menu is the one the same file gives on the host.
        const std::string config = "/FALPHA.TXT\n/FBETA.TXT\n/CCHILD.EXE\n/TLf_Menu\n";
        Scenario s;
        s.name = "ConfigFileWithLfLineEndsGivesItsMenu";
        s.files = {{"CONFIG.TR", config}, {"ALPHA.TXT", "x"}, {"BETA.TXT", "x"}};
        s.host = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEscape);
        };
        s.dosShows = [config](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 1u);
            EXPECT_NE(r.snapshots[0].dump().find("Lf Menu"), std::string::npos) << r.snapshots[0].dump();
            testing_machine::Machine host;
            host.config.mouse = true;
            host.mount('C');
            host.setCurrent('C');
            host.writeFile('C', "CONFIG.TR", config);
            for (const char* n : {"ALPHA.TXT", "BETA.TXT", "CHILD.EXE"}) host.writeFile('C', n, "x");
            host.script.snapshot().key(27);
            testing_machine::RunResult h = host.runTrx("");
            ASSERT_TRUE(h.ok()) << h.failure;
            ASSERT_EQ(h.snapshots.size(), 1u);
            dos_screens::expectSameScreen(r.snapshots[0], h.snapshots[0], true);
        };
        add(s);
    }
    for (uint16_t breakKey : {uint16_t(0x2E03), uint16_t(0x0000)}) {
        // Ctrl-C (03h) and Ctrl-Break (the 0000h the BIOS puts in the
        // buffer) end the menu as Escape does: exit code 0, the screen
        // cleared in the colours of the start. No cursor while the menu
        // waits; the child and the shell after TRX get the shape back.
        // FreeDOS looks for Ctrl-C itself at every call and takes the key
        // first: its Ctrl-C cases are its own.
        Scenario s;
        s.name = breakKey ? "CtrlCEndsTheMenuAsEscape" : "CtrlBreakEndsTheMenuAsEscape";
        s.engines = dosBoxes;
        s.line = "/FA.TXT /CCHILD.EXE";
        s.files = {{"A.TXT", "x"}};
        s.host = false;
        s.tailsChecked = false;
        s.setUp = [breakKey](Session& d) {
            d.snapshot();
            d.key(dos_engine::keyEnter);
            d.key(dos_engine::pauseMark);
            d.snapshot();
            d.key(breakKey);
            d.after.push_back("CHILD /NOFILL after");
        };
        s.absent = {"SWAP.$$$"};
        s.dosShows = [](Session& d, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 2u);
            for (const dos_engine::Screen& shot : r.snapshots) EXPECT_EQ(shot.cursorShape, 0x2000);
            expectCleared(r.finalScreen);
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 2u) << d.readFile("CHILD.LOG");
            std::string child = lines[0].substr(lines[0].find(" cursor="), 13);
            EXPECT_EQ(child, lines[1].substr(lines[1].find(" cursor="), 13));
            EXPECT_NE(child, " cursor=2000");
        };
        add(s);
    }
}

// CFGTR.EXE against the host's CFGTR.
void addCfgtrScenarios(const std::function<void(Scenario)>& add) {
    {
        // The answers, one line each: a specification and no other, the
        // title, pause, path, the command, two parameters before and one
        // after the file name, a different program as screen saver with its
        // parameters and the seconds. Colours: choices 14 on 1, the other
        // parts as they start. The host build, given the same keys, writes
        // the same file and leaves the same colour set-up screen.
        static const std::vector<std::string> answers = {"C:\\*.TXT", "N", "Round Trip",  "Y",   "N",  "C:\\RUN.EXE",
                                                         "-x",        "y", "-y",          "n",   "/R", "n",
                                                         "y",         "d", "C:\\RUN.EXE", "a_b", "$3C"};
        Scenario s;
        s.name = "CfgtrInterviewWritesTheConfigFile";
        s.program = "CFGTR.EXE";
        s.files = {{"A.TXT", "x"}};
        s.host = false;
        s.setUp = [](Session& d) {
            for (const std::string& a : answers) d.line(a);
            d.key(dos_engine::keyLeft);
            d.key(0x5100);  // PgDn
            d.key(dos_engine::keyEscape);
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            std::string file = d.readFile("CONFIG.TR");
            size_t firstEnd = file.find("\r\n");
            ASSERT_NE(firstEnd, std::string::npos) << file;
            std::string expected =
                "/FC:\\*.TXT\r\n/TRound_Trip\r\n/PY\r\n/IN\r\n/CC:\\RUN.EXE\r\n/1-x\r\n/1-y\r\n/2/R\r\n"
                "/!CC:\\RUN.EXE\r\n/!Pa_b\r\n/S$3C\r\n/A114\r\n/A21\r\n";
            EXPECT_EQ(file.substr(firstEnd + 2, expected.size()), expected) << file;
            cfgtr_test::CfgtrMachine host;
            host.writeFile('C', "A.TXT", "x");
            host.writeFile('C', "RUN.EXE", "");
            for (const std::string& a : answers) host.script.line(a);
            host.script.ext(testing_machine::Left).ext(testing_machine::PgDn).key(27);
            testing_machine::RunResult h = host.runCfgtr("");
            ASSERT_TRUE(h.ok()) << h.failure;
            EXPECT_EQ(file, host.readFile('C', "CONFIG.TR"));
            dos_screens::expectSameScreen(r.finalScreen, h.finalScreen);
        };
        add(s);
    }
    {
        // In CFGTR Ctrl-C and Ctrl-Break cancel: CONFIG.TR byte for byte as
        // it was, exit code 130, and the screen the host's CFGTR leaves. No
        // cursor on the colour screen.
        const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
        struct Case {
            const char* name;
            bool colourScreen;
            uint16_t breakKey;
        } cases[] = {{"CtrlCAtTheFirstQuestionCancelsCfgtr", false, 0x2E03},
                     {"CtrlBreakOnTheColourScreenCancelsCfgtr", true, 0x0000}};
        for (const Case& c : cases) {
            Scenario s;
            s.name = c.name;
            s.engines = dosBoxes;
            s.program = "CFGTR.EXE";
            s.files = {{"CONFIG.TR", old}};
            s.host = false;
            s.exitCode = 130;
            bool colourScreen = c.colourScreen;
            uint16_t breakKey = c.breakKey;
            s.setUp = [colourScreen, breakKey](Session& d) {
                if (colourScreen) {
                    for (const char* a : {"", "", "N", "", "", "", "", "", "", "N", "", "N", "N"}) d.line(a);
                    d.key(dos_engine::keyRight);
                    d.snapshot();
                } else {
                    d.type("*.TX");
                }
                d.key(breakKey);
            };
            s.absent = {"CONFIG.$$$"};
            s.dosShows = [old, colourScreen, breakKey](Session& d, const Outcome& r) {
                EXPECT_EQ(d.readFile("CONFIG.TR"), old);
                cfgtr_test::CfgtrMachine host;
                host.writeFile('C', "CONFIG.TR", old);
                if (colourScreen) {
                    cfgtr_test::emptyInterview(host.script);
                    host.script.ext(testing_machine::Right);
                } else {
                    host.script.type("*.TX");
                }
                host.script.together({breakKey});
                testing_machine::RunResult h = host.runCfgtr("");
                ASSERT_TRUE(h.ok()) << h.failure;
                EXPECT_EQ(h.exitCode, 130);
                dos_screens::expectSameScreen(r.finalScreen, h.finalScreen);
                if (colourScreen) {
                    ASSERT_EQ(r.snapshots.size(), 1u);
                    EXPECT_EQ(r.snapshots[0].cursorShape, 0x2000) << "no cursor on the colour screen";
                }
            };
            add(s);
        }
    }
    {
        // CFGTR.EXE writes the new file under a name of its own and puts it
        // in the old one's place (41h, then 56h); what the shell writes next
        // goes below the colour screen, not over a label.
        Scenario s;
        s.name = "CfgtrReplacesTheOldFileAndTheShellGoesOnBelowTheColourScreen";
        s.program = "CFGTR.EXE";
        s.files = {{"CONFIG.TR", std::string(3000, 'x')}};
        s.host = false;
        s.setUp = [](Session& d) {
            for (const char* a : {"", "", "N", "", "", "", "", "", "", "N", "", "N", "N"}) d.line(a);
            d.key(dos_engine::keyEscape);
            d.after = {"echo NEXT"};
        };
        s.absent = {"CONFIG.$$$"};
        s.dosShows = [](Session& d, const Outcome& r) {
            std::string expected = std::string(cfgtr_test::remark) + "\r\n/!CSTOP\r\n";
            for (auto& l : cfgtr_test::whiteOnBlack()) expected += l + "\r\n";
            EXPECT_EQ(d.readFile("CONFIG.TR"), expected);
            const char* labels[] = {"Menu Choices              <------", "Hilight bar", "Menu Title", "Selected Items",
                                    "Selected+Highlited Items"};
            for (int k = 0; k < 5; ++k) EXPECT_EQ(r.finalScreen.row(10 + k), padded(labels[k])) << r.finalScreen.dump();
            EXPECT_EQ(r.finalScreen.row(16), padded("NEXT"));
        };
        add(s);
    }
    {
        // Line input in the DOS build: Backspace moves back across the wrap
        // onto the row above, and the screen shows the line as the host
        // build does.
        std::string typed;
        for (int i = 0; i < 100; ++i) typed += char('a' + i % 26);
        Scenario s;
        s.name = "CfgtrBackspaceAcrossTheWrapIsTheHosts";
        s.program = "CFGTR.EXE";
        s.host = false;
        s.mayFail = true;
        s.exitCode = anyExitCode;  // the script runs out at the question
        s.setUp = [typed](Session& d) {
            d.type(typed);
            for (int i = 0; i < 25; ++i) d.key(dos_engine::keyBackspace);
            d.snapshot();
        };
        s.dosShows = [typed](Session&, const Outcome& r) {
            ASSERT_EQ(r.snapshots.size(), 1u) << r.failure;
            EXPECT_EQ(r.snapshots[0].row(12), padded(typed.substr(0, 75)));
            EXPECT_EQ(r.snapshots[0].row(13), padded(""));
            cfgtr_test::CfgtrMachine host;
            host.script.type(typed);
            for (int i = 0; i < 25; ++i) host.script.key(8);
            host.script.snapshot();
            testing_machine::RunResult h = host.runCfgtr("");
            ASSERT_EQ(h.snapshots.size(), 1u);
            dos_screens::expectSameScreen(r.snapshots[0], h.snapshots[0]);
        };
        add(s);
    }
}

// The harness itself: FEED's keys while DOS reads them or looks busy.
void addFeedScenarios(const std::function<void(Scenario)>& add) {
    {
        // CHILD.EXE /KEYS reads a line and then single characters through
        // DOS: FEED answers the keyboard from inside DOS, takes its screen
        // copies there and runs dry there, and writes its files once DOS is
        // free. DOS ends the line with a carriage return alone: "x" lands on
        // the "a".
        Scenario s;
        s.name = "KeysReadThroughDosWhileTheScriptRunsOut";
        s.program = "CHILD.EXE";
        s.line = "/KEYS";
        s.host = false;
        s.mayFail = true;
        s.exitCode = anyExitCode;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.type("ab");
            d.snapshot();
            d.line("c");
            d.type("x");
            d.snapshot();
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            EXPECT_TRUE(r.dry);
            EXPECT_FALSE(r.timedOut);
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 2u) << d.readFile("CHILD.LOG");
            EXPECT_EQ(lines[1], "[abc]x");
            ASSERT_EQ(r.snapshots.size(), 2u);
            EXPECT_EQ(r.snapshots[0].row(1), padded("ab"));
            EXPECT_EQ(r.snapshots[1].row(1), padded("xbc"));
            for (int i = 0; i < 2; ++i) EXPECT_EQ(r.snapshots[size_t(i)].row(2), padded("")) << i;
        };
        add(s);
    }
    {
        // CHILD.EXE /BUSY reads keys while DOS looks busy (InDOS, then the
        // critical-error flag, set by hand). The screen copies taken
        // meanwhile reach the disk only once DOS is free: at DOS's idle call
        // INT 28h, at the timer tick; each shows the screen of the moment
        // the key was asked for, not of the moment it was written. FreeDOS
        // runs a call made with the critical-error flag set on a stack of
        // its own, InDOS left alone: the flag set by hand is no state of its.
        Scenario s;
        s.name = "FeedWritesOnlyWhileDosIsFree";
        s.engines = dosBoxes;
        s.program = "CHILD.EXE";
        s.line = "/BUSY";
        s.host = false;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.snapshot();
            d.type("kpx");
            d.snapshot();
            d.type("k");
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 2u) << d.readFile("CHILD.LOG");
            EXPECT_EQ(lines[1], "[copies 0 0 1 1 2]");
            ASSERT_EQ(r.snapshots.size(), 2u);
            EXPECT_EQ(r.snapshots[0].ch(1, 1), 'A');
            EXPECT_EQ(r.snapshots[1].ch(1, 1), 'B');
            EXPECT_EQ(r.finalScreen.ch(1, 1), 'C');
        };
        add(s);
    }
}

// What only the FreeDOS engine does: the QEMU monitor types keys and resets
// the machine, a second floppy is B:, and C: stays a disk from run to run.
void addFreeDosScenarios(const std::function<void(Scenario)>& add) {
    {
        // The script is empty: FEED lets the BIOS answer, and the keys come
        // from the monitor once the batch has come this far (keys typed
        // while the machine boots are lost); the run ends when they are used
        // up.
        Scenario s;
        s.name = "KeysTypedThroughTheMonitorReachDos";
        s.engines = freeDosAlone;
        s.program = "CHILD.EXE";
        s.line = "/KEYS";
        s.host = false;
        s.mayFail = true;
        s.exitCode = anyExitCode;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.before = {"ECHO ready"};
            d.waitFor("ready");
            for (const char* k : {"shift-h", "i", "ret"}) d.sendKey(k);
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            EXPECT_TRUE(r.dry);
            EXPECT_FALSE(r.timedOut);
            Lines lines = childLines(d);
            ASSERT_EQ(lines.size(), 2u) << d.readFile("CHILD.LOG");
            EXPECT_EQ(lines[1], "[Hi]");
            EXPECT_EQ(r.diskCheck, "");
        };
        add(s);
    }
    {
        Scenario s;
        s.name = "FloppyBIsReadAndItsFilesCopied";
        s.engines = freeDosAlone;
        s.line = "/ver";
        s.host = false;
        s.exitCode = anyExitCode;
        s.setUp = [](Session& d) {
            std::string floppy = d.dir() + ".b.img";
            std::string cmd = "mkfs.fat -C '" + floppy + "' 1440 >/dev/null && echo floppy > '" + floppy +
                              ".txt' && MTOOLSRC=/dev/null mcopy -i '" + floppy + "' '" + floppy + ".txt' ::/X.TXT";
            ASSERT_EQ(std::system(("PATH=$PATH:/usr/sbin:/sbin; " + cmd).c_str()), 0);
            d.floppyB = floppy;
            d.before = {"COPY B:\\X.TXT C:\\Y.TXT"};
        };
        s.dosShows = [](Session& d, const Outcome&) {
            std::remove(d.floppyB.c_str());
            std::remove((d.floppyB + ".txt").c_str());
            EXPECT_EQ(d.readFile("Y.TXT"), "floppy\n");
        };
        add(s);
    }
    {
        // The child waits for a line when the monitor resets the machine:
        // the swap file stays behind on C:, the disk consistent, and the next
        // boot's TRX runs on it.
        Scenario s;
        s.name = "AResetWhileAChildRunsLeavesTheDiskToTheNextRun";
        s.engines = freeDosAlone;
        s.ems = false;
        s.line = std::string(threeFilesLine) + " /2/KEYS";
        s.files = threeFiles;
        s.host = false;
        s.mayFail = true;
        s.exitCode = -1;
        s.childTails = {" -x C:\\C.TXT /y /KEYS "};
        s.setUp = [](Session& d) {
            d.key(dos_engine::keyEnter);
            d.type("qz");
            d.waitFor("qz");
            d.resetMachine();
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            EXPECT_TRUE(r.reset);
            EXPECT_EQ(r.diskCheck, "");
            EXPECT_TRUE(d.exists("SWAP.$$$"));
            d.keys.clear();
            d.monitor.clear();
            Outcome again = d.run("TRX.EXE", "/ver");
            ASSERT_EQ(again.failure, "");
            EXPECT_FALSE(again.reset);
            EXPECT_EQ(again.exitCode, 0);
            EXPECT_EQ(again.finalScreen.row(1), padded("Tarvello  v 1.40"));
            EXPECT_EQ(again.diskCheck, "");
        };
        add(s);
    }
    // Ctrl-C and Ctrl-Break typed on the keyboard (the QEMU monitor's
    // keys): in the menu they end it as Escape does, and while a child reads
    // keys through DOS they end the child, and the menu comes back; never
    // 255, never a menu left on the screen, no swap file left.
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        for (bool duringChild : {false, true}) {
            Scenario s;
            s.name = std::string(key[5] == 'c' ? "CtrlC" : "CtrlBreak") + "TypedIn" +
                     (duringChild ? "AChildEndsIt" : "TheMenuEndsIt");
            s.engines = freeDosAlone;
            s.line = "/FA.TXT /CCHILD.EXE /1/KEYS";
            s.files = {{"A.TXT", "x"}};
            s.host = false;
            s.mayFail = true;
            s.tailsChecked = false;
            std::string k = key;
            s.setUp = [k, duringChild](Session& d) {
                d.waitFor("A.TXT");
                if (duringChild) {
                    d.sendKey("ret");
                    d.sendKey("q");
                    d.waitFor("q");  // the child's line input has it
                }
                d.sendKey(k);
                if (duringChild) {
                    d.waitFor("A.TXT");
                    d.sendKey("esc");
                }
            };
            s.absent = {"SWAP.$$$"};
            s.dosShows = [duringChild](Session& d, const Outcome& r) {
                EXPECT_FALSE(r.timedOut);
                for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' ')) << row;
                EXPECT_EQ(childLines(d).size(), duringChild ? 1u : 0u) << d.readFile("CHILD.LOG");
                EXPECT_EQ(r.diskCheck, "");
            };
            add(s);
        }
    }
    {
        // FreeCOM on the floppy with memory managers keeps its own image in
        // XMS while a program runs. On each machine TRX swaps to what is
        // there, runs its child and ends; the shell comes back and runs the
        // batch's next line.
        struct Case {
            const char* name;
            bool ems, umb;
            const char* emsField;  // "-": no EMS device (NOEMS leaves INT 67h
            bool umbThere;         // answering, but names no EMMXXXX0)
        } cases[] = {
            {"TheShellComesBackAfterTrxWithHimemXAndJemm386", true, true, nullptr, true},
            {"TheShellComesBackAfterTrxWithJemm386Noems", false, true, "-", true},
            {"TheShellComesBackAfterTrxWithJemm386Noram", true, false, nullptr, false},
            {"TheShellComesBackAfterTrxWithHimemXAlone", false, false, "-", false},
        };
        for (const Case& c : cases) {
            Scenario s;
            s.name = c.name;
            s.engines = freeDosAlone;
            s.line = threeFilesLine;
            s.files = threeFiles;
            s.ems = c.ems;
            s.xms = true;
            s.umb = c.umb;
            s.host = false;
            s.tailsChecked = false;
            s.setUp = [](Session& d) {
                if (!freedos::hasMemoryManagers()) GTEST_SKIP() << "no floppy with memory managers";
                d.key(dos_engine::keyEnter);
                d.key(dos_engine::pauseMark);
                d.key(dos_engine::keyEscape);
                d.after.push_back("CHILD /NOFILL after");
            };
            s.absent = {"SWAP.$$$"};
            Case k = c;
            s.dosShows = [k](Session& d, const Outcome&) {
                Lines lines = childLines(d);
                ASSERT_EQ(lines.size(), 2u) << d.readFile("CHILD.LOG");
                EXPECT_EQ(dosTail(lines[0]), " -x C:\\C.TXT /y ");
                EXPECT_FALSE(sawSwapFile(lines[0])) << lines[0];
                EXPECT_EQ(dosTail(lines[1]), " /NOFILL after");
                if (k.emsField)
                    EXPECT_EQ(dosField(lines[1], "ems"), k.emsField) << lines[1];
                else
                    EXPECT_NE(dosField(lines[1], "ems"), "-") << lines[1];
                EXPECT_NE(dosField(lines[1], "xms"), "-") << lines[1];
                EXPECT_EQ(dosField(lines[1], "umb") != "-", k.umbThere) << lines[1];
            };
            add(s);
        }
    }
    {
        // The release as a FreeDOS user gets it: TARVELLO.IMG as a
        // write-protected B:, TRX and CFGTR run from there (CFGTR checks its
        // own file on B:), and the sample configuration gives its menu, the
        // swap file on C:.
        struct Case {
            const char* name;
            const char* program;
            const char* tail;
            const char* firstRow;  // of the final screen, or of the menu
        } cases[] = {
            {"TheReleasesTrxRunsFromAReadOnlyFloppy", "B:\\BIN\\TRX.EXE", "/ver", "Tarvello  v 1.40"},
            {"TheReleasesCfgtrRunsFromAReadOnlyFloppy", "B:\\BIN\\CFGTR.EXE", "/ver", "Config Tarvello 1.0"},
            {"TheReleasesSampleMenuRunsFromAReadOnlyFloppy", "B:\\BIN\\TRX.EXE", "/@B:\\DOC\\TARVELLO\\CONFIG.TR",
             nullptr},
        };
        for (const Case& c : cases) {
            Scenario s;
            s.name = c.name;
            s.engines = freeDosAlone;
            s.program = c.program;
            s.line = c.tail;
            s.files = {{"README.TXT", "read me\r\n"}};
            s.host = false;
            bool menu = c.firstRow == nullptr;
            s.setUp = [menu](Session& d) {
                d.floppyB = PACKAGE_IMG;
                if (menu) {
                    d.snapshot();
                    d.key(dos_engine::keyEscape);
                }
            };
            s.absent = {"SWAP.$$$"};
            std::string firstRow = c.firstRow ? c.firstRow : "";
            s.dosShows = [menu, firstRow](Session&, const Outcome& r) {
                if (menu) {
                    ASSERT_EQ(r.snapshots.size(), 1u);
                    EXPECT_NE(r.snapshots[0].row(1).find("Text files: Space marks, Enter shows, Esc ends"),
                              std::string::npos)
                        << r.snapshots[0].dump();
                    EXPECT_NE(r.snapshots[0].dump().find("README.TXT"), std::string::npos) << r.snapshots[0].dump();
                } else {
                    EXPECT_EQ(r.finalScreen.row(1), padded(firstRow)) << r.finalScreen.dump();
                }
                EXPECT_EQ(r.diskCheck, "");
            };
            add(s);
        }
    }
    {
        // The guide's first steps on the release floppy, without EMS or
        // XMS: in B:\DOC\TARVELLO no swap file can be made, and TRX /? says
        // why in a second line (tests/screens/trx-no-swap.txt), as the host
        // does.
        Scenario s;
        s.name = "TheUsageOnTheReadOnlyReleaseSaysWhyThereIsNoSwapSpace";
        s.engines = freeDosAlone;
        s.program = "B:\\BIN\\TRX.EXE";
        s.line = "/?";
        s.ems = false;
        s.host = false;
        s.exitCode = 1;
        s.screens = {{-1, "trx-no-swap", 1}};
        s.setUp = [](Session& d) {
            d.floppyB = PACKAGE_IMG;
            d.before = {"B:", "CD \\DOC\\TARVELLO"};
            d.after = {"C:"};
        };
        s.dosShows = [](Session&, const Outcome& r) {
            ASSERT_EQ(screens::lines("trx-no-swap").size(), 2u);
            EXPECT_EQ(r.diskCheck, "");
        };
        add(s);
    }
    {
        // CFGTR on the same keyboard: Ctrl-C at the first question and
        // Ctrl-Break on the colour screen (the interview answered from the
        // script) cancel it; CONFIG.TR stays byte for byte as it was.
        const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
        struct Case {
            const char* name;
            const char* key;
            const char* waitFor;  // the screen that takes the key
            bool answerInterview;
        } cases[] = {{"CtrlCTypedInCfgtrCancelsIt", "ctrl-c", "Enter the full path/file specification", false},
                     {"CtrlBreakTypedInCfgtrCancelsIt", "ctrl-pause", "Press ESC when you are done.", true}};
        for (const Case& c : cases) {
            Scenario s;
            s.name = c.name;
            s.engines = freeDosAlone;
            s.program = "CFGTR.EXE";
            s.files = {{"CONFIG.TR", old}};
            s.host = false;
            s.mayFail = true;
            s.exitCode = 130;
            Case k = c;
            s.setUp = [k](Session& d) {
                if (k.answerInterview)
                    for (const char* a : {"", "", "N", "", "", "", "", "", "", "N", "", "N", "N"}) d.line(a);
                d.waitFor(k.waitFor);
                d.sendKey(k.key);
            };
            s.absent = {"CONFIG.$$$"};
            s.dosShows = [old](Session& d, const Outcome& r) {
                EXPECT_FALSE(r.timedOut);
                EXPECT_EQ(d.readFile("CONFIG.TR"), old);
                EXPECT_EQ(r.finalScreen.row(16).substr(0, 47), "Cancelled: the old CONFIG.TR is left as it was.")
                    << r.finalScreen.dump();
                EXPECT_EQ(r.diskCheck, "");
            };
            add(s);
        }
    }
}

// The host's screens of a menu of A.TXT whose command is CHILD.EXE: the
// menu (drawn whole: its last row shows), the menu after one run from it
// (the look for a waiting key after the run passed by), and the end by
// Escape.
testing_machine::RunResult hostMenuRunAndEnd(const std::string& line) {
    testing_machine::Machine host;
    std::string c = host.mount('C');
    host.setCurrent('C');
    // A child that starts and ends, writing nothing, as DOS's CHILD.EXE.
    host.writeFile('C', "CHILD.EXE", "#!/bin/sh\n");
    chmod((c + "/CHILD.EXE").c_str(), 0755);
    host.writeFile('C', "A.TXT", "x");
    host.script.snapshot().key(13).wait(20).snapshot().key(27);
    return host.runTrx(line);
}

// TRX ended by its own Escape (4Dh gives 0000h), on the host's screens: the
// monitor's copies of the menu before and after the run, and the end; no
// swap file on C:, and C: consistent.
void expectEndedInOrder(const Outcome& r, const Session& s, const testing_machine::RunResult& host) {
    ASSERT_TRUE(host.ok()) << host.failure;
    ASSERT_EQ(host.snapshots.size(), 2u);
    EXPECT_FALSE(r.timedOut) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.endType, 0);
    ASSERT_EQ(r.monitorScreens.size(), 2u) << r.failure;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "the menu after the run" : "the menu");
        dos_screens::expectHostsScreen(r.monitorScreens[i], host.snapshots[i], 0);
    }
    {
        SCOPED_TRACE("the end");
        dos_screens::expectHostsScreen(r.finalScreen, host.finalScreen, 0);
    }
    EXPECT_FALSE(s.exists("SWAP.$$$"));
    EXPECT_EQ(r.diskCheck, "");
}

// The menu is up: its copy; keys; half a second of the machine's time, by
// which the run has cleared the screen or is over, and the menu back; its
// copy again.
void aroundOneRun(Session& s, const std::vector<std::string>& keys) {
    s.waitFor("[PGDN]");
    s.monitorSnapshot();
    s.typeInOneGo(keys);
    s.waitGuestTicks(9);
    s.waitFor("[PGDN]");
    s.monitorSnapshot();
}

// Breaks typed on FreeDOS's keyboard while TRX's own time runs, and critical
// errors in TRX's own I/O.
void addFreeDosBreakScenarios(const std::function<void(Scenario)>& add) {
    const std::string line = "/FA.TXT /CCHILD.EXE";
    // With BREAK ON, Ctrl-C or Ctrl-Break typed at once after Enter (with
    // it, and 10 to 120 emulated ms later: during the swap-out, EXEC, the
    // child, the swap-back): DOS never ends TRX, whose own time takes no
    // break; the child may take it. The menu comes back as the host's,
    // Escape ends it in order.
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        for (int ms : {0, 10, 25, 50, 80}) {
            Scenario s;
            s.name =
                std::string(key[5] == 'c' ? "CtrlC" : "CtrlBreak") + std::to_string(ms) + "MsAfterEnterNeverEndsTrx";
            s.engines = freeDosAlone;
            s.line = line;
            s.files = {{"A.TXT", "x"}};
            s.cycles = "fixed 3000";
            s.mouse = Mouse::none;
            s.host = false;
            s.mayFail = true;
            s.tailsChecked = false;
            std::string k = key;
            s.setUp = [k, ms](Session& d) {
                d.before = {"BREAK ON"};
                if (ms == 0)
                    aroundOneRun(d, {"ret-" + k});
                else
                    aroundOneRun(d, {"ret " + std::to_string(ms), k});
                d.sendKey("esc");
            };
            s.dosShows = [line](Session& d, const Outcome& r) {
                expectEndedInOrder(r, d, hostMenuRunAndEnd(line));
                EXPECT_LE(childLines(d).size(), 1u) << d.readFile("CHILD.LOG");
                for (const dos_engine::Screen& m : r.monitorScreens) EXPECT_EQ(m.dump().find("^C"), std::string::npos);
            };
            add(s);
        }
    }
    // A Ctrl-C or Ctrl-Break typed during the swap-out (with Enter, and
    // 10 ms after it; the swap file, whose swap-out lasts past 10 ms) at
    // BREAK ON is TRX's: DOS does not find it at EXEC's entry, so the screen
    // cleared for the child shows no "^C" before the child's own first line
    // at the top (CHILD.EXE /MARK writes it through the BIOS and waits for
    // Space), the child is not broken off (its line is written), and the run
    // ends in order.
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        for (int ms : {0, 10}) {
            Scenario s;
            s.name = std::string(key[5] == 'c' ? "CtrlC" : "CtrlBreak") + std::to_string(ms) +
                     "MsAfterEnterNeverShowsOnTheChildsScreen";
            s.engines = freeDosAlone;
            s.line = "/FA.TXT /CCHILD.EXE /1/MARK";
            s.files = {{"A.TXT", "x"}};
            s.ems = false;
            s.cycles = "fixed 3000";
            s.mouse = Mouse::none;
            s.host = false;
            s.mayFail = true;
            s.tailsChecked = false;
            s.absent = {"SWAP.$$$"};
            std::string k = key;
            s.setUp = [k, ms](Session& d) {
                d.before = {"BREAK ON"};
                d.waitFor("[PGDN]");
                if (ms == 0)
                    d.typeInOneGo({"ret-" + k});
                else
                    d.typeInOneGo({"ret " + std::to_string(ms), k});
                d.waitFor("CHILD STARTED");
                d.monitorSnapshot();
                d.sendKey("spc");
                d.waitFor("[PGDN]");
                d.sendKey("esc");
            };
            s.dosShows = [](Session& d, const Outcome& r) {
                EXPECT_FALSE(r.timedOut) << r.failure;
                EXPECT_EQ(r.exitCode, 0);
                EXPECT_EQ(r.endType, 0);
                ASSERT_EQ(r.monitorScreens.size(), 1u) << r.failure;
                const dos_engine::Screen& child = r.monitorScreens[0];
                EXPECT_EQ(child.row(1), "CHILD STARTED" + std::string(80 - 13, ' ')) << child.dump();
                EXPECT_EQ(child.dump().find("^C"), std::string::npos) << child.dump();
                EXPECT_EQ(childLines(d).size(), 1u) << d.readFile("CHILD.LOG");
                EXPECT_EQ(r.diskCheck, "");
            };
            add(s);
        }
    }
    {
        // Three quick Ctrl-C in the menu, typed while it is busy (the
        // script's feeder holds keys back for a second meanwhile): the first
        // ends it as Escape does; DOS takes none of the others while TRX
        // ends, nor shows "^C" on its last screen.
        Scenario s;
        s.name = "ThreeQuickCtrlCInTheMenuEndItInOrder";
        s.engines = freeDosAlone;
        s.line = line;
        s.files = {{"A.TXT", "x"}};
        s.cycles = "fixed 3000";
        s.mouse = Mouse::none;
        s.host = false;
        s.mayFail = true;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            d.before = {"BREAK ON"};
            d.waitTicks(18);
            d.waitFor("[PGDN]");
            d.typeInOneGo({"ctrl-c 10", "ctrl-c 10", "ctrl-c"});
        };
        s.absent = {"SWAP.$$$"};
        s.dosShows = [line](Session&, const Outcome& r) {
            testing_machine::RunResult host = hostMenuRunAndEnd(line);
            ASSERT_TRUE(host.ok()) << host.failure;
            EXPECT_FALSE(r.timedOut) << r.failure;
            EXPECT_EQ(r.endType, 0);
            dos_screens::expectHostsScreen(r.finalScreen, host.finalScreen, 0);
            EXPECT_EQ(r.diskCheck, "");
        };
        add(s);
    }
    // A critical error in TRX's own I/O is answered Fail by TRX: with the
    // swap file on a floppy taken out while the menu is up, the run is
    // skipped; with the command on one, EXEC fails. No "Abort, Retry"
    // prompt: the line that says the command did not start, and after its
    // key the menu as it was; Escape (the floppy back in) ends in order with
    // no swap file left on either drive, both consistent.
    struct Case {
        const char* name;
        bool swapFileOnB;
        const char* notStarted;
    } cases[] = {
        {"ACriticalErrorWhileTheSwapFileIsWrittenFailsThatStep", true,
         "Cannot run CHILD.EXE: TRX could not swap itself out [Press any key to continue]"},
        {"ACriticalErrorWhileTheCommandIsReadFailsThatStep", false, "Cannot run B:\\CHILD.EXE: "},
    };
    for (const Case& c : cases) {
        Scenario s;
        s.name = c.name;
        s.engines = freeDosAlone;
        s.program = c.swapFileOnB ? "C:\\TRX.EXE" : "TRX.EXE";
        s.ems = false;  // the swap file
        s.line = c.swapFileOnB ? line : "/FA.TXT /CB:\\CHILD.EXE";
        s.files = {{"A.TXT", "x"}};
        s.mouse = Mouse::none;
        s.host = false;
        s.mayFail = true;
        bool onB = c.swapFileOnB;
        std::string notStarted = c.notStarted;
        s.setUp = [onB](Session& d) {
            dos_scenario::writableFloppyB(d, {d.dir() + "/A.TXT", std::string(DOS_BIN_DIR) + "/CHILD.EXE"});
            if (onB) {
                d.before = {"B:"};
                d.after = {"C:"};
            }
            d.waitFor("[PGDN]");
            d.monitorSnapshot();
            d.ejectB();
            d.sendKey("ret");
            d.waitFor("[Press any key to continue]");
            d.monitorSnapshot();
            d.sendKey("spc");
            d.waitFor("[PGDN]");
            d.monitorSnapshot();
            d.insertB();
            d.sendKey("esc");
        };
        s.absent = {"SWAP.$$$"};
        s.dosShows = [onB, notStarted, line](Session& d, const Outcome& r) {
            testing_machine::RunResult host = hostMenuRunAndEnd(line);
            ASSERT_TRUE(host.ok()) << host.failure;
            EXPECT_FALSE(r.timedOut) << r.failure;
            EXPECT_EQ(r.endType, 0);
            ASSERT_EQ(r.monitorScreens.size(), 3u) << r.failure;
            const dos_engine::Screen& said = r.monitorScreens[1];
            EXPECT_EQ(said.row(1).substr(0, notStarted.size()), notStarted) << said.dump();
            for (int row = 2; row <= 25; ++row) EXPECT_EQ(said.row(row), std::string(80, ' ')) << said.dump();
            EXPECT_EQ(r.monitorScreens[2].cells, r.monitorScreens[0].cells) << r.monitorScreens[2].dump();
            if (onB) {
                SCOPED_TRACE("the host's menu");
                dos_screens::expectHostsScreen(r.monitorScreens[0], host.snapshots[0], 0);
            }
            dos_screens::expectHostsScreen(r.finalScreen, host.finalScreen, 0);
            EXPECT_EQ(r.diskCheck, "");
            std::string names = freedos::floppyNames(d.floppyB);
            EXPECT_EQ(names.find("SWAP"), std::string::npos) << names;
            EXPECT_EQ(freedos::checkFloppy(d.floppyB), "");
            unlink(d.floppyB.c_str());
        };
        add(s);
    }

    {
        // DOS's Ctrl-C checking comes back as the user left it: as at TRX's
        // start, or as a shell run from the menu set it (BREAK there).
        struct Case {
            const char* name;
            const char* atStart;
            const char* inTheChild;  // "" no run
            const char* atEnd;
        } cases[] = {{"BreakOnIsGivenBack", "BREAK ON", "", "break is on"},
                     {"BreakOffIsGivenBack", "BREAK OFF", "", "break is off"},
                     {"BreakOnThatAChildSetIsGivenBack", "BREAK OFF", "@BREAK ON\r\n", "break is on"},
                     {"BreakOffThatAChildSetIsGivenBack", "BREAK ON", "@BREAK OFF\r\n", "break is off"}};
        for (const Case& c : cases) {
            Scenario s;
            s.name = c.name;
            s.engines = freeDosAlone;
            s.line = "/FA.TXT /C" + dos_engine::shellPath() + " /1/C /1SETB.BAT";
            s.files = {{"A.TXT", "x"}, {"SETB.BAT", c.inTheChild}};
            s.mouse = Mouse::none;
            s.host = false;
            s.mayFail = true;
            s.tailsChecked = false;
            Case k = c;
            s.setUp = [k](Session& d) {
                d.before = {k.atStart};
                d.after = {"BREAK"};
                if (*k.inTheChild) {
                    d.key(dos_engine::keyEnter);
                    d.key(dos_engine::pauseMark);
                }
                d.key(dos_engine::keyEscape);
            };
            std::string atEnd = c.atEnd;
            s.dosShows = [atEnd](Session&, const Outcome& r) {
                std::string screen = r.finalScreen.dump();
                for (char& ch : screen) ch = char(std::tolower(uint8_t(ch)));
                EXPECT_NE(screen.find(atEnd), std::string::npos) << r.finalScreen.dump();
            };
            add(s);
        }
    }

    {
        // The swap file on a floppy taken out while the child runs: the
        // swap-back cannot read it, TRX's own handler fails the read (no
        // prompt) and TRX ends with 254 and its line, as when the file is
        // short.
        Scenario s;
        s.name = "ASwapBackThatCannotBeReadEndsWith254AndNoPrompt";
        s.engines = freeDosAlone;
        s.ems = false;  // the swap file, on B:
        s.program = "C:\\TRX.EXE";
        s.line = "/FA.TXT /CC:\\CHILD.EXE /1/KEYS";
        s.files = {{"A.TXT", "x"}};
        s.mouse = Mouse::none;
        s.host = false;
        s.mayFail = true;
        s.exitCode = 254;
        s.tailsChecked = false;
        s.setUp = [](Session& d) {
            dos_scenario::writableFloppyB(d, {d.dir() + "/A.TXT"});
            d.before = {"B:"};
            d.after = {"C:"};
            d.waitFor("[PGDN]");
            d.sendKey("ret");
            d.sendKey("q");
            d.waitFor("q");  // the child's line input has it
            d.ejectB();
            d.sendKey("ctrl-c");
        };
        s.dosShows = [](Session& d, const Outcome& r) {
            EXPECT_FALSE(r.timedOut) << r.failure;
            EXPECT_EQ(r.endType, 0);
            std::string screen = r.finalScreen.dump();
            EXPECT_NE(screen.find("TRX: memory could not be restored from the swap file (254)"), std::string::npos)
                << screen;
            EXPECT_EQ(screen.find("Abort"), std::string::npos) << screen;
            EXPECT_EQ(freedos::checkFloppy(d.floppyB), "");
            EXPECT_EQ(r.diskCheck, "");
            unlink(d.floppyB.c_str());
        };
        add(s);
    }
}

// What only DOSBox-X can set up: processors before the 386.
void addDosBoxXScenarios(const std::function<void(Scenario)>& add) {
    struct Case {
        const char* name;
        const char* cpu;
        const char* program;
    } cases[] = {{"TrxRefusesThe8086", "8086", "TRX.EXE"},
                 {"CfgtrRefusesThe8086", "8086", "CFGTR.EXE"},
                 {"TrxRefusesThe286", "286", "TRX.EXE"},
                 {"CfgtrRefusesThe286", "286", "CFGTR.EXE"}};
    for (const Case& c : cases) {
        Scenario s;
        s.name = c.name;
        s.engines = dosBoxXAlone;
        s.program = c.program;
        s.line = "/ver";
        s.host = false;
        s.exitCode = 2;
        std::string cpu = c.cpu;
        s.setUp = [cpu](Session& d) { d.cpu = cpu; };
        s.absent = {"SWAP.$$$"};
        s.dosShows = [](Session&, const Outcome& r) {
            ASSERT_TRUE(r.finalScreen.valid());
            EXPECT_EQ(r.finalScreen.row(1), padded("This program needs an 80386 or later processor."));
            for (int row = 1; row <= 25; ++row) {
                SCOPED_TRACE(row);
                if (row > 1) EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' '));
                EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, '\x07'));
            }
        };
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
    addMenuScenarios(add);
    addChildScenarios(add);
    addSwapSpaceScenarios(add);
    addSwapScenarios(add);
    addFatalEndScenarios(add);
    addShellScenarios(add);
    addCfgtrScenarios(add);
    addFeedScenarios(add);
    addFreeDosScenarios(add);
    addFreeDosBreakScenarios(add);
    addDosBoxXScenarios(add);
    return t;
}

}  // namespace

TEST_P(DosBuild, RunsAsWritten) { dos_scenario::run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, DosBuild, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });
