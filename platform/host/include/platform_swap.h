// What the swap routine may call, on the simulated machine: the ordinary
// platform services, since nothing is placed in a resident section here.
// This is the one platform header chosen per target by include path (this
// folder for the host libraries, platform/dos/include for the DOS build),
// not at link time: the DOS routine needs its primitives inlined into the
// resident section.
#ifndef TARVELLO_PLATFORM_SWAP_H
#define TARVELLO_PLATFORM_SWAP_H

#include <stdint.h>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/host/internal.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/swap_layout.h"
#include "platform/xms.h"

#define RESIDENT_CODE
#define RESIDENT_DATA

inline FarPtr residentFar(const void* p) { return farAddress(p); }
inline void residentCopy(FarPtr dst, FarPtr src, uint16_t count) { farCopy(dst, src, count); }
inline void residentFrameCopy(bool out, uint16_t frameSeg, FarPtr p, uint16_t count) {
    FarPtr frame = {0, frameSeg};
    if (out)
        farCopy(frame, p, count);
    else
        farCopy(p, frame, count);
}

inline uint8_t residentEmsMap(uint16_t handle, uint16_t logicalPage) { return emsMap(handle, logicalPage, 0); }
inline void residentEmsSaveMap(uint16_t handle) { emsSaveMap(handle); }
inline void residentEmsRestoreMap(uint16_t handle) { emsRestoreMap(handle); }
inline void residentEmsFree(uint16_t handle) { emsFree(handle); }

// The driver's entry is what the DOS build calls; here the calls are direct.
inline void residentXmsFree(const void*, uint16_t handle) { xmsFree(handle); }
// The DOS build's EMS move is routine code called in the XMS driver's
// place; here its address only marks that the region moves whole.
inline const char residentEmsMove[1] = {0};
// The area's move k (0 out, 1 back) of the whole region: XMS's 0Bh or
// EMS's 57h, by the medium. Nonzero when it failed.
template <class Area>
inline uint8_t residentMoveWhole(Area& a, int k) {
    return a.medium == 3 ? xmsMove(a.moves[k].xms) : emsMoveRegion(a.moves[k].ems);
}
// The simulated machine has no upper memory: there is no block to free.
inline void residentFreeBlock(uint16_t) {}

// Blocks of 64 bytes: each block's sixteen 32-bit words (low byte first)
// added to the sum, which is then turned left by one bit; the bytes after
// the last whole block one by one, each added and the sum turned.
inline uint32_t residentCheckSum(FarPtr p, uint16_t count, uint32_t sum) {
    const unsigned char* b = host::resolveFar(p.seg, p.off, count);
    uint16_t i = 0;
    for (; uint16_t(count - i) >= 64; i = uint16_t(i + 64)) {
        for (int k = 0; k < 64; k += 4)
            sum += uint32_t(b[i + k]) | uint32_t(b[i + k + 1]) << 8 | uint32_t(b[i + k + 2]) << 16 |
                   uint32_t(b[i + k + 3]) << 24;
        sum = sum << 1 | sum >> 31;
    }
    for (; i < count; ++i) {
        sum += b[i];
        sum = sum << 1 | sum >> 31;
    }
    return sum;
}

