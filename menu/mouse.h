// The mouse: access to the driver, and mouse actions turned into key codes.
#ifndef TARVELLO_MENU_MOUSE_H
#define TARVELLO_MENU_MOUSE_H

#include <stdint.h>

extern bool mousePresent;
extern uint16_t mouseButtons;  // bit 0 left, 1 right, 2 middle
extern int16_t mouseColumn;    // 1 to 80
extern int16_t mouseRow;       // 1 to 25

// Driver reset; the status: non-zero when a driver is installed.
uint16_t mouseReset();
void mouseShow();
void mouseHide();
// Reads buttons and position into the mouse state; returns the buttons.
uint16_t mouseRead();

// Turns a button state at a text position into a key code (and whether it is
// an extended key); may move current to a clicked entry.
uint8_t mouseAction(uint16_t buttons, int16_t column, int16_t row, int16_t& current,
                    int16_t pageStart, int16_t pageCount, bool& extended);

#endif
