// The mouse of the DOS build (INT 33h: reset, show and hide, status in
// virtual pixels) against FEED's scripted driver: the scenarios of the test
// machine's mouse suite, each written once and played on the DOS engine and
// on the host build, every screen the same cell for cell, the mouse cursor
// included: where the host's driver has it shown, FEED's driver has drawn
// it, as DOS drivers do, in the cell's attribute ANDed and XORed with 77h.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/host/machine.h"
#include "tests/dos/dos_build_test.h"
#include "tests/dos/dosbox.h"
#include "tests/dos/scenario.h"
#include "tests/support/screens.h"
#include "tests/machine/test_machine.h"

using dosbox::Outcome;
using dosbox::Session;
using testing_machine::RunResult;
using dos_scenario::Both;
using dos_scenario::expectHostsScreen;

namespace {

class DosMouse : public DosBuild {};

std::string fileName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "N%03d.TXT", i);
    return name;
}

struct Played {
    Outcome dos;
    RunResult host;
};

// TRX with the command line over files N001.TXT to N<files>.TXT, on both
// machines; mouse says whether the host has a driver.
Played play(Session& dos, int files, const std::string& line, bool mouse, const std::function<void(Both&)>& steps) {
    testing_machine::Machine host;
    host.config.mouse = mouse;
    host.mount('C');
    host.setCurrent('C');
    for (int i = 1; i <= files; ++i) {
        dos.writeFile(fileName(i), "");
        host.writeFile('C', fileName(i), "");
    }
    host.writeFile('C', "CHILD.EXE", "");
    Both both(dos, host.script);
    steps(both);
    Played p;
    p.dos = dos.run("TRX.EXE", line);
    p.host = host.runTrx(line);
    return p;
}

// Choices yellow on blue (1Eh), the bar black on cyan (30h), a marked entry
// black on white (70h), under the bar light red on magenta (5Ch).
const char* menuLine = "/F*.TXT /CCHILD.EXE /A114 /A21 /A30 /A43 /A912 /A05";

void expectHostsScreens(const Played& p) {
    ASSERT_EQ(p.dos.failure, "");
    ASSERT_TRUE(p.host.ok()) << p.host.failure;
    EXPECT_EQ(p.dos.exitCode, p.host.exitCode);
    ASSERT_EQ(p.dos.snapshots.size(), p.host.snapshots.size());
    ASSERT_EQ(p.host.probes.size(), p.host.snapshots.size());
    for (size_t i = 0; i < p.dos.snapshots.size(); ++i) {
        SCOPED_TRACE("snapshot " + std::to_string(i));
        expectHostsScreen(p.dos.snapshots[i], p.host.snapshots[i], p.host.probes[i]);
    }
    SCOPED_TRACE("final screen");
    expectHostsScreen(p.dos.finalScreen, p.host.finalScreen, 0);
}

// What the screens show, checked on the host's (the DOS screens are the
// same, but for the mouse cursor).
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

const std::string mouseBar22 = screens::lines("keybar-mouse")[0];
const std::string keyboardBar22 = screens::lines("keybar-keyboard")[0];

}  // namespace

TEST_F(DosMouse, ClicksOnEntriesRunMarkAndMissAsOnTheHost) {
    Session s;
    Played p = play(s, 45, menuLine, true, [](Both& b) {
        b.key('a').snapshot();  // the list in name order, the cursor at the centre
        b.click(1, 20, 7).snapshot();  // left: entry 26 runs; the run's cleared screen
        b.key('x').snapshot();         // and the menu drawn again
        b.click(2, 1, 4).snapshot();   // right: the bar on entry 3, marked
        b.click(2, 1, 4).snapshot();   // and unmarked
        b.click(2, 13, 5).snapshot();  // the gap cell before a name is that name's: entry 24
        // Clicks that do nothing.
        const int misses[][3] = {{1, 5, 1},  {2, 40, 1}, {1, 5, 24},  {1, 5, 25}, {1, 13, 22}, {1, 52, 22},
                                 {1, 65, 23}, {1, 27, 12}, {1, 78, 5}, {3, 5, 5},  {4, 5, 5}};
        for (const auto& m : misses) b.click(uint16_t(m[0]), m[1], m[2]).snapshot();
        b.key(27);
    });
    expectHostsScreens(p);
    ASSERT_EQ(p.dos.snapshots.size(), 17u);
    EXPECT_EQ(s.readFile("CHILD.LOG").substr(0, 15), "[ C:\\N026.TXT ]") << s.readFile("CHILD.LOG");
    const auto& shot = p.host.snapshots;
    EXPECT_EQ(shot[0].row(22), testing_machine::padded(mouseBar22));
    EXPECT_EQ(nameAt(shot[2], 26), "N026.TXT");
    EXPECT_EQ(barAt(shot[2]), 26);
    EXPECT_EQ(barAt(shot[3]), 3);
    EXPECT_EQ(shot[3].attr(1, 4), 0x5C);
    EXPECT_EQ(shot[4].attr(1, 4), 0x30);
    EXPECT_EQ(barAt(shot[5]), 24);
    EXPECT_EQ(shot[5].attr(14, 5), 0x5C);
    for (size_t i = 6; i < shot.size(); ++i) {
        SCOPED_TRACE("miss " + std::to_string(i - 5));
        // The same menu (on DOS only the mouse cursor moved).
        for (int r = 1; r <= 25; ++r) {
            EXPECT_EQ(shot[i].row(r), shot[5].row(r)) << r;
            EXPECT_EQ(shot[i].attrs(r), shot[5].attrs(r)) << r;
        }
    }
}

