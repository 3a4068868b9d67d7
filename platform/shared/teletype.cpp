#include "platform/shared/teletype.h"

#include "platform/console.h"

int teletypeColumn = 1, teletypeRow = 1;

namespace {
void lineFeed(uint8_t attr) {
    if (teletypeRow == screenRows)
        consoleScrollUp(attr);
    else
        ++teletypeRow;
}
}  // namespace

void teletypeWrite(const char* s, int n, uint8_t attr) {
    for (int i = 0; i < n; ++i) {
        uint8_t ch = uint8_t(s[i]);
        switch (ch) {
        case 13:
            teletypeColumn = 1;
            continue;
        case 10:
            lineFeed(attr);
            continue;
        case 7:
            continue;
        case 8:
            if (teletypeColumn > 1) --teletypeColumn;
            continue;
        default:
            break;
        }
        consolePutCell(teletypeColumn, teletypeRow, ch, attr);
        if (++teletypeColumn > screenColumns) {
            teletypeColumn = 1;
            lineFeed(attr);
        }
    }
}

void writeChar(char c) { writeText(&c, 1); }

void writeZ(const char* z) {
    int n = 0;
    while (z[n]) ++n;
    writeText(z, n);
}

void writeLineEnd() { writeText("\r\n", 2); }

void writeLine(const char* z) {
    writeZ(z);
    writeLineEnd();
}
