// The mouse: the driver's state as last read, and the waits that the menu and
// the launcher share. Without a driver (mousePresent false) only the keyboard
// counts.
#ifndef TARVELLO_COMMON_MOUSE_STATE_H
#define TARVELLO_COMMON_MOUSE_STATE_H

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

// Polls until a key is waiting or a button is down (the key stays waiting).
// Returns true for a key; a button down counts first.
bool waitForKeyOrButton();
// Takes one waiting key; an extended key is one key, its 0 and its scan code.
void takeKey();
// Waits until every button is up.
void waitForRelease();

#endif