TEST_F(DosMouse, TheWordsOfTheKeyBarActAsTheirKeys) {
    Session s;
    Played p = play(s, 250, menuLine, true, [](Both& b) {
        b.click(1, 14, 23).snapshot();  // Desc. sort
        b.click(1, 38, 23).snapshot();  // Ascend sort
        b.click(1, 40, 23).snapshot();  // Page Up: round to the last page
        b.click(1, 64, 23).snapshot();  // Page Down: the first again
        b.click(1, 14, 22).snapshot();  // Mark All
        b.click(1, 12, 22).snapshot();  // Unmark All, the last cell of its word
        b.click(1, 43, 22).snapshot();  // Help
        b.click(1, 5, 5).snapshot();    // a click closes it and does nothing more
        b.click(1, 27, 22).snapshot();  // Mode Change: the keyboard's key bar
        // A button pressed while the mouse is off is never read, and is gone
        // when the mouse comes back (a reset lets the buttons go).
        b.mouseTo(5, 5).press(1).snapshot();
        b.key('c').snapshot();
        b.key(27);
    });
    expectHostsScreens(p);
    ASSERT_EQ(p.dos.snapshots.size(), 11u);
    const auto& shot = p.host.snapshots;
    const char* first[] = {"N250.TXT", "N001.TXT", "N241.TXT", "N001.TXT"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nameAt(shot[i], 1), first[i]) << i;
    EXPECT_EQ(shot[4].attr(14, 2), 0x70);  // marked
    EXPECT_EQ(shot[5].attr(14, 2), 0x1E);  // unmarked
    EXPECT_EQ(shot[6].row(1).substr(0, 26), "           Tarvello v 1.40");
    EXPECT_EQ(barAt(shot[7]), 1);
    EXPECT_EQ(shot[8].row(22).substr(0, keyboardBar22.size()), keyboardBar22);
    EXPECT_EQ(p.dos.snapshots[9].cells, p.dos.snapshots[8].cells);
    EXPECT_EQ(barAt(shot[10]), 1);
    EXPECT_EQ(shot[10].row(22).substr(0, mouseBar22.size()), mouseBar22);
    EXPECT_FALSE(s.exists("CHILD.LOG"));
}

TEST_F(DosMouse, AClickOnExitLeavesTheMenu) {
    Session s;
    Played p = play(s, 3, menuLine, true, [](Both& b) { b.click(1, 4, 23); });
    expectHostsScreens(p);
    EXPECT_EQ(p.dos.exitCode, 0);
}

TEST_F(DosMouse, HoldingTheButtonOnPageDownTurnsAPageEveryQuarterSecond) {
    // Each hold counts from the status call that first sees the press; each
    // page takes a quarter of a second. Fixed cycles: the program's own work
    // takes the same emulated time on any host (QEMU's clock is the host's:
    // there the margins of 50 ms and more between a hold's end and the next
    // quarter second make it safe).
    Session s;
    s.cycles = "fixed 20000";
    Played p = play(s, 500, menuLine, true, [](Both& b) {
        b.key('a');
        for (uint32_t ms : {100, 400, 650, 900}) b.mouseTo(55, 23).press(1).wait(ms).release().snapshot();
        b.key(27);
    });
    expectHostsScreens(p);
    // Pages start at 1, 121, 241, 361 and 481: one, two, three and four
    // pages on, round from the last to the first.
    const char* first[] = {"N121.TXT", "N361.TXT", "N121.TXT", "N001.TXT"};
    ASSERT_EQ(p.host.snapshots.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(nameAt(p.host.snapshots[i], 1), first[i]) << i;
}

TEST_F(DosMouse, WithoutAMouseTheKeyboardsKeyBarAndNoCursor) {
    for (Session::Mouse mouse : {Session::Mouse::none, Session::Mouse::noDriver}) {
        SCOPED_TRACE(mouse == Session::Mouse::none ? "a driver that finds no mouse" : "no driver");
        Session s;
        s.mouse = mouse;
        // C finds no mouse to switch to; the help screen closes with a key.
        Played p = play(s, 45, menuLine, false,
                        [](Both& b) { b.snapshot().key('c').snapshot().key('h').snapshot().key('x').key(27); });
        expectHostsScreens(p);
        ASSERT_EQ(p.host.snapshots.size(), 3u);
        EXPECT_EQ(p.host.snapshots[0].row(22).substr(0, keyboardBar22.size()), keyboardBar22);
        EXPECT_EQ(p.dos.snapshots[1].cells, p.dos.snapshots[0].cells);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p.host.probes[size_t(i)], 0);
    }
}

// The engine's own driver, where it has one (DOSBox 0.74 and DOSBox-X): the
// same menu, its cursor at the centre, shown and hidden as FEED's is.
TEST_F(DosMouse, TheEnginesOwnDriverShowsTheSameMenu) {
    if (!dosbox::hasOwnMouseDriver()) GTEST_SKIP() << "no mouse driver of the engine's own";
    Session s;
    s.mouse = Session::Mouse::engine;
    Played p = play(s, 45, menuLine, true,
                    [](Both& b) { b.snapshot().key('h').snapshot().key('x').snapshot().key(27); });
    expectHostsScreens(p);
}
