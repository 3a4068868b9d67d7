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

#endif
