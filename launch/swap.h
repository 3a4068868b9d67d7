// The swap space: reserved once at start-up in EMS or a swap file, released at
// every orderly end, and used by the swap-out around every child.
#ifndef TARVELLO_LAUNCH_SWAP_H
#define TARVELLO_LAUNCH_SWAP_H

#include <stdint.h>

#include "common/text.h"

// Puts the release of the swap space at the head of the exit procedures.
void installSwapRelease();
// The start-up step: reserves the swap space with "SWAP.$$$", or writes
// "Unable to allocate swap space" and ends with exit code 1.
void reserveSwapAtStartup();

#endif
