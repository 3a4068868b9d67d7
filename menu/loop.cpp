#include "common/keys.h"
#include "launch/run.h"
#include "menu/file_scan.h"
#include "menu/help.h"
#include "menu/loop.h"
#include "menu/mouse_actions.h"
#include "menu/screen.h"
#include "menu/sort.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "settings/settings.h"

namespace {

int16_t current;
int16_t pageStart;  // 1 + 120n
int16_t pageCount;  // entries on the page shown
int32_t idleCount;  // changes of the clock's seconds since the last activity
uint8_t lastSecond;

int16_t lastPageStart() { return int16_t((fileList.fileCount - 1) / pageEntries * pageEntries + 1); }

void recount() {
    int16_t n = int16_t(fileList.fileCount - pageStart + 1);
    pageCount = n < pageEntries ? n : int16_t(pageEntries);
}

int16_t lastOnPage() { return int16_t(pageStart + pageCount - 1); }

// The page before or after the one shown, round from the first to the last;
// the entry count of the new page is taken.
void stepPage(bool back) {
    if (back) {
        pageStart = int16_t(pageStart - pageEntries);
        if (pageStart < 1) pageStart = lastPageStart();
    } else {
        pageStart = int16_t(pageStart + pageEntries);
        if (pageStart > fileList.fileCount) pageStart = 1;
    }
    recount();
}
// The row within its column of the entry under the bar, 1 to 20.
int16_t rowOfCurrent() { return int16_t((current - pageStart) % columnEntries + 1); }

void highlight() { drawEntry(current, pageStart, true); }
void unhighlight() { drawEntry(current, pageStart, false); }
void redraw() { drawPage(current, pageStart); }

void restartIdle() {
    lastSecond = timeOfDay().second;
    idleCount = 0;
}

// Polls until a key is waiting or a button is down, counting changes of the
// clock's seconds as idle time; the first change may come at once, so the
// saver starts between saverSeconds - 1 and saverSeconds seconds of calm.
void waitForAction() {
    setCursorHidden(true);
    if (mousePresent) mouseShow();
    restartIdle();
    do {
        int16_t column = mouseColumn, row = mouseRow;
        if (mousePresent) mouseRead();
        if (mouseColumn != column || mouseRow != row) idleCount = 0;
        uint8_t second = timeOfDay().second;
        if (second != lastSecond) {
            lastSecond = second;
            ++idleCount;
        }
        if (idleCount >= settings.saverSeconds && !settings.saverCommand.equals("STOP")) {
            runScreenSaver();
            redraw();
            restartIdle();
        }
    } while (mouseButtons == 0 && !keyPressed());
}

// The preview stays until a key or a button; the key is left for the menu.
void previewCommand() {
    setTextAttr(15);
    clearScreen();
    Text255 line;
    commandPreview(current, line);
    writeText(line.ch, line.len);
    writeLineEnd();
    waitForKeyOrButton();
    waitForRelease();
    redraw();
}

void setAllMarks(uint8_t marked) {
    for (int16_t i = 1; i <= fileList.fileCount; ++i) entryFlags(i).marked = marked;
}

void switchMouse() {
    if (mousePresent) {
        mouseHide();
        mouseButtons = 0;
        mousePresent = false;
    } else {
        mousePresent = mouseReset() != 0;
    }
}

// Returns false for Escape, and for Ctrl-C and Ctrl-Break, which end the menu
// as Escape does.
bool plainKey(uint8_t key) {
    switch (key) {
    case keyEnter:
        runForChosenFiles(current);
        redraw();
        return true;
    case keyEscape:
    case keyCtrlC:
        return false;
    case ' ':
        entryFlags(current).marked ^= 1;
        highlight();
        return true;
    case '!':
        previewCommand();
        return true;
    case 'A':
    case 'a':
        sortAscending(1, fileList.fileCount);
        break;
    case 'D':
    case 'd':
        sortDescending(1, fileList.fileCount);
        break;
    case 'C':
    case 'c':
        switchMouse();
        break;
    case 'H':
    case 'h':
        if (mousePresent) mouseHide();
        showHelp();
        redraw();
        highlight();
        if (mousePresent) mouseShow();
        return true;
    case 'M':
    case 'm':
        setAllMarks(1);
        break;
    case 'U':
    case 'u':
        setAllMarks(0);
        break;
    default:
        return true;
    }
    redraw();
    highlight();
    return true;
}

// Up and Down walk the whole list, crossing pages and wrapping at its ends;
// Left and Right wrap within the page; PgUp and PgDn keep the place on the
// page where the new page has it.
void extendedKey(uint8_t scan) {
    int16_t r = rowOfCurrent();
    int16_t offset = int16_t(current - pageStart);
    switch (scan) {
    case scanHome:
        unhighlight();
        current = pageStart;
        break;
    case scanEnd:
        unhighlight();
        current = lastOnPage();
        break;
    case scanUp:
        unhighlight();
        if (--current < pageStart) {
            stepPage(true);
            current = lastOnPage();
            redraw();
        }
        break;
    case scanDown:
        unhighlight();
        if (++current > lastOnPage()) {
            stepPage(false);
            current = pageStart;
            redraw();
        }
        break;
    case scanLeft:
        unhighlight();
        current = int16_t(current - columnEntries);
        if (current < pageStart) {
            // The same row in the last column of the page that has that row.
            int16_t t = int16_t(columnEntries * (pageCount / columnEntries) + r);
            while (t > pageCount) t = int16_t(t - columnEntries);
            current = int16_t(pageStart + t - 1);
        }
        break;
    case scanRight:
        unhighlight();
        current = int16_t(current + columnEntries);
        if (current > lastOnPage()) current = int16_t(pageStart + r - 1);
        break;
    case scanPgUp:
    case scanPgDn:
        stepPage(scan == scanPgUp);
        current = int16_t(pageStart + offset);
        if (current > lastOnPage()) current = lastOnPage();
        redraw();
        break;
    default:
        return;
    }
    highlight();
}

}  // namespace

void runMenu() {
    current = 1;
    pageStart = 1;
    drawPage(1, 1);
    recount();
    for (;;) {
        waitForAction();
        uint8_t code;
        bool extended;
        if (mouseButtons != 0) {
            code = mouseAction(mouseButtons, mouseColumn, mouseRow, current, pageStart, pageCount, extended);
        } else {
            code = readKey();
            extended = code == 0;
            if (extended) code = readKey();
        }
        if (extended)
            extendedKey(code);
        else if (!plainKey(code))
            return;
    }
}
