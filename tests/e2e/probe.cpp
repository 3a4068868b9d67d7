// A small program on the terminal front end for the end-to-end tests of the
// front end itself: it draws known cells, shows the keys and the mouse state
// it receives, reads a line, runs a child and ends in the ways a program can.
//
//   probe lines       two coloured lines, then exit code 3
//   probe screen      the test picture, then keys until Escape:
//                     c runs argv[2..] as a child, l reads a line,
//                     h / s hide and show the mouse cursor, x ends with 5,
//                     q ends at once with 7
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/host/machine.h"
#include "platform/mouse.h"
#include "platform/runtime.h"
#include "platform/terminal/terminal.h"

namespace {

char** childArgs = nullptr;
std::string keyLog;

void exitProcedure() {
    FILE* f = std::fopen("exitproc.ran", "w");
    if (f) std::fclose(f);
}

void writeAt(int column, int row, uint8_t attr, const std::string& s) {
    gotoXY(column, row);
    setTextAttr(attr);
    writeText(s.data(), int(s.size()));
}

void draw() {
    setTextAttr(0x07);
    clearScreen();
    writeAt(1, 1, 0x1F, "PROBE");
    for (int i = 0; i < 16; ++i) writeAt(1 + i, 2, uint8_t(i), std::string(1, char('A' + i)));
    for (int i = 0; i < 16; ++i) writeAt(1 + i, 3, uint8_t((i << 4) | 0x0F), "B");
    writeAt(1, 4, 0x07, "\xC9\xCD\xBB\xBA\xC8\xBC\xB0\xB1\xB2\xDB\x03\xE1\xF8\x01\x7F");
    writeAt(79, 25, 0x4E, "Z");  // column 80 of row 25 would scroll the screen
    writeAt(1, 10, 0x07, "KEYS " + keyLog);
}

void logKey(const char* item) {
    keyLog += item;
    if (keyLog.size() > 70) keyLog.erase(0, keyLog.size() - 70);
    writeAt(1, 10, 0x07, "KEYS " + keyLog + " ");
}

void runChild() {
    host::frontend()->beforeChild();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(childArgs[0], childArgs);
        _exit(127);
    }
    int st = 0;
    ::waitpid(pid, &st, 0);
    host::frontend()->afterChild();
    readKey();
    draw();
}

void screenProbe() {
    mouseDriverReset();
    draw();
    mouseDriverShow();
    uint16_t lastButtons = 0xFFFF, lastX = 0, lastY = 0;
    int presses = 0;
    for (;;) {
        uint16_t x, y;
        uint16_t b = mouseDriverRead(x, y);
        if (b != lastButtons || x != lastX || y != lastY) {
            if ((b & ~lastButtons & 7) && lastButtons != 0xFFFF) ++presses;
            char line[80];
            std::snprintf(line, sizeof line, "MOUSE b=%u x=%u y=%u presses=%d   ", b, x, y, presses);
            writeAt(1, 11, 0x07, line);
            lastButtons = b;
            lastX = x;
            lastY = y;
        }
        if (!keyPressed()) continue;
        uint8_t k = readKey();
        char item[16];
        if (k == 0) {
            std::snprintf(item, sizeof item, " X%02X", readKey());
            logKey(item);
            continue;
        }
        std::snprintf(item, sizeof item, " %02X", k);
        logKey(item);
        if (k == 27) break;
        if (k == 'c') runChild();
        if (k == 'h') mouseDriverHide();
        if (k == 's') mouseDriverShow();
        if (k == 'x') haltProgram(5);
        if (k == 'q') terminateNow(7);
        if (k == 'l') {
            writeAt(1, 15, 0x1E, "Name: ");
            char buf[21];
            int n = readLine(buf, 20);
            writeAt(1, 16, 0x07, "Got [" + std::string(buf, size_t(n)) + "]");
        }
    }
    setTextAttr(0x07);
    clearScreen();
    haltProgram(0);
}

}  // namespace

int main(int argc, char** argv) {
    terminal::start(argc > 1 ? 2 : argc, argv,
                    argc > 1 && std::strcmp(argv[1], "stays") == 0 ? terminal::LastScreen::stays
                                                                   : terminal::LastScreen::givenBack);
    setExitProc(exitProcedure);
    consoleStart();
    std::string mode = argc > 1 ? argv[1] : "";
    childArgs = argv + 2;
    if (mode == "lines") {
        setTextAttr(0x0E);
        writeZ("Yellow line");
        writeLineEnd();
        setTextAttr(0x07);
        writeZ("Plain line \x82");
        writeLineEnd();
        haltProgram(3);
    }
    screenProbe();
}
