// Start of the services of the real-mode build, called by each program's entry.
#ifndef TARVELLO_DOS_START_H
#define TARVELLO_DOS_START_H

// Takes over the vectors of the run time.
void runtimeStart();

#endif
