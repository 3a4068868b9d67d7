// The console's line input, on top of its keyboard and teletype.
#include "platform/console.h"

namespace {
// Takes the last echoed character off the screen. A line longer than the row
// went on at column 1 of the next one; from there the character to erase is
// in column 80 of the row above. Writing the blank there moves the cursor on
// to the next row, so it is put back.
void eraseLastShown() {
    int column = whereX(), row = whereY();
    if (column > 1) {
        writeText("\b \b", 3);
    } else if (row > 1) {
        gotoXY(screenColumns, row - 1);
        writeChar(' ');
        gotoXY(screenColumns, row - 1);
    }
}
}  // namespace

int readLine(char* buffer, int max) {
    // DOS line input holds up to 127 characters; the caller keeps max of them.
    char line[128];
    int n = 0;
    for (;;) {
        uint8_t k = readKey();
        if (k == 0) {
            readKey();  // extended keys do not edit the line
            continue;
        }
        if (k == 13) break;
        if (k == 3) return -1;  // Ctrl-C or Ctrl-Break
        if (k == 8) {
            if (n > 0) {
                --n;
                eraseLastShown();
            }
            continue;
        }
        if (k < 32 || n >= 127) continue;
        line[n++] = char(k);
        writeChar(char(k));
    }
    writeLineEnd();
    int kept = n < max ? n : max;
    for (int i = 0; i < kept; ++i) buffer[i] = line[i];
    return kept;
}
