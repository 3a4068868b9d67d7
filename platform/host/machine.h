// The simulated DOS machine: host-side set-up and the front end that supplies
// its input and shows its screen. Only host code (the front ends, the tests,
// the executables' entry points) includes this; the core never does.
#ifndef TARVELLO_HOST_MACHINE_H
#define TARVELLO_HOST_MACHINE_H

#include <cstdint>
#include <string>

namespace host {

// One text cell: character (code page 437) in the low byte, attribute above.
typedef uint16_t Cell;
inline Cell makeCell(uint8_t ch, uint8_t attr) { return Cell(ch | (attr << 8)); }
inline uint8_t cellChar(Cell c) { return uint8_t(c & 0xFF); }
inline uint8_t cellAttr(Cell c) { return uint8_t(c >> 8); }

struct Screen {
    Cell cells[25][80];
    int cursorColumn;  // 1-based
    int cursorRow;
    bool cursorHidden;  // the text cursor switched off (a terminal shows none in full screen)
};

// What the machine asks of whoever drives it: a terminal, or a test script.
class Frontend {
public:
    virtual ~Frontend() {}
    // Every poll of the keyboard, the mouse or the clock calls this first, so
    // that due input (keys, mouse state, time) can arrive.
    virtual void pump() {}
    // A poll found no key waiting: the program is idle. A terminal blocks
    // briefly here; a script moves its simulated clock on.
    virtual void idle() = 0;
    // Milliseconds since midnight.
    virtual uint32_t nowMs() = 0;
    virtual void delay(uint16_t ms) = 0;
    // The screen changed (full-screen mode only).
    virtual void screenChanged() {}
    // The program reset the mouse driver: no button change from before the
    // reset may reach a later read.
    virtual void mouseReset() {}
    // Text written while the console is still in line mode (before the first
    // clear or cursor move), with the attribute in force.
    virtual void lineText(const char* /*s*/, int /*n*/, uint8_t /*attr*/) {}
    // The first clear or cursor move: from here on the screen is the picture.
    virtual void enterFullScreen() {}
    // A report that asks for a key begins (reportWaitsForKey): false when
    // the key is not asked for, and the report's line goes elsewhere.
    virtual bool keyReportWaits() { return true; }
    // Around a child process: hand the terminal over and take it back.
    virtual void beforeChild() {}
    virtual void afterChild() {}
    // Long work of the machine (listing a large directory, searching it,
    // reading a file) calls this between its steps while the program's image
    // is in place, so that a request to end the program is acted on also
    // where no key is polled.
    virtual void working() {}
    // While a child runs: the host signal that asked the program to end, to
    // be passed on to the child; 0 while there is none.
    virtual int endRequest() { return 0; }
    // The child was stopped by sig: the program stops with it, and returns
    // here once it is continued.
    virtual void childStopped(int /*sig*/) {}
    // The program ends with this exit code (0 to 255). Must not return.
    [[noreturn]] virtual void programEnd(int code) = 0;
};

// Puts the machine into its start state: no drives but C: on the host root with
// the working directory as its current directory, an empty screen in light
// grey on black with the cursor at 1,1, no keys, no mouse driver, no EMS, no XMS, an
// empty command tail.
void reset();
// The program is about to run. Until it first waits for input or starts a
// child, each directory is listed at most once: its first listing serves
// the rest of the start also when the directory had just been changed (a
// listing is otherwise kept only once the directory's times lie safely in
// the past).
void programStarts();
// How many times the machine has read a host directory to list it.
unsigned long directoryListings();
void setFrontend(Frontend* f);
Frontend* frontend();

// Drives. letter 'A'..'Z'; hostDir an absolute host directory.
void mount(char letter, const std::string& hostDir);
void unmountAll();
void setCurrentDrive(char letter);
// dosDir without drive, "\" for the root, e.g. "\WORK".
void setCurrentDir(char letter, const std::string& dosDir);
// Host path of a DOS path (drive and directory resolved); empty when the drive
// is not mounted.
std::string hostPath(const std::string& dosPath);

// The command tail as DOS keeps it at 80h of the segment prefix: at most 126
// characters. From the arguments: each word after a blank, the first too.
void setCommandTail(const std::string& tail);
void setCommandTailFromArgs(int argc, char** argv);
// When the last tail set was longer than DOS's 126 characters: one line that
// says it was cut there, and where (what is read of the word cut, or the
// first word not read). Empty when it fit.
std::string tailCutNotice();

// Screen and keyboard.
Screen& screen();
// Whether the console is in full-screen mode (after the first clear or move).
bool fullScreen();
// Puts a BIOS key into the keyboard buffer (char in the low byte, scan code in
// the high byte; an extended key has char 0). False when the buffer (15 keys)
// is full.
bool pushKey(uint16_t biosKey);
int keysWaiting();
// Whether the program waits for the key that ends a report: a front end
// that can get no more input answers it with Enter (the program then ends
// with the report's code) instead of ending the program as on a hang-up.
bool waitingForKeyBeforeEnd();
// The whole lines the program wrote as text since it last cleared the
// screen or placed the cursor (in full-screen mode): the report of an end,
// which a front end that gives the user's screen back shows on it.
std::string reportLines();

// Mouse driver state.
struct MouseState {
    bool installed;
    int visibility;  // 0 visible, below 0 hidden
    uint16_t x, y;   // virtual pixels
    uint16_t buttons;
    unsigned reads;  // number of function-3 calls
};
MouseState& mouse();

// Free space that drive reports (36h), as set, even where the product does
// not fit a 32-bit signed number; by default what the host file system
// reports, cut so that it fits.
void setFreeSpace(char letter, uint16_t sectorsPerCluster, uint16_t freeClusters, uint16_t bytesPerSector);

// The host file that programFileName reports, as a DOS path on a mounted
// drive; empty (the start state) for the running executable itself.
void setProgramFile(const std::string& hostFile);

// The program's memory block: its size in paragraphs as DOS allotted it, and
// the bytes from the segment prefix to the start of the saved region (the
// resident part). By default 1200h paragraphs with 1A37h resident bytes.
// The image is filled with a fixed pattern; after every run the machine
// checks it byte for byte and ends the run with a report on stderr and
// SIGABRT when the swap-back did not restore it.
void setProgramImage(uint16_t blockParagraphs, uint32_t residentBytes);

// EMS: a driver with pages of 16 KB and handles, with or without a page frame
// (at D000h), of a version (BCD: 40h, 4.0, moves regions by 57h; 32h, 3.2,
// does not). Without this call no driver is installed.
void installEms(uint16_t pages, uint16_t handles = 64, bool withFrame = true, uint8_t version = 0x40);
uint16_t emsPagesAllocated();

// The drivers of the machine a user runs, the platform's choice (DOSBox also
// starts with EMS): EMS of 256 pages (4 MB), so that TRX swaps to EMS and
// never puts a swap file into the user's directory. TARVELLO_EMS in the
// environment sets the pages (0: no driver, the swap file is used); a value
// that is no number from 0 to 2048 is ignored. The tests start from reset()
// and choose their drivers themselves.
void installUserDrivers();
// Number of calls made to the driver so far.
unsigned emsCalls();

// XMS: a driver with kilobytes of extended memory in handles. Without this
// call no driver is installed.
void installXms(uint32_t kilobytes, uint16_t handles = 32);
uint32_t xmsKilobytesAllocated();
// Number of calls made to the driver so far.
unsigned xmsCalls();

// A child started by EXEC finds in its environment:
//   TARVELLO_MACHINE_REQUESTS  a file where it may write lines "key N" (a BIOS
//                              key word to leave in the keyboard buffer) and
//                              "keep N" (paragraphs to keep just above the
//                              program's block after it ends), "cd PATH"
//                              (the drive and directory it leaves current),
//                              "emsfree H" (it frees EMS handle H) and
//                              "emswrite H" (it writes 512 zero bytes over the
//                              start of logical page 0 of handle H),
//                              "xmsfree H" (it frees XMS handle H) and
//                              "xmswrite H" (it writes 512 zero bytes over the
//                              start of XMS handle H's block);
//   TARVELLO_MACHINE_PROGRAM   the program's DOS name as EXEC got it;
//   TARVELLO_MACHINE_TAIL      the command tail's characters (what a DOS
//                              program finds at 81h of its segment prefix);
//   TARVELLO_MACHINE_VECTORS   "system" when the program gave its interrupt
//                              vectors back before the run, else "program".

// For tests, kept across reset(): how long a child is given to end after a
// request to end the program was passed on to it, before it is killed (5000
// ms unless set), and a hook that every step of the machine's long work calls
// first (none unless set), so that a test can make that work last.
void setChildKillGraceMs(long ms);
void setWorkStepHook(void (*hook)());

// Fault injection, for tests: the DOS, EMS or other service named by key
// (for example "21:3F" for INT 21h function 3Fh, "67:44" for EMS map) fails
// with error after skip successful calls, for count calls (-1: from then on).
void failService(const std::string& key, int error, int skip = 0, int count = 1);
void clearFailures();
// Called by a service at its start: true, with error set, when this call is
// to fail.
bool injectedFailure(const char* key, int& error);

}  // namespace host

#endif
