// State shared by the parts of the simulated machine.
#ifndef TARVELLO_HOST_INTERNAL_H
#define TARVELLO_HOST_INTERNAL_H

#include <string>

namespace host {

// Each part puts its own state back to the start state.
void resetConsole();
void resetDrives();
void resetFiles();
void resetRuntime();
void resetMouse();

}  // namespace host

#endif
