// What the swap routine may call, on the simulated machine: the ordinary
// platform services, since nothing is placed in a resident section here.
#ifndef TARVELLO_PLATFORM_SWAP_H
#define TARVELLO_PLATFORM_SWAP_H

#include <stdint.h>

#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "platform/runtime.h"

#define RESIDENT_CODE
#define RESIDENT_DATA

inline uint16_t residentPspSegment() { return pspSegment(); }
inline uint16_t residentPeekWord(uint16_t seg, uint16_t off) { return peekWord(seg, off); }
inline FarPtr residentFar(const void* p) { return farAddress(p); }
inline FarPtr residentSavedStart() { return savedRegionStart(); }
inline void residentCopy(FarPtr dst, FarPtr src, uint16_t count) { farCopy(dst, src, count); }

inline uint8_t residentEmsMap(uint16_t handle, uint16_t logicalPage) { return emsMap(handle, logicalPage, 0); }
inline void residentEmsSaveMap(uint16_t handle) { emsSaveMap(handle); }
inline void residentEmsRestoreMap(uint16_t handle) { emsRestoreMap(handle); }

inline int residentSeekStart(uint16_t handle) {
    uint32_t position;
    return dosSeek(handle, 0, seekStart, position);
}
inline int residentRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return dosReadFar(handle, buffer, count, done);
}
inline int residentWrite(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return dosWriteFar(handle, buffer, count, done);
}
inline int residentDuplicate(uint16_t handle, uint16_t& duplicate) { return dosDuplicate(handle, duplicate); }
inline void residentClose(uint16_t handle) { dosClose(handle); }
inline int residentResize(uint16_t seg, uint16_t paragraphs) { return dosResizeBlock(seg, paragraphs); }
inline FarPtr residentParseFcb(FarPtr text, FarPtr fcb) { return dosParseFcb(text, fcb); }
inline int residentExec(FarPtr path, FarPtr paramBlock) { return dosExec(path, paramBlock); }
[[noreturn]] inline void residentTerminate(uint8_t code) { terminateNow(code); }

// The host program keeps its own stack; the switches have nothing to do.
inline uint32_t residentStack() { return 0; }
inline void residentLoadStack(uint32_t) {}

#endif
