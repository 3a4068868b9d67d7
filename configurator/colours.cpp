// The colour set-up screen: each menu part shown in its own colours, changed
// with the arrow and page keys.
#include "common/keys.h"
#include "configurator/internal.h"
#include "platform/console.h"

PartColour partColours[partCount + 1];

namespace {
enum { labelRow = 9, markerColumn = 27 };

const char* const labels[partCount + 1] = {
    "",
    "Menu Choices             ",
    "Hilight bar              ",
    "Menu Title               ",
    "Selected Items           ",
    "Selected+Highlited Items ",
};

void drawLabel(int part) {
    gotoXY(1, labelRow + part);
    setForeground(partColours[part].fore);
    setBackground(partColours[part].back);
    writeZ(labels[part]);
}

// One colour up or down, wrapping around between 0 and top. Kept out of line:
// inlined, g++ -m16 forms the address of the element as a 32-bit absolute
// that its 16-bit addressing cannot hold.
__attribute__((noinline)) void step(uint8_t& colour, bool up, uint8_t top) {
    if (up)
        colour = colour == top ? 0 : uint8_t(colour + 1);
    else
        colour = colour == 0 ? top : uint8_t(colour - 1);
}

void writeMarker(int part, const char* text) {
    gotoXY(markerColumn, labelRow + part);
    setForeground(15);
    setBackground(1);
    writeZ(text);
}
}  // namespace

void colourSetUp() {
    setBackground(1);
    clearScreen();
    showText(6, "Use left and right arrow keys to set the foreground color.");
    showText(7, "Use up and down arrow keys to select menu part to set up.");
    showText(8, "Use PgUp and PgDn to set background colors.");
    showText(9, "Press ESC when you are done.");
    for (int k = 1; k <= partCount; ++k) drawLabel(k);
    int selected = 1;
    writeMarker(selected, "<------");
    setCursorHidden(true);
    bool done = false;
    while (!done) {
        while (!keyPressed()) {
        }
        uint8_t key = readKey();
        if (key == keyCtrlC) cancelConfigurator();
        if (key == 0) {
            uint8_t scan = readKey();
            if (scan == scanUp || scan == scanDown) {
                writeMarker(selected, "        ");
                if (scan == scanUp)
                    selected = selected == 1 ? partCount : selected - 1;
                else
                    selected = selected == partCount ? 1 : selected + 1;
                writeMarker(selected, "<------");
            } else if (scan == scanLeft || scan == scanRight) {
                step(partColours[selected].fore, scan == scanRight, 15);
            } else if (scan == scanPgUp || scan == scanPgDn) {
                step(partColours[selected].back, scan == scanPgDn, 7);
            }
        } else if (key == keyEscape) {
            done = true;
        }
        drawLabel(selected);
    }
    setCursorHidden(false);
}
