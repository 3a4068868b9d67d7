// Expanded memory, LIM EMS through INT 67h. Every function returns the
// driver's status in AH: 0 for success.
#ifndef TARVELLO_PLATFORM_EMS_H
#define TARVELLO_PLATFORM_EMS_H

#include <stdint.h>

enum { emsPageBytes = 16384 };

// 41h: segment of the page frame.
uint8_t emsPageFrame(uint16_t& segment);
// 43h: allocates pages; handle receives the handle.
uint8_t emsAllocate(uint16_t pages, uint16_t& handle);
// 44h: maps logical page of handle into physical page (0 to 3) of the frame.
uint8_t emsMap(uint16_t handle, uint16_t logicalPage, uint8_t physicalPage);
// 45h.
uint8_t emsFree(uint16_t handle);
// 47h / 48h: save and restore the page map of handle.
uint8_t emsSaveMap(uint16_t handle);
uint8_t emsRestoreMap(uint16_t handle);
// 46h: the version the driver implements, in BCD (40h for 4.0).
uint8_t emsVersion(uint8_t& version);

// What function 57h (EMS 4.0) moves: conventional memory by segment and
// offset, expanded memory by handle, logical page and offset in the page;
// a region longer than a page goes on in the handle's next pages.
enum : uint8_t { emsConventional = 0, emsExpanded = 1 };
struct __attribute__((packed)) EmsMove {
    uint32_t length;
    uint8_t sourceType;
    uint16_t sourceHandle;  // 0 for conventional memory
    uint16_t sourceOffset;
    uint16_t sourceSegment;  // or logical page
    uint8_t destType;
    uint16_t destHandle;
    uint16_t destOffset;
    uint16_t destSegment;  // or logical page
};
static_assert(sizeof(EmsMove) == 18, "the move structure is 18 bytes");
// 57h 00h: moves the region without changing the frame's mapping.
uint8_t emsMoveRegion(const EmsMove& move);

#endif
