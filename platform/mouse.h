// Mouse driver, INT 33h. Positions are in the driver's virtual pixels: 8 per
// text cell on the 80 x 25 screen, so column c (1-based) spans x = 8(c-1) to
// 8c-1. Without a driver every call does nothing and reset reports 0.
#ifndef TARVELLO_PLATFORM_MOUSE_H
#define TARVELLO_PLATFORM_MOUSE_H

#include <stdint.h>

// Function 0: status in AX, FFFFh with a driver, 0 without. The driver returns
// to its initial state: cursor hidden (visibility counter -1), buttons up.
uint16_t mouseDriverReset();
// Function 1: the visibility counter rises by one, up to 0; visible at 0.
void mouseDriverShow();
// Function 2: the counter falls by one; hidden below 0.
void mouseDriverHide();
// Function 3: buttons in BX (bit 0 left, 1 right, 2 middle), x in CX, y in DX.
uint16_t mouseDriverRead(uint16_t& x, uint16_t& y);

#endif
