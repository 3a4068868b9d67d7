// Run-time pieces that the host and the DOS platform share: they rest only
// on other platform services, so one source serves both builds.
#ifndef TARVELLO_PLATFORM_SHARED_H
#define TARVELLO_PLATFORM_SHARED_H

// Empties the dynamic memory and clears the random seed (a machine reset).
void resetHeapAndRandom();

#endif
