// Mouse actions on the menu screen turned into key codes.
#ifndef TARVELLO_MENU_MOUSE_ACTIONS_H
#define TARVELLO_MENU_MOUSE_ACTIONS_H

#include <stdint.h>

#include "common/mouse_state.h"

// Turns a button state at a text position into a key code (and whether it is
// an extended key); may move current to a clicked entry.
uint8_t mouseAction(uint16_t buttons, int16_t column, int16_t row, int16_t& current, int16_t pageStart,
                    int16_t pageCount, bool& extended);

#endif
