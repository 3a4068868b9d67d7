// The terminal front end's own header: its state, and what each of its three
// parts offers the others.
//
//   terminal.cpp  the front end proper: the machine's polls, input, mouse, the
//                 picture, the hand-over around a child
//   modes.cpp     the terminal's modes and output: raw mode, taking and giving
//                 back the screen, waiting for a large enough window
//   signals.cpp   signals and ends: the handlers, suspend and resume, the
//                 reset after a crash, the end of the process
#ifndef TARVELLO_TERMINAL_INTERNAL_H
#define TARVELLO_TERMINAL_INTERNAL_H

#include <string>
#include <string_view>

#include "platform/host/machine.h"
#include "platform/terminal/render.h"

namespace terminal {

// What the terminal can do, found once at the start.
struct Capabilities {
    bool ttyIn = false, ttyOut = false;
    bool utf8 = true;
    bool alternateScreen = false;  // the user's screen comes back at the end
    bool lastStays = false;        // the last screen stays at the end (CFGTR)
    bool mouse = false;            // the terminal reports the mouse
    bool dumb = false;             // TERM=dumb: no cursor addressing
};

// What the terminal shows.
struct ScreenState {
    bool full = false;          // the program has gone full screen: the cells are the picture
    bool taken = false;         // the terminal is in the picture's modes now
    bool everTaken = false;     // a crash must give the terminal back
    bool dirty = false;         // cells changed since the last paint
    int lineColour = -1;        // attribute in force for line text on the terminal; -1 default
    int cursorShownState = -1;  // the terminal's cursor: 1 shown, 0 hidden, -1 unknown
    int columns = 80, rows = 25;
    Renderer renderer{ColourDepth::ansi16, true};
    // After a child: its output stays until the program draws, and the
    // alternate screen is entered again only then.
    bool holdAfterChild = false;
    bool alternatePending = false;
    host::Cell afterChildCells[25][80];
};

// How far the program's end has come.
struct EndState {
    bool underWay = false;
    int stalledMs = 0;      // time the end has waited for the terminal to take output
    int reraiseSignal = 0;  // the signal the process ends by, once the program has ended
};

// All of the front end's shared state: one terminal per process.
struct Terminal {
    std::string name;  // the program's file name, for the line without a terminal
    Capabilities can;
    ScreenState screen;
    EndState end;
};
extern Terminal tty;

// modes.cpp
void send(std::string_view s);
void keepOriginalModes();
void setRaw(bool on);
void takeScreen(bool first, bool enterAlternate = true);
void releaseScreen(bool ending);
void querySize();
void waitForSize();

// signals.cpp
void installHandlers();
// The descriptor that becomes readable when a handled signal arrives, and
// the drain after a poll found it so.
int wakeDescriptor();
void drainWakes();
// Acts on the signals that came: an end, a stop, a continue, a resize.
void handleSignals();
// Between the steps of long work: only an end or a stop is acted on.
void handleEndOrStop();
// The signal that asked the program to end; 0 while none did.
int endSignal();
// True once after each change of the window's size.
bool takeResize();
// While a child runs, Ctrl-C is the child's, and a stop is the child's too.
void setChildRunning(bool running);
// The child was stopped by sig: the program stops as well, until continued.
void stopWithChild(int sig);
// Ends the program with 128 + sig; its exit procedures run. With reraise the
// process then ends by the signal itself.
[[noreturn]] void endNow(int sig, bool reraise);
// The process ends with code, or by the signal that ended the program.
[[noreturn]] void endProcess(int code);

}  // namespace terminal

#endif
