// Placeholders until the mouse interface and the interaction loop land.
#include "menu/menu.h"
#include "menu/mouse.h"
#include "platform/console.h"
#include "platform/mouse.h"

bool mousePresent;
uint16_t mouseButtons;
int16_t mouseColumn;
int16_t mouseRow;

uint16_t mouseReset() { return mouseDriverReset(); }
void mouseShow() { mouseDriverShow(); }
void mouseHide() { mouseDriverHide(); }
uint16_t mouseRead() { return 0; }
uint8_t mouseAction(uint16_t, int16_t, int16_t, int16_t&, int16_t, int16_t, bool& extended) {
    extended = false;
    return 0xFE;
}

void runMenu() {
    while (readKey() != 27) {
    }
}
