// platform/shared holds what both platforms link, the host libraries and the
// DOS programs alike: the console's teletype and line input, the dynamic
// memory, the random generator and the run-time error. Each rests only on
// other platform services, so one source serves both builds.
#ifndef TARVELLO_PLATFORM_SHARED_H
#define TARVELLO_PLATFORM_SHARED_H

// Empties the dynamic memory and clears the random seed (a machine reset).
void resetHeapAndRandom();

#endif
