// State shared by the parts of the simulated machine.
#ifndef TARVELLO_HOST_INTERNAL_H
#define TARVELLO_HOST_INTERNAL_H

#include <cstdint>
#include <string>

namespace host {

// Each part puts its own state back to the start state.
void resetConsole();
void resetDrives();
void resetFiles();
void resetRuntime();
void resetMouse();
void resetMemory();
void resetEms();
void resetXms();
void resetCommandTail();

// One step of long work: lets the front end act on a request to end the
// program (Frontend::working) while the program's image is in place.
void workStep();

// Drives (dos_drives.cpp).
char currentDriveLetter();

// EMS (ems.cpp): whether a driver is installed (its device name opens).
bool emsInstalled();
// What a child may do to another program's pages: 512 zero bytes over the
// start of logical page 0 of handle, through physical page 1.
void zeroEmsPageStart(uint16_t handle);
// XMS (xms.cpp): 512 zero bytes over the start of handle's block.
void zeroXmsBlockStart(uint16_t handle);

// Conventional memory (memory.cpp).
// Host address of count bytes at a far address; ends the run as a machine
// fault when they do not lie in simulated memory or a mapped object.
unsigned char* resolveFar(uint16_t seg, uint16_t off, uint32_t count);
// EXEC's view of memory: the child takes the free memory above the program
// (which it overwrites), gives it back at its end, and may leave a block of
// paragraphs just above the program's block. False when it cannot start.
bool giveMemoryToChild(uint16_t minParagraphs);
void takeMemoryFromChild(uint16_t keepParagraphs);
// The run time takes its vectors over again after a run: the program's image
// must be what it was before the swap-out.
void checkImageAfterChild();
// Whether the program's image is whole in its block: not given to a child,
// nor back from one and not yet checked.
bool imageInPlace();
bool vectorsAreGivenBack();

}  // namespace host

#endif
