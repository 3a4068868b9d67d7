// What the swap routine may call on DOS. The routine, its working area and
// everything declared here lie in the resident section, below the saved
// region: between the swap-out and the swap-back nothing else exists.
#ifndef TARVELLO_PLATFORM_SWAP_H
#define TARVELLO_PLATFORM_SWAP_H

#include <stdint.h>

#include "platform/memory.h"

#define RESIDENT_CODE __attribute__((section(".resident.text")))
#define RESIDENT_DATA __attribute__((section(".resident.data")))

// Segment of the program's segment prefix.
RESIDENT_CODE uint16_t residentPspSegment();
RESIDENT_CODE uint16_t residentPeekWord(uint16_t seg, uint16_t off);
// Far address of an object of the program (its segment and offset).
RESIDENT_CODE FarPtr residentFar(const void* p);
// The first byte after the swap routine.
RESIDENT_CODE FarPtr residentSavedStart();
// Copies count bytes as 16-bit words, then one byte when count is odd.
RESIDENT_CODE void residentCopy(FarPtr dst, FarPtr src, uint16_t count);

// INT 67h: 44h maps logical page into physical page 0 (the status, 0 for
// success); 47h and 48h save and restore the page map (status not needed).
RESIDENT_CODE uint8_t residentEmsMap(uint16_t handle, uint16_t logicalPage);
RESIDENT_CODE void residentEmsSaveMap(uint16_t handle);
RESIDENT_CODE void residentEmsRestoreMap(uint16_t handle);

// INT 21h, each 0 or the DOS error number: 42h 00h to offset 0, 3Fh and 40h
// with a far buffer, 45h, 3Eh, 4Ah, 29h 01h, 4Bh 00h.
RESIDENT_CODE int residentSeekStart(uint16_t handle);
RESIDENT_CODE int residentRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
RESIDENT_CODE int residentWrite(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
RESIDENT_CODE int residentDuplicate(uint16_t handle, uint16_t& duplicate);
RESIDENT_CODE void residentClose(uint16_t handle);
RESIDENT_CODE int residentResize(uint16_t seg, uint16_t paragraphs);
RESIDENT_CODE FarPtr residentParseFcb(FarPtr text, FarPtr fcb);
// Returns with SS:SP as they were before the call: EXEC does not preserve
// them on every DOS version.
RESIDENT_CODE int residentExec(FarPtr path, FarPtr paramBlock);
// 4Ch at once: no exit procedure runs.
[[noreturn]] RESIDENT_CODE void residentTerminate(uint8_t code);

// SS:SP (SS in the high word); loading them disables interrupts for the two
// moves. Loading the caller's stack also reloads the program's DS.
RESIDENT_CODE uint32_t residentStack();
RESIDENT_CODE void residentLoadStack(uint32_t ssSp);

#endif
