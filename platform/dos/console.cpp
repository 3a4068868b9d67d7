// Console of the real-mode build: text written straight into the colour video
// memory at B800h in the current attribute, the cursor through the BIOS
// (INT 10h), keys through INT 16h, the delay through INT 15h 86h.
#include "platform/console.h"

#include "platform/dos/regs.h"
#include "platform/shared/teletype.h"

// Set by the program's handler of INT 1Bh (Ctrl-Break, from the BIOS) and of
// INT 23h (Ctrl-C or Ctrl-Break, from DOS); see crt0.S.
extern "C" volatile uint8_t breakPending;
volatile uint8_t breakPending;

namespace {
const uint16_t videoSegment = 0xB800;
uint8_t attr = 0x07;
int pendingScan = -1;  // scan code of an extended key whose 0 was read
int idleState;         // 0 untried, 1 the host releases time slices, 2 it does not

// The BIOS keeps the cursor of page 0 at 0040:0050 (column, row); the
// teletype moves it while text is written. Read before every use, since a
// child may have moved it.
void readBiosCursor() {
    teletypeColumn = farByte(0x40, 0x50) + 1;
    teletypeRow = farByte(0x40, 0x51) + 1;
    if (teletypeColumn > screenColumns) teletypeColumn = screenColumns;
    if (teletypeRow > screenRows) teletypeRow = screenRows;
}

void setBiosCursor() {
    Regs r = regs(0x0200);
    r.dx = uint16_t(((teletypeRow - 1) << 8) | (teletypeColumn - 1));
    dosInt(0x10, &r);
}

uint16_t cellOffset(int c, int r) { return uint16_t(((r - 1) * screenColumns + (c - 1)) * 2); }

// Fills count cells from offset with blank in the attribute.
void fillCells(uint16_t offset, uint16_t count, uint8_t a) {
    uint16_t cell = uint16_t(0x20 | (a << 8));
    asm volatile("pushw %%es\n\tmovw %3, %%es\n\tcld\n\trep stosw\n\tpopw %%es"
                 : "+D"(offset), "+c"(count)
                 : "a"(cell), "r"(videoSegment)
                 : "memory");
}

// Gives the rest of the time slice back to a multitasking host (INT 2Fh
// 1680h), where one answers AL = 0; elsewhere the call is not made again.
void idle() {
    if (idleState == 2) return;
    if (farWord(0, 0x2F * 4) == 0 && farWord(0, 0x2F * 4 + 2) == 0) {
        idleState = 2;  // DOS 2 leaves vector 2Fh empty
        return;
    }
    Regs r = regs(0x1680);
    dosInt(0x2F, &r);
    idleState = r.al() == 0 ? 1 : 2;
}
}  // namespace

void consoleStart() {
    readBiosCursor();
    attr = farByte(videoSegment, uint16_t(cellOffset(teletypeColumn, teletypeRow) + 1)) & 0x7F;
}

uint8_t textAttr() { return attr; }
void setTextAttr(uint8_t a) { attr = a; }

void clearScreen() {
    fillCells(0, screenColumns * screenRows, attr);
    teletypeColumn = teletypeRow = 1;
    setBiosCursor();
}

void gotoXY(int c, int r) {
    if (c < 1 || c > screenColumns || r < 1 || r > screenRows) return;
    teletypeColumn = c;
    teletypeRow = r;
    setBiosCursor();
}

int whereX() {
    readBiosCursor();
    return teletypeColumn;
}
int whereY() {
    readBiosCursor();
    return teletypeRow;
}

void consolePutCell(int c, int r, uint8_t ch, uint8_t a) {
    setFarWord(videoSegment, cellOffset(c, r), uint16_t(ch | (a << 8)));
}

