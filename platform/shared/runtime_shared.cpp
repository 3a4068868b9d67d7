// The dynamic memory, the random generator and the run-time error report, on
// top of the platform's console and program ends.
#include "platform/runtime.h"

#include "common/number.h"
#include "platform/console.h"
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

void runtimeError(int code) {
    NumberText digits;
    formatNumber(uint16_t(code), digits);
    writeZ("Runtime error ");
    writeText(digits.ch, digits.length());
    writeLineEnd();
    haltProgram(code);
}
