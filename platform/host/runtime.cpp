// Run time of the simulated machine: program ends, exit procedures, the
// dynamic memory, the random generator and the taken-over vectors.
#include "platform/runtime.h"

#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {
namespace {
ExitProc head = nullptr;
// The dynamic memory: 22,512 bytes, as on DOS.
alignas(16) unsigned char heap[22512];
uint16_t heapTop = 0;
uint32_t seed = 0;
bool vectorsGivenBack = false;
}  // namespace

void resetRuntime() {
    head = nullptr;
    heapTop = 0;
    seed = 0;
    vectorsGivenBack = false;
}

bool vectorsAreGivenBack() { return vectorsGivenBack; }

[[noreturn]] static void end(int code) {
    if (frontend()) frontend()->programEnd(code & 0xFF);
    std::exit(code & 0xFF);
}

}  // namespace host

using namespace host;

ExitProc exitProc() { return head; }
void setExitProc(ExitProc p) { head = p; }

void haltProgram(int code) {
    // An orderly end after a run finds the program's image in place.
    checkImageAfterChild();
    while (ExitProc p = head) {
        head = nullptr;
        p();
    }
    end(code);
}

void terminateNow(uint8_t code) { end(code); }

void runtimeError(int code) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "Runtime error %d", code);
    writeText(line, n);
    writeLineEnd();
    haltProgram(code);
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

// The generator of the classic DOS run times: seed * 134775813 + 1, and the
// high 32 bits of the product with n as the result.
void randomSeed(uint32_t s) { seed = s; }

uint16_t randomBelow(uint16_t n) {
    seed = seed * 134775813u + 1u;
    return uint16_t((uint64_t(seed) * n) >> 32);
}

void swapVectors() {
    vectorsGivenBack = !vectorsGivenBack;
    // Taking the vectors over again is the program's first step after a run:
    // its image must be back in place by now.
    if (!vectorsGivenBack) checkImageAfterChild();
}
