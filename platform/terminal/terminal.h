// The front end of the host executables.
#ifndef TARVELLO_TERMINAL_TERMINAL_H
#define TARVELLO_TERMINAL_TERMINAL_H

namespace terminal {
// Sets up the simulated machine for a program started from a shell: C: on the
// host root, the working directory current, the arguments as command tail.
void start(int argc, char** argv);
}

#endif
