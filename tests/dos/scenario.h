// The DOS scenarios written once: a scenario is a value (the program and
// its switches, the files, the input for both machines, what the screens,
// files and child logs must show), run by the table in scenarios_test.cpp on
// whichever DOS engine the test program runs on (every engine runs the
// whole table; a scenario may name the engines it needs) and, where it
// applies, on the test machine, whose screens the DOS ones must equal cell
// for cell. To add a scenario, add a value to the table: nothing is written
// per engine. What cannot be one value (runs compared with one another, a
// machine brought down again and again, the engines compared) is a test of
// the one fixture, DosBuild, in dosbox_test.cpp.
#ifndef TARVELLO_TESTS_DOS_SCENARIO_H
#define TARVELLO_TESTS_DOS_SCENARIO_H

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/machine.h"
#include "tests/dos/engine.h"
#include "tests/dos/freedos.h"
#include "tests/machine/test_machine.h"
#include "tests/support/child_log.h"
#include "tests/support/dos_screens.h"

namespace dos_scenario {

using dos_engine::Session;

// The cell of the host's mouse cursor (80 * (row - 1) + column), 0 while it
// is hidden or there is no driver.
inline int hostCursorCell() {
    const host::MouseState& m = host::mouse();
    if (!m.installed || m.visibility != 0) return 0;
    int x = m.x < 639 ? m.x : 639, y = m.y < 199 ? m.y : 199;
    return y / 8 * 80 + x / 8 + 1;
}

// One scenario's input, given once for both machines. A key on the host
// arrives while the program idles and is seen at its next look; FEED gives a
// key to the look that finds it, so on DOS a pause comes first.
class Both {
public:
    Both(Session& dos, testing_machine::Script& host) : dos_(dos), host_(host) {}
    Both& key(uint8_t ch) {
        host_.key(ch);
        dos_.key(dos_engine::pauseMark);
        dos_.key(ch);
        return *this;
    }
    Both& type(const std::string& text) {
        for (unsigned char c : text) key(c);
        return *this;
    }
    Both& mouseTo(int column, int row) {
        host_.mouseTo(column, row);
        dos_.mouseTo(column, row);
        return *this;
    }
    Both& press(uint16_t buttons) {
        host_.press(buttons);
        dos_.press(buttons);
        return *this;
    }
    Both& release() {
        host_.release();
        dos_.release();
        return *this;
    }
    Both& click(uint16_t buttons, int column, int row) { return mouseTo(column, row).press(buttons).release(); }
    // An extended key (0 and the scan code), the characters then Enter.
    Both& ext(uint8_t scan) {
        host_.ext(scan);
        dos_.key(dos_engine::pauseMark);
        dos_.key(uint16_t(scan << 8));
        return *this;
    }
    Both& line(const std::string& text) { return type(text).key(13); }
    // On DOS one look at the keyboard finds no key: the one TRX takes after
    // each child's run (the host's machine has no such look).
    Both& pause() {
        dos_.key(dos_engine::pauseMark);
        return *this;
    }
    // On DOS the wait is counted in BIOS timer ticks (18.2 a second), rounded
    // up: the first tick may come at once.
    Both& wait(uint32_t ms) {
        host_.wait(ms);
        dos_.waitTicks(uint16_t((ms * 182 + 9999) / 10000));
        return *this;
    }
    // The screen, and on the host where the mouse cursor is.
    Both& snapshot() {
        host_.snapshot().probe(hostCursorCell);
        dos_.snapshot();
        return *this;
    }

private:
    Session& dos_;
    testing_machine::Script& host_;
};

// A writable floppy as B: beside the session's directory, holding the host
// files; the path of its image.
inline std::string writableFloppyB(Session& s, const std::vector<std::string>& hostFiles) {
    std::string floppy = s.dir() + "/../" + s.dir().substr(s.dir().rfind('/') + 1) + ".b.img";
    std::string why = freedos::makeFloppy(floppy, hostFiles);
    EXPECT_EQ(why, "");
    s.floppyB = floppy;
    s.floppyBWritable = true;
    return floppy;
}

// Whether a swap file of the family is left in C:\.
inline bool anySwapFile(const Session& s) {
    for (const char* name : {"SWAP.$$$", "SWAP1.$$$", "SWAP2.$$$"})
        if (s.exists(name)) return true;
    return false;
}
// Whether the DOS child found a swap file beside it (a line of its log).
inline bool sawSwapFile(const std::string& line) { return line.find(" swap=1") != std::string::npos; }

// An exact screen of tests/screens/ on one of a run's screens: its lines
// from row on, a line longer than 80 going on in the next row as the
// console writes it; with rest, every row below is blank.
struct ExactScreen {
    int shot;  // the snapshot, -1 the final screen
    std::string file;
    int row = 1;
    bool rest = false;
    int line = -1;  // one line of the file (from 0), -1 all
};

struct Scenario {
    std::string name;  // letters and digits: the test's name
    std::string program = "TRX.EXE";
    std::string line;                                        // the switches
    std::vector<std::pair<std::string, std::string>> files;  // CONFIG.TR among them
    std::function<void(Both&)> input = [](Both&) {};
    // The machine's memory, as Session's: EMS (an engine without EMS runs
    // it with the swap file), XMS, upper memory blocks. On FreeDOS they pick
    // the floppy with HimemX and Jemm386 and its CONFIG.SYS (freedos.h):
    // ems and umb the full one, ems alone NORAM, umb alone NOEMS, xms alone
    // HimemX only; none the plain floppy.
    bool ems = true;
    bool xms = false;
    bool umb = false;
    dos_engine::Session::Mouse mouse = dos_engine::Session::Mouse::scripted;
    bool host = true;  // the test machine runs it too: every screen the same
    int exitCode = 0;  // anyExitCode: not checked (a start by the shell records none)
    std::vector<ExactScreen> screens;
    std::vector<std::string> childTails;  // C:\CHILD.LOG's tails in order
    bool tailsChecked = true;             // false: dosShows reads C:\CHILD.LOG itself
    std::vector<std::string> absent;      // files none of which is left
    std::string cycles;                   // as Session's
    // What the engine must have, or the scenario is skipped there: EMS, XMS
    // (and upper memory), one of the engines (empty: any).
    bool needsEms = false;
    bool needsXms = false;
    std::vector<dos_engine::Engine> engines;
    // The DOS session beyond the fields above (its machine, batch lines,
    // files made otherwise, keys of its own when the input is not the
    // host's), after the files and before the input.
    std::function<void(dos_engine::Session&)> setUp;
    bool mayFail = false;  // the engine's run may end otherwise than in order
    // What the DOS run must show besides; the session is there for its
    // files and for a run after this one.
    std::function<void(dos_engine::Session&, const dos_engine::Outcome&)> dosShows;
    // What the host's run must show besides (the DOS screens are the same).
    std::function<void(const testing_machine::RunResult&)> hostShows;
};
enum { anyExitCode = -1000 };

// Runs the scenario on the engine and, with host, on the test machine.
void run(const Scenario& s);
inline void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

}  // namespace dos_scenario

// The one fixture of the DOS tests: the rows of the table (TEST_P) and the
// tests that cannot be one (TEST_F). Each names its runs after itself and is
// skipped, with the reason, where the engine cannot run; a row also where
// the engine lacks what it needs.
class DosBuild : public ::testing::TestWithParam<dos_scenario::Scenario> {
protected:
    void SetUp() override;
};

#endif
