// Runs the DOS build on a DOS engine: a temporary directory as C: with the
// programs and the files a test puts there, keys and the mouse answered from
// a script by FEED.EXE (with copies of the text screen at chosen moments;
// FEED's INT 33h driver stands in for the engine's own), the exit code
// recorded by RUN.EXE, and the screen copied at the end. Three engines:
// Debian's DOSBox 0.74, DOSBox-X (WebAssembly under Node.js, see dosboxx.js)
// and FreeDOS under QEMU (see freedos.h), chosen for the whole test program
// by TRX_DOS_ENGINE ("dosbox", the default, "dosbox-x" or "freedos"); every
// scenario runs unchanged on each.
#ifndef TARVELLO_TESTS_DOS_ENGINE_H
#define TARVELLO_TESTS_DOS_ENGINE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace dos_engine {
class Session;
struct Outcome;
}  // namespace dos_engine
namespace freedos {
void run(dos_engine::Session& s, dos_engine::Outcome& result);
}

namespace dos_engine {

enum class Engine { dosbox, dosboxX, freedos };
Engine engine();
const char* engineName();  // "dosbox", "dosbox-x" or "freedos"
const char* engineName(Engine e);
// What the engine's DOS has: EMS, XMS and upper memory when the session asks
// for them (on FreeDOS the floppy with HimemX and Jemm386, when it is there:
// see freedos.h), a mouse driver of its own (FreeDOS's floppies load none;
// FEED's serves every engine), and where its COMMAND.COM is.
bool hasEms();
bool hasXms();
bool hasOwnMouseDriver();
std::string shellPath();

// The text screen as B800:0000 holds it: character and attribute per cell.
struct Screen {
    std::string cells;     // 4000 bytes
    int cursorShape = -1;  // a snapshot's: CH start line, CL end line; 2000h none
    bool valid() const { return cells.size() == 4000; }
    uint8_t ch(int column, int row) const { return uint8_t(cells[((row - 1) * 80 + column - 1) * 2]); }
    uint8_t attr(int column, int row) const { return uint8_t(cells[((row - 1) * 80 + column - 1) * 2 + 1]); }
    std::string row(int r) const;    // 80 characters
    std::string attrs(int r) const;  // 80 attribute bytes
    std::string dump() const;
};

// BIOS key words for the script.
enum : uint16_t {
    keyEnter = 0x1C0D,
    keyEscape = 0x011B,
    keySpace = 0x3920,
    keyBackspace = 0x0E08,
    keyDown = 0x5000,
    keyUp = 0x4800,
    keyRight = 0x4D00,
    keyLeft = 0x4B00,
    snapshotMark = 0xFFFF,
    pauseMark = 0xFFFE,  // the next look at the keyboard finds no key
    waitMark = 0xFFFD,
    mouseMoveMark = 0xFFFC,   // then x and y in virtual pixels
    mousePressMark = 0xFFFB,  // then the buttons
    mouseReleaseMark = 0xFFFA,
};

struct Outcome {
    int exitCode = -1;  // -1 when RUN.EXE left no code
    int endType = 0;    // how it ended (4Dh's AH): 1 Ctrl-C, 2 critical error, 3 resident
    bool dry = false;   // the key script ran out while a program waited
    bool timedOut = false;
    std::vector<Screen> snapshots;
    Screen finalScreen;
    std::string failure;
    // FreeDOS only: the run ended by a reset; fsck.fat's words on an
    // inconsistent C: ("" when consistent); the monitor's screen copies.
    bool reset = false;
    std::string diskCheck;
    std::vector<Screen> monitorScreens;
};

class Session {
public:
    Session();
    ~Session();
    // The host directory mounted as C:.
    const std::string& dir() const { return dir_; }
    void writeFile(const std::string& name, const std::string& content);
    std::string readFile(const std::string& name) const;
    bool exists(const std::string& name) const;

