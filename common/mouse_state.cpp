#include "common/mouse_state.h"

#include "platform/console.h"
#include "platform/mouse.h"

bool mousePresent;
uint16_t mouseButtons;
int16_t mouseColumn;
int16_t mouseRow;

uint16_t mouseReset() { return mouseDriverReset(); }
void mouseShow() { mouseDriverShow(); }
void mouseHide() { mouseDriverHide(); }

uint16_t mouseRead() {
    uint16_t x, y;
    mouseButtons = mouseDriverRead(x, y);
    // 8 virtual pixels per text cell.
    mouseColumn = int16_t(x / 8 + 1);
    mouseRow = int16_t(y / 8 + 1);
    return mouseButtons;
}

bool waitForKeyOrButton() {
    for (;;) {
        if (mousePresent && mouseRead() != 0) return false;
        if (keyPressed()) return true;
    }
}

void takeKey() {
    if (readKey() == 0) readKey();
}

void waitForRelease() {
    if (!mousePresent) return;
    while (mouseRead() != 0) {
    }
}
