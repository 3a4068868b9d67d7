// The console of the simulated machine: an 80 x 25 array of cells, the
// current attribute and cursor, the BIOS keyboard buffer and the delay.
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/host/dos_names.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/shared/teletype.h"

namespace host {

namespace {
Screen theScreen;
uint8_t attr = 0x07;
bool full = false;
std::deque<uint16_t> keys;
int pendingScan = -1;  // scan code of an extended key whose 0 was read
bool keyBeforeEnd = false;
// Text written in full-screen mode since the last clear or cursor move.
std::string textSincePlaced;

void placed() { textSincePlaced.clear(); }

void changed() {
    if (frontend()) frontend()->screenChanged();
}

void toFullScreen() {
    if (!full) {
        full = true;
        if (frontend()) frontend()->enterFullScreen();
    }
}

void pump() {
    if (frontend()) frontend()->pump();
}

bool hasKey() { return pendingScan >= 0 || !keys.empty(); }
}  // namespace

void resetConsole() {
    for (auto& row : theScreen.cells)
        for (auto& c : row) c = makeCell(' ', 0x07);
    theScreen.cursorColumn = 1;
    theScreen.cursorRow = 1;
    theScreen.cursorHidden = false;
    attr = 0x07;
    full = false;
    keys.clear();
    pendingScan = -1;
    keyBeforeEnd = false;
    placed();
}

Screen& screen() { return theScreen; }
bool fullScreen() { return full; }

bool pushKey(uint16_t biosKey) {
    if (keys.size() >= 15) return false;
    keys.push_back(biosKey);
    return true;
}

int keysWaiting() { return int(keys.size()) + (pendingScan >= 0 ? 1 : 0); }

bool waitingForKeyBeforeEnd() { return keyBeforeEnd; }

std::string reportLines() {
    size_t end = textSincePlaced.rfind('\n');
    return end == std::string::npos ? std::string() : textSincePlaced.substr(0, end + 1);
}

}  // namespace host

using namespace host;

void consoleStart() { attr = cellAttr(theScreen.cells[theScreen.cursorRow - 1][theScreen.cursorColumn - 1]) & 0x7F; }

uint8_t textAttr() { return attr; }
void setTextAttr(uint8_t a) { attr = a; }

void clearScreen() {
    toFullScreen();
    for (auto& row : theScreen.cells)
        for (auto& c : row) c = makeCell(' ', attr);
    theScreen.cursorColumn = 1;
    theScreen.cursorRow = 1;
    placed();
    changed();
}

void gotoXY(int column, int row) {
    if (column < 1 || column > screenColumns || row < 1 || row > screenRows) return;
    toFullScreen();
    theScreen.cursorColumn = column;
    theScreen.cursorRow = row;
    placed();
    changed();
}

int whereX() { return theScreen.cursorColumn; }
int whereY() { return theScreen.cursorRow; }

void consolePutCell(int column, int row, uint8_t ch, uint8_t a) {
    theScreen.cells[row - 1][column - 1] = makeCell(ch, a);
}

void consoleScrollUp(uint8_t a) {
    for (int r = 0; r < screenRows - 1; ++r)
        for (int c = 0; c < screenColumns; ++c) theScreen.cells[r][c] = theScreen.cells[r + 1][c];
    for (int c = 0; c < screenColumns; ++c) theScreen.cells[screenRows - 1][c] = makeCell(' ', a);
}

void writeText(const char* s, int n) {
    if (n <= 0) return;
    if (!full && frontend()) frontend()->lineText(s, n, attr);
    // A screenful of text at most: what a report can show.
    if (full && textSincePlaced.size() < 2000) textSincePlaced.append(s, size_t(n));
    teletypeColumn = theScreen.cursorColumn;
    teletypeRow = theScreen.cursorRow;
    teletypeWrite(s, n, attr);
    theScreen.cursorColumn = teletypeColumn;
    theScreen.cursorRow = teletypeRow;
    changed();
}

bool keyPressed() {
    pump();
    if (hasKey()) return true;
    // A key that arrives while the machine idles is seen by the next poll, as
    // a key typed after the program looked: a single check for a left-over
    // key never takes one that the user types later.
    endStartListings();
    if (frontend()) frontend()->idle();
    return false;
}

uint8_t readKey() {
    while (!hasKey()) {
        pump();
        if (hasKey()) break;
        endStartListings();
        if (frontend()) frontend()->idle();
    }
    if (pendingScan >= 0) {
        uint8_t s = uint8_t(pendingScan);
        pendingScan = -1;
        return s;
    }
    uint16_t k = keys.front();
    keys.pop_front();
    if (k == 0) return 3;  // the BIOS's word for Ctrl-Break
    uint8_t ch = uint8_t(k & 0xFF);
    if (ch == 0) pendingScan = k >> 8;
    return ch;
}

// Breaks reach the machine only as keys: nothing else notes them.
void discardBreaks() {}

void setCursorHidden(bool hidden) {
    if (theScreen.cursorHidden == hidden) return;
    theScreen.cursorHidden = hidden;
    changed();
}

bool reportWaitsForKey() { return !frontend() || frontend()->keyReportWaits(); }

void waitKeyBeforeEnd() {
    keyBeforeEnd = true;
    readKey();
    keyBeforeEnd = false;
}

void delayMs(uint16_t ms) {
    if (frontend()) frontend()->delay(ms);
}
