// The front end of the host executables: the simulated machine on the
// terminal the program was started from.
#ifndef TARVELLO_TERMINAL_TERMINAL_H
#define TARVELLO_TERMINAL_TERMINAL_H

namespace terminal {

// What the terminal shows after the program ends: TRX gives the user's screen
// back (the alternate screen of xterm-like terminals), CFGTR leaves its last
// screen in place, as on DOS.
enum class LastScreen { givenBack, stays };

// The exit code of a program that needs the full screen where there is no
// terminal for it (standard output is none, or TERM=dumb).
enum { noTerminalCode = 120 };

// Sets up the simulated machine for a program started from a shell: C: on the
// host root, the working directory current, the arguments as command tail,
// and this terminal as screen, keyboard and mouse.
void start(int argc, char** argv, LastScreen last = LastScreen::givenBack);

}  // namespace terminal

#endif
