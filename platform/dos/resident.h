// The resident swap routine of the real-mode build (swap16.S).
#ifndef TARVELLO_DOS_RESIDENT_H
#define TARVELLO_DOS_RESIDENT_H

#include <stdint.h>

#include "platform/memory.h"

enum { residentMediumNone = 0, residentMediumEms = 1, residentMediumFile = 2 };

// What the routine copies into its working area on entry.
struct __attribute__((packed)) ResidentCall {
    FarPtr program;     // length-prefixed program name
    FarPtr parameters;  // length-prefixed tail text
    uint32_t bytes;     // bytes in the saved region
    uint16_t emsHandle;
    uint16_t emsFrame;
    uint16_t fileHandle;
    uint16_t psp;
    FarPtr regionStart;  // first byte of the saved region
    uint8_t medium;
};
static_assert(sizeof(ResidentCall) == 25, "the layout swap16.S reads");

extern "C" uint16_t residentSwapExec(const ResidentCall* call);
extern "C" char residentSwapArea[];
extern "C" char residentSwapEnd[];

// The first byte after the swap routine: the start of the saved region.
inline FarPtr savedRegionStart() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    FarPtr p = {uint16_t(uintptr_t(residentSwapEnd)), cs};
    return p;
}

// The first paragraph beyond the block DOS allotted at load time (the word
// at offset 2 of the segment prefix), offset 0.
inline FarPtr memoryBlockEnd(uint16_t psp) {
    uint16_t top;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:2, %0" : "=r"(top) : "r"(psp));
    FarPtr p = {0, top};
    return p;
}

#endif
