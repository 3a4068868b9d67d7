// The test machine: the simulated DOS machine with a scripted front end.
//
// A test mounts temporary directories as drives, writes a script of keys,
// mouse actions and clock time, and runs TRX or CFGTR in a child process (so
// that every run starts from fresh program state). It gets back the exit
// code, the screen at chosen moments and at the end, and the line output.
//
// Script steps are taken when the program polls for input and finds none
// (keys, button presses, snapshots), or as soon as their condition holds
// (a button release once the program has read the press, the end of a wait).
// A script that runs dry while the program waits ends the run with dry set.
#ifndef TARVELLO_TESTS_TEST_MACHINE_H
#define TARVELLO_TESTS_TEST_MACHINE_H

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/machine.h"
#include "tests/support/temp_dir.h"

namespace testing_machine {

// Extended key scan codes.
enum Scan : uint8_t {
    Home = 0x47,
    Up = 0x48,
    PgUp = 0x49,
    Left = 0x4B,
    Right = 0x4D,
    End = 0x4F,
    Down = 0x50,
    PgDn = 0x51
};

struct Step {
    enum Kind { Key, KeysTogether, MouseMove, MouseDown, MouseUp, Wait, Snapshot, Call, Probe } kind;
    std::vector<uint16_t> keys;  // BIOS key words
    int column = 0, row = 0;     // for MouseMove, 1-based cells
    uint16_t buttons = 0;
    uint32_t ms = 0;
    std::function<void()> call;  // runs inside the program's process
    std::function<int()> probe;  // runs inside the program's process; its value comes back
};

class Script {
public:
    Script& key(uint8_t ch);                                  // a plain key
    Script& ext(uint8_t scan);                                // an extended key: 0 + scan code
    Script& type(const std::string& text);                    // one key per character
    Script& line(const std::string& text);                    // the characters, then Enter
    Script& together(const std::vector<uint16_t>& biosKeys);  // all at once
    Script& mouseTo(int column, int row);
    Script& press(uint16_t buttons);
    Script& release();
    // Move, press, and release once the program has read the press.
    Script& click(uint16_t buttons, int column, int row);
    Script& wait(uint32_t ms);
    Script& snapshot();
    Script& call(std::function<void()> f);
    // Like call, taken when the program is idle; the value lands in RunResult::probes.
    Script& probe(std::function<int()> f);
    std::vector<Step> steps;
};

struct ScreenText {
    host::Screen screen;
    // Text of row r (1-based), 80 characters.
    std::string row(int r) const;
    // Attributes of row r as 80 bytes.
    std::string attrs(int r) const;
    uint8_t ch(int column, int row) const;
    uint8_t attr(int column, int row) const;
    // The whole screen as text, for failure messages.
    std::string dump() const;
};

// A row's expected text: the text and blanks to 80 characters. A text longer
// than a row fails the test and comes back whole, so the row differs too.
std::string padded(const std::string& text);
// A row's expected attributes, given as runs of (count, attribute).
std::string attrRuns(std::initializer_list<std::pair<int, uint8_t>> runs);
// Compares a whole row, text then attributes; differing attributes are told
// column by column, with the screen.
void expectRow(const ScreenText& s, int r, const std::string& text, const std::string& attrs);

struct RunResult {
    int exitCode = -1;
    bool dry = false;       // the script ran dry while the program waited
    bool timedOut = false;  // the run took longer than the limit
    bool crashed = false;   // the process died of a signal
    std::string failure;    // a readable account of what went wrong, if anything
    std::vector<ScreenText> snapshots;
    std::vector<int> probes;  // the values of the probe steps, in order
    ScreenText finalScreen;
    std::string lineOutput;  // text written before the first full-screen operation
    uint32_t simulatedMs = 0;
    bool ok() const { return !dry && !timedOut && !crashed; }
};

typedef void (*ProgramMain)();

struct Config {
    bool mouse = false;
    uint32_t startMs = 12 * 3600 * 1000;  // noon
    uint32_t tickMs = 10;                 // simulated time per idle poll
    int timeLimitSeconds = 30;
    // Runs in the program's process after the machine is set up, before the
    // program starts: for machine settings the test machine has no field for.
    std::function<void()> setUp;
    // Adds a set-up step after those setUp holds already.
    void alsoSetUp(std::function<void()> step);
    // Runs in the program's process when the program ends, by any way, for a
    // look at the machine's state that an end without exit procedures leaves.
    std::function<void()> atEnd;
    // Runs in the program's process whenever the screen or the mouse cursor
    // changes (full-screen mode), to watch what happens between two polls.
    std::function<void()> onScreenChanged;
};

// A simulated DOS machine over a temporary directory of its own, which holds
// the drives it mounts and goes with it.
class Machine {
public:
    // Creates an empty temporary directory mounted as the drive; returns its host path.
    std::string mount(char letter);
    // Mounts an existing host directory.
    void mountAt(char letter, const std::string& hostDir);
    void setCurrent(char letter, const std::string& dosDir = "\\");
    // Writes a file below a mounted drive's host directory ("SUB/A.TXT").
    void writeFile(char letter, const std::string& relPath, const std::string& content);
    std::string readFile(char letter, const std::string& relPath) const;
    bool exists(char letter, const std::string& relPath) const;
    std::string hostDir(char letter) const;

    Config config;
    Script script;

    RunResult run(ProgramMain program, const std::string& commandLine);
    RunResult runTrx(const std::string& commandLine);
    RunResult runCfgtr(const std::string& commandLine);

private:
    test_support::TempDir root_;
    std::vector<std::pair<char, std::string>> mounts_;
    char currentDrive_ = 'C';
    std::vector<std::pair<char, std::string>> currentDirs_;
};

// Puts the simulated machine into its start state in the test's own process,
// with the given drives mounted, for tests that call core operations directly.
// The front end answers every wait at once and ends the program by throwing.
void directMachine(const std::vector<std::pair<char, std::string>>& mounts, char current,
                   const std::vector<std::pair<char, std::string>>& currentDirs);
// Zero-fills the program-wide records of the core, as at program load.
void freshCoreState();

}  // namespace testing_machine

#endif
