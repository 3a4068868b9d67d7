#include "menu/mouse.h"

#include "menu/screen.h"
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

namespace {

enum { noAction = 0xFE, leftButton = 1, rightButton = 2 };

// The word of the mouse key bar under a column of row 22 or 23; each range
// is twelve cells from the start of a thirteen-cell column.
uint8_t keyBarCode(int16_t column, int16_t row, bool& extended) {
    static const uint8_t row22[5] = {'U', 'M', 'C', 'H', noAction};
    static const uint8_t row23[5] = {27, 'D', 'A', 0x49, 0x51};  // PgUp, PgDn extended
    if (column < 1 || column % 13 == 0 || column > 64) return noAction;
    int word = column / 13;
    if (row == 22) return row22[word];
    extended = word >= 3;
    return row23[word];
}

}  // namespace

uint8_t mouseAction(uint16_t buttons, int16_t column, int16_t row, int16_t& current,
                    int16_t pageStart, int16_t pageCount, bool& extended) {
    extended = false;
    // Every action takes this long, so a held button repeats four times a second.
    delayMs(250);
    if (buttons != leftButton && buttons != rightButton) return noAction;
    if (row >= 2 && row <= 21) {
        // The gap cell after a name belongs to the next column.
        int16_t q = int16_t(20 * (column / 13) + (row - 2));
        if (q >= pageCount) return noAction;
        drawEntry(current, pageStart, false);
        current = int16_t(pageStart + q);
        return buttons == leftButton ? 13 : ' ';
    }
    if (row == 22 || row == 23) return keyBarCode(column, row, extended);
    return noAction;
}
