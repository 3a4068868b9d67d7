#include "menu/screen.h"

#include "menu/file_scan.h"
#include "menu/mouse_actions.h"
#include "platform/console.h"
#include "settings/settings.h"

namespace {

// The key bar's rows. The mouse words stand in the column ranges that mouseAction
// maps to keys.
const char* const keyboardBar[keyBarRows] = {
    "[H]elp  [C]hange to mouse  [M]ark all  [U]nmark all",
    "[ESC] Exit   [ENTER] Run                 [D]escend sort  [A]scend sort",
    "[SPACE]                            [PGUP]  [PGDN]",
};
const char* const mouseBar[keyBarRows] = {
    "Unmark All   Mark All     Mode Change  Help        ",
    "Exit         Desc. sort   Ascend sort  Page Up      Page Down",
    "Left button runs  Right button selects",
};

uint8_t entryAttr(int16_t index, bool highlighted) {
    const MenuSettings& s = settings;
    if (entryFlags(index).marked)
        return highlighted ? attrOf(s.selectedBarFore, s.selectedBarBack) : attrOf(s.selectedFore, s.selectedBack);
    return highlighted ? attrOf(s.barFore, s.barBack) : attrOf(s.choiceFore, s.choiceBack);
}

// Page position p (1 to pageEntries) fills the columns from the top down.
void writeEntry(int16_t index, int16_t pageStart, bool highlighted) {
    int p = index - pageStart + 1;
    gotoXY(columnWidth * ((p - 1) / columnEntries) + 1, (p - 1) % columnEntries + firstEntryRow);
    setTextAttr(entryAttr(index, highlighted));
    const Text<12>& name = entryRecord(index).name;
    writeText(name.ch, name.len);
}

}  // namespace

void drawPage(int16_t current, int16_t pageStart) {
    if (mousePresent) mouseHide();
    const MenuSettings& s = settings;
    setTextAttr(attrOf(s.choiceFore, s.choiceBack));
    clearScreen();

    setTextAttr(attrOf(s.titleFore, s.titleBack));
    int column = 40 - s.title.length() / 2;
    gotoXY(column < 1 ? 1 : column, titleRow);
    writeText(s.title.ch, s.title.len);

    int16_t shown = fileList.fileCount - pageStart + 1;
    if (shown > pageEntries) shown = pageEntries;
    for (int16_t p = 1; p <= shown; ++p) {
        int16_t i = pageStart + p - 1;
        writeEntry(i, pageStart, i == current);
    }

    setTextAttr(attrOf(s.keyBarFore, s.choiceBack));
    const char* const* bar = mousePresent ? mouseBar : keyboardBar;
    for (int r = 0; r < keyBarRows; ++r) {
        gotoXY(1, keyBarRow + r);
        writeZ(bar[r]);
    }
    if (mousePresent) mouseShow();
}

void drawEntry(int16_t index, int16_t pageStart, bool highlighted) {
    if (mousePresent) mouseHide();
    writeEntry(index, pageStart, highlighted);
    if (mousePresent) mouseShow();
}