void consoleScrollUp(uint8_t a) {
    uint16_t count = (screenRows - 1) * screenColumns;
    uint16_t src = screenColumns * 2, dst = 0;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %3, %%ds\n\tmovw %3, %%es\n\tcld\n\trep movsw\n\t"
                 "popw %%es\n\tpopw %%ds"
                 : "+S"(src), "+D"(dst), "+c"(count)
                 : "r"(videoSegment)
                 : "memory");
    fillCells(cellOffset(1, screenRows), screenColumns, a);
}

void writeText(const char* s, int n) {
    if (n <= 0) return;
    readBiosCursor();
    teletypeWrite(s, n, attr);
    setBiosCursor();
}

namespace {
// The next key word in the BIOS buffer (INT 16h 01h), or -1.
int32_t peekBios() {
    Regs r = regs(0x0100);
    dosInt(0x16, &r);
    return r.zero() ? -1 : int32_t(r.ax);
}

uint16_t takeBios() {
    Regs r = regs(0x0000);
    dosInt(0x16, &r);
    return r.ax;
}

// One Ctrl-Break is noted three ways: the BIOS sets bit 7 of 0040:0071,
// puts 0000h into the buffer and calls INT 1Bh; DOS may clear the bit, empty
// the buffer and call INT 23h later. Taking it clears what is left of it.
void forgetBreak() {
    breakPending = 0;
    setFarByte(0x40, 0x71, uint8_t(farByte(0x40, 0x71) & 0x7F));
}
}  // namespace

bool keyPressed() {
    if (pendingScan >= 0 || breakPending) return true;
    if (peekBios() >= 0) return true;
    idle();
    return false;
}

uint8_t readKey() {
    if (pendingScan >= 0) {
        uint8_t s = uint8_t(pendingScan);
        pendingScan = -1;
        return s;
    }
    while (!keyPressed()) {
    }
    if (breakPending) {
        forgetBreak();
        if (peekBios() == 0) takeBios();
        return 3;
    }
    uint16_t k = takeBios();
    if (k == 0) {
        forgetBreak();
        return 3;
    }
    if ((k & 0xFF) == 0) pendingScan = k >> 8;
    return uint8_t(k);
}

void discardBreaks() { forgetBreak(); }

namespace {
bool cursorHidden;
uint16_t cursorShape;  // CH start line, CL end line, as before the first hide

void setCursorShape(uint16_t shape) {
    // AL the video mode: some BIOSes hang on 01h otherwise.
    Regs r = regs(uint16_t(0x0100 | farByte(0x40, 0x49)));
    r.cx = shape;
    dosInt(0x10, &r);
}
}  // namespace

void setCursorHidden(bool hidden) {
    if (hidden == cursorHidden) return;
    static bool shapeKnown;
    if (hidden && !shapeKnown) {
        Regs r = regs(0x0300);  // BH = 0: page 0; CX the shape
        dosInt(0x10, &r);
        cursorShape = r.cx;
        shapeKnown = true;
    }
    // Bit 5 of the start line: no cursor.
    setCursorShape(hidden ? 0x2000 : cursorShape);
    cursorHidden = hidden;
}

void waitKeyBeforeEnd() { readKey(); }

bool reportWaitsForKey() { return true; }

// INT 15h 86h waits CX:DX microseconds; where the BIOS lacks it, the timer
// tick count at 0040:006Ch (18.2 a second) is watched instead.
void delayMs(uint16_t ms) {
    if (ms == 0) return;
    uint32_t us = uint32_t(ms) * 1000;
    Regs r = regs(0x8600);
    r.cx = uint16_t(us >> 16);
    r.dx = uint16_t(us);
    dosInt(0x15, &r);
    if (!r.carry()) return;
    uint32_t ticks = (uint32_t(ms) * 182 + 9999) / 10000;
    uint16_t last = farWord(0x40, 0x6C);
    while (ticks) {
        uint16_t now = farWord(0x40, 0x6C);
        if (now != last) {
            last = now;
            --ticks;
        }
        idle();
    }
}
