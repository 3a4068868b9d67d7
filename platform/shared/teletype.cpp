#include "platform/shared/teletype.h"

#include "platform/console.h"

namespace {
void lineFeed(int& row, uint8_t attr) {
    if (row == screenRows)
        consoleScrollUp(attr);
    else
        ++row;
}
}  // namespace

void teletypeWrite(const char* s, int n, int& column, int& row, uint8_t attr) {
    for (int i = 0; i < n; ++i) {
        uint8_t ch = uint8_t(s[i]);
        switch (ch) {
        case 13: column = 1; continue;
        case 10: lineFeed(row, attr); continue;
        case 7: continue;
        case 8:
            if (column > 1) --column;
            continue;
        default: break;
        }
        consolePutCell(column, row, ch, attr);
        if (++column > screenColumns) {
            column = 1;
            lineFeed(row, attr);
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