    // EMS, XMS and upper memory blocks (on DOSBox umb needs xms). On FreeDOS
    // they choose the memory managers' machine (freedos.h): EMS there always
    // comes with XMS.
    bool ems = true;
    bool xms = false;
    bool umb = false;
    // DOSBox-X only: [cpu] cputype ("" the engine's own; "8086" and "286"
    // cannot run the test tools, so run() then starts the program alone
    // and reads the exit code and the screen with 8086 means), [cpu] core,
    // [dos] ver.
    std::string cpu;
    std::string core;
    std::string dosVersion;
    // The mount's -size: bytes per sector, sectors per cluster, total and
    // free clusters ("" the engine's own).
    std::string mountSize;
    // [cpu] cycles: "" for max; "fixed N" makes the program's own work take
    // the same emulated time however fast the host is.
    std::string cycles;
    // INT 33h: FEED's two-button mouse, moved by the script; FEED's driver
    // answering that there is no mouse; no driver at all (vector 33h 0); or
    // the engine's own driver.
    enum class Mouse { scripted, none, noDriver, engine };
    Mouse mouse = Mouse::scripted;
    // The program started from the batch line by the shell, which builds its
    // command tail, in place of RUN.EXE's EXEC (whose own words take room).
    // No exit code is recorded then: DOSBox-X's shell looks at the keyboard
    // in the IF lines that would read ERRORLEVEL, after the script's end.
    bool viaShell = false;
    int timeLimitSeconds = 30;
    std::vector<uint16_t> keys;
    void key(uint16_t biosKey) { keys.push_back(biosKey); }
    void type(const std::string& text);  // one key per character
    void line(const std::string& text);  // the characters, then Enter
    void snapshot() { keys.push_back(snapshotMark); }
    // Looks at the keyboard find no key until the BIOS timer has counted
    // ticks (18.2 a second) from the first of them.
    void waitTicks(uint16_t ticks) {
        keys.push_back(waitMark);
        keys.push_back(ticks);
    }
    // The mouse steps, taken as the test machine takes them: a move and a
    // press when the program looks at the keyboard and finds nothing (a
    // press takes that whole look), a release once a status call has seen
    // the press. The pointer goes to the last virtual pixel of the cell, so
    // that a scale or a rounding that is off shows.
    void mouseTo(int column, int row);
    void press(uint16_t buttons) {
        keys.push_back(mousePressMark);
        keys.push_back(buttons);
    }
    void release() { keys.push_back(mouseReleaseMark); }
    void click(uint16_t buttons, int column, int row) {
        mouseTo(column, row);
        press(buttons);
        release();
    }

    // Runs program (TRX.EXE, CFGTR.EXE, ...) with the command tail, after the
    // screen is cleared in attribute 07h. Extra batch lines run before it,
    // and after it (before the final screen is copied).
    Outcome run(const std::string& program, const std::string& tail);
    std::vector<std::string> before;
    std::vector<std::string> after;

    // FreeDOS only (freedos.h): steps the QEMU monitor takes in order while
    // DOS runs, and a disk image attached as B: (write-protected unless
    // floppyBWritable).
    struct MonitorStep {
        enum Kind { waitText, sendKey, snapshot, reset, keysInOneGo, waitGuestTicks, ejectB, insertB } kind;
        std::string text;
    };
    std::vector<MonitorStep> monitor;
    void waitFor(const std::string& text) { monitor.push_back({MonitorStep::waitText, text}); }
    void sendKey(const std::string& qemuKey) { monitor.push_back({MonitorStep::sendKey, qemuKey}); }
    // Keys typed one after the other on the machine's own time: each is
    // queued behind the last (a hold time after the name, "ret 30", holds
    // the key 30 emulated milliseconds before it is let go and the next one
    // comes; QEMU's least is 10; "ret-ctrl-c" presses them together, in that
    // order). So the gap between two keys is emulated time, however busy
    // the host is.
    void typeInOneGo(const std::vector<std::string>& qemuKeys) {
        std::string text;
        for (const std::string& k : qemuKeys) text += (text.empty() ? "" : "\n") + k;
        monitor.push_back({MonitorStep::keysInOneGo, text});
    }
    // Waits until the BIOS's timer (0040:006Ch, 18.2 a second) has counted
    // ticks of the machine's time.
    void waitGuestTicks(int ticks) { monitor.push_back({MonitorStep::waitGuestTicks, std::to_string(ticks)}); }
    void monitorSnapshot() { monitor.push_back({MonitorStep::snapshot, ""}); }
    void resetMachine() { monitor.push_back({MonitorStep::reset, ""}); }
    // B: taken out of its drive, and put back (the same image).
    void ejectB() { monitor.push_back({MonitorStep::ejectB, ""}); }
    void insertB() { monitor.push_back({MonitorStep::insertB, ""}); }
    std::string floppyB;
    bool floppyBWritable = false;
    // The run's screens differ by engine as the test expects (a shell that
    // refuses a line, a swap file that does not come back): the engines'
    // comparison leaves them out.
    bool ownScreens = false;

private:
    friend void freedos::run(Session&, dos_engine::Outcome&);
    Outcome collect(Outcome& result);
    // Kept after the run when TRX_KEEP_DOSBOX_DIRS is set.
    test_support::TempDir tmp_{"/tmp/trx-dosbox-XXXXXX"};
    std::string dir_ = tmp_.path;
    std::vector<std::string> written_;  // names written since the last run
};

// Why the engine cannot run here, or "" when it can.
std::string unavailable();

// The scenario running now (the test's name). When TRX_DOS_SCREENS names a
// directory, the screens of its runs are kept in screensDir(engine()), one
// file a screen: <scenario>.<run>.s<snapshot> and <scenario>.<run>.final
// (.final.shell when the test's own batch lines ran after the program).
extern std::string scenario;
std::string screensDir(Engine e);  // "" without TRX_DOS_SCREENS
// A run the engine cannot make (one with EMS where there is none) keeps its
// number: the runs after it are named as on the other engines.
void skipRun();

}  // namespace dos_engine

#endif
