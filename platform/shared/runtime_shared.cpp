// The dynamic memory, the random generator and line input, on top of the
// platform's console and program ends.
#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/shared/shared.h"

namespace {
// The dynamic memory: 22,512 bytes, just room for the file list's arrays.
uint8_t heap[22512] __attribute__((aligned(2)));
uint16_t heapTop;
uint32_t seed;
}  // namespace

void resetHeapAndRandom() {
    heapTop = 0;
    seed = 0;
}

HeapMark heapMark() { return heapTop; }

void* heapReserve(uint16_t bytes) {
    if (uint32_t(heapTop) + bytes > sizeof heap) runtimeError(203);
    void* p = heap + heapTop;
    heapTop = uint16_t(heapTop + bytes);
    return p;
}

void heapRelease(HeapMark mark) {
    if (mark <= heapTop) heapTop = mark;
}

// The generator of the classic DOS run times: seed * 134775813 + 1; the
// result is the high 16 bits of the 48-bit product of the new seed and n,
// built from two 32-bit products (no 64-bit arithmetic in 16-bit code).
void randomSeed(uint32_t s) { seed = s; }

uint16_t randomBelow(uint16_t n) {
    seed = seed * 134775813u + 1u;
    uint32_t low = (seed & 0xFFFF) * n;
    uint32_t high = (seed >> 16) * n + (low >> 16);
    return uint16_t(high >> 16);
}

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
