#include "menu/mouse_actions.h"

#include "common/keys.h"
#include "menu/screen.h"
#include "platform/console.h"

namespace {

enum { noAction = 0xFE, leftButton = 1, rightButton = 2 };

// The mouse key bar's words stand in the page's columns: each word takes the
// first columnWidth - 1 cells of one, five words a row.
enum { barWords = 5 };

// The word of the mouse key bar under a column of its first two rows.
uint8_t keyBarCode(int16_t column, int16_t row, bool& extended) {
    static const uint8_t firstRow[barWords] = {'U', 'M', 'C', 'H', noAction};
    static const uint8_t secondRow[barWords] = {keyEscape, 'D', 'A', scanPgUp, scanPgDn};  // the last two extended
    if (column < 1 || column % columnWidth == 0 || column >= barWords * columnWidth) return noAction;
    int word = column / columnWidth;
    if (row == keyBarRow) return firstRow[word];
    extended = word >= 3;
    return secondRow[word];
}

}  // namespace

uint8_t mouseAction(uint16_t buttons, int16_t column, int16_t row, int16_t& current, int16_t pageStart,
                    int16_t pageCount, bool& extended) {
    extended = false;
    // Every action takes this long, so a held button repeats four times a second.
    delayMs(250);
    if (buttons != leftButton && buttons != rightButton) return noAction;
    if (row >= firstEntryRow && row <= lastEntryRow) {
        // The gap cell after a name belongs to the next column.
        int16_t q = int16_t(columnEntries * (column / columnWidth) + (row - firstEntryRow));
        if (q >= pageCount) return noAction;
        drawEntry(current, pageStart, false);
        current = int16_t(pageStart + q);
        return buttons == leftButton ? uint8_t(keyEnter) : uint8_t(' ');
    }
    if (row == keyBarRow || row == keyBarRow + 1) return keyBarCode(column, row, extended);
    return noAction;
}