inline int residentSeekTo(uint16_t handle, uint16_t offset) {
    uint32_t position;
    return dosSeek(handle, offset, seekStart, position);
}
inline int residentFileTransfer(bool out, uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return out ? dosWriteFar(handle, buffer, count, done) : dosReadFar(handle, buffer, count, done);
}
// The swap routine's copy loop: moves the saved region to the working
// area's medium (out) or back, in blocks of one EMS page (mapped into
// physical page 0) or one DOS read or write, each block at the region's
// offset with a segment 400h or 800h on from the last, the swap file's image
// at imageOffset; when the region moves whole (XMS, or EMS by 57h:
// moveEntry is set) nothing moves here. It takes the check value of the
// region as it goes: out it becomes checkValue, back it must equal it.
// False when a block could not be moved or, back, the region is not what
// went out. (The DOS build's is the same loop in assembly.)
template <uint16_t imageOffset, class Area>
inline bool residentMoveRegion(Area& a, bool out) {
    const bool whole = a.moveEntry.seg != 0;
    const bool ems = a.medium == mediumEms, file = a.medium == mediumFile;
    const uint16_t blockBytes = ems ? 16384 : 32768;
    if (ems)
        residentEmsSaveMap(a.handle);
    else if (file && residentSeekTo(a.fileHandle, imageOffset) != 0)
        return false;
    FarPtr region = a.regionStart;
    uint32_t sum = 0;
    bool moved = true;
    for (int32_t left = a.bytesToSwap, n = 0; left != 0; ++n) {
        uint16_t count = left > blockBytes ? blockBytes : static_cast<uint16_t>(left);
        if (whole) {
        } else if (ems) {
            moved = residentEmsMap(a.handle, uint16_t(n)) == 0;
            if (!moved) break;
            residentFrameCopy(out, a.emsFrame, region, count);
        } else if (file) {
            uint16_t done;
            moved = residentFileTransfer(out, a.fileHandle, region, count, done) == 0 && done == count;
            if (!moved) break;
        }
        sum = residentCheckSum(region, count, sum);
        left -= count;
        region.seg = static_cast<uint16_t>(region.seg + blockBytes / 16);
    }
    if (ems) residentEmsRestoreMap(a.handle);
    if (out) a.checkValue = sum;
    return moved && sum == a.checkValue;
}

inline bool residentDuplicate(uint16_t handle, uint16_t& duplicate) { return dosDuplicate(handle, duplicate) != 0; }
// The simulated machine has no Ctrl-C check inside DOS calls, no critical
// error handler and no upper memory: nothing to switch, to take out of the
// keyboard's buffer or to copy.
inline void residentBreakChecks(uint8_t) {}
inline uint8_t residentBreakChecksNow() { return 0; }
inline void residentDropWaitingBreaks() {}
template <class Area>
inline void residentTakeOver(Area&) {}
template <class Area>
inline void residentHandBack(const Area&) {}
inline void residentClose(uint16_t handle) { dosClose(handle); }

// The swap file's identity on the simulated machine: the host file that the
// handle has open against what its name holds in the directory it was opened
// in (kept open since), whatever has happened to the path meanwhile.
namespace host {
// Whether the name the handle was opened by still holds the handle's file.
bool handleHoldsItsName(uint16_t handle);
// Frees the handle without a DOS close, as DOS's handle table slot is freed.
void abandonHandle(uint16_t handle);
// Closes the handle and removes its name from the directory it was opened
// in, only while the name still holds the handle's file.
void removeOpenFile(uint16_t handle);
}  // namespace host

// Whether the handle's name holds its file (check); nothing to keep after a
// write (the machine knows the file by the handle).
inline bool residentSwapFileEntry(bool check, uint16_t handle, FarPtr, uint8_t (&)[9]) {
    return !check || host::handleHoldsItsName(handle);
}
inline void residentAbandon(uint16_t, uint16_t handle) { host::abandonHandle(handle); }
inline void residentRemoveSwapFile(uint16_t handle, FarPtr) { host::removeOpenFile(handle); }
inline void residentWriteText(const char* text, uint16_t count) { writeText(text, count); }
inline bool residentResize(uint16_t seg, uint16_t paragraphs) { return dosResizeBlock(seg, paragraphs) != 0; }
inline int residentExec(FarPtr path, FarPtr paramBlock) { return dosExec(path, paramBlock); }
[[noreturn]] inline void residentTerminate(uint8_t code) { terminateNow(code); }

// The host program keeps its own stack, and the routine its place; the
// switches have nothing to do.
inline void residentSaveStack(void*) {}
inline uint16_t residentLoadStack(const void*, uint16_t result) { return result; }
inline void residentUseStack(void*, uint16_t) {}

#endif
