// Extended memory through the XMS driver: found by INT 2Fh 4300h, called at
// the far entry that 4310h gives. Each call returns 0 on success, else the
// driver's error code (what it leaves in BL, 80h and up).
#ifndef TARVELLO_PLATFORM_XMS_H
#define TARVELLO_PLATFORM_XMS_H

#include <stdint.h>

#include "platform/memory.h"

// What function 0Bh moves: a handle of 0 names conventional memory, and its
// offset is then a segment:offset (the segment in the high word).
struct __attribute__((packed)) XmsMove {
    uint32_t length;  // even
    uint16_t sourceHandle;
    uint32_t sourceOffset;
    uint16_t destHandle;
    uint32_t destOffset;
};
static_assert(sizeof(XmsMove) == 16, "the move structure is 16 bytes");

inline uint32_t xmsConventional(FarPtr p) { return uint32_t(p.seg) << 16 | p.off; }

// 4300h and 4310h: whether a driver is installed; entry receives its far
// entry point for the calls below.
bool xmsDriver(FarPtr& entry);
// 09h: kilobytes of extended memory; handle receives the handle.
uint8_t xmsAllocate(uint16_t kilobytes, uint16_t& handle);
// 0Ah.
uint8_t xmsFree(uint16_t handle);
// 0Bh.
uint8_t xmsMove(const XmsMove& move);

#endif
