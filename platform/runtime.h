// Run time: program ends, exit procedures, dynamic memory, random numbers,
// the command tail and the interrupt vectors the run time takes over.
#ifndef TARVELLO_PLATFORM_RUNTIME_H
#define TARVELLO_PLATFORM_RUNTIME_H

#include <stddef.h>
#include <stdint.h>

typedef void (*ExitProc)();

// The head of the chain of exit procedures. An orderly end takes the head,
// clears it and calls it, and repeats while a procedure installed a new head;
// so a procedure that wants the chain to go on puts back the one it replaced.
ExitProc exitProc();
void setExitProc(ExitProc p);

// Orderly end: the exit procedures run, then DOS ends the program with the low
// 8 bits of code as exit code (INT 21h 4Ch).
[[noreturn]] void haltProgram(int code);
// Immediate end: INT 21h 4Ch at once; no exit procedure runs.
[[noreturn]] void terminateNow(uint8_t code);
// Run-time error: a one-line report ("Runtime error N"), then an orderly end
// with code N.
[[noreturn]] void runtimeError(int code);

// Dynamic memory: at most 22,512 bytes. A reservation that does not fit ends
// the program with run-time error 203 (out of dynamic memory).
typedef uint16_t HeapMark;
HeapMark heapMark();
void* heapReserve(uint16_t bytes);
// Gives back everything reserved since the mark.
void heapRelease(HeapMark mark);

// Pseudo-random generator.
void randomSeed(uint32_t seed);
// Uniform in 0 to n - 1; 0 when n is 0.
uint16_t randomBelow(uint16_t n);

// The DOS command tail of the segment prefix (offset 80h): count byte and up
// to 126 characters. Writes the characters into tail and returns the count.
int commandTail(char* tail, int max);

// The program's own file as a DOS path (on DOS: the name after the variables
// of the environment block), zero-terminated into dosPath (room for max
// bytes). Returns its length, 0 when the name is not known.
int programFileName(char* dosPath, int max);

// Exchanges the interrupt vectors that the run time took over at start-up with
// the values they had before: around a child, which must find DOS's own. The
// DOS build takes over 00h (divide error), 1Bh (Ctrl-Break), 23h (Ctrl-C) and
// 24h (critical error) and gives back 00h and 1Bh here; 23h and 24h go to the
// swap routine's own handlers for the run (which pass the child's on to
// DOS's) and come back here; the host machine takes none: it records which side is in force (so
// tests see the exchange on both sides of a run), and taking them over again
// after a child is where it checks the program's memory image.
void swapVectors();

// What tells this running program from every other, for the owner record of
// its swap file: a machine byte ('D' DOS, 'H' the simulated machine of a
// host) and eight bytes. DOS: the segment prefix, then the offset and value
// of tag, which the call gives a value of this start and which must lie in
// the part of the program that stays in memory while a child runs; the host:
// the process id and the process's start time.
enum { programIdBytes = 9 };
void programIdentity(uint32_t& tag, uint8_t (&id)[programIdBytes]);
// Whether the program that id names is proved gone: an id of this machine
// whose program does not run now. DOS: the memory block at that segment
// prefix is not a program's own block whose tag holds that value; the host:
// no process of that id started at that time. An id of the other machine
// proves nothing: false.
bool programGone(const uint8_t (&id)[programIdBytes]);
// Whether another program running on this machine keeps the swap file of
// this full name (zero-terminated, upper case) open, as far as memory shows
// it without the file being opened: on DOS, a program's own memory block in
// the chain of memory control blocks whose segment prefix holds the name at
// 80h, as TRX's does while its child runs (FreeDOS breaks an open file's
// reads when another handle opens it too, so a live swap file is never
// opened to read its record). The host machine sees no other process's
// memory: false (its files are proved live by their locks).
bool swapFileKeptInMemory(const char* fullName);

#endif
