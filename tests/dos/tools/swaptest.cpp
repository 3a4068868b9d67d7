// SWAPTEST.EXE program [tail]: reserves the swap space for its own memory as
// TRX does (EMS when a driver grants it, else the hidden SWAP.$$$), runs
// program through execWithSwap, checks that its memory came back unchanged
// and appends "result=R intact=0|1 medium=E|F bytes=B" to C:\SWAPTEST.LOG.
// Without swap space it writes "medium=none" and ends with 1.
#include "launch/swap.h"
#include "platform/dos/regs.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "tests/dos/tools/dostools.h"

namespace {
// A pattern over most of the data segment, which the child overwrites.
uint8_t pattern[20000];
Text255 program, parameters, swapName;

void log(const char* z) {
    int n = 0;
    while (z[n]) ++n;
    appendToFile("C:\\SWAPTEST.LOG", z, n);
}

void logNumber(uint32_t v) {
    char d[12];
    int n = decimal(v, d);
    appendToFile("C:\\SWAPTEST.LOG", d, n);
}
}  // namespace

extern "C" [[noreturn]] void dosProgramStart() {
    char own[127];
    int n = commandTail(own, 126);
    int p = 0;
    while (p < n && own[p] == ' ') ++p;
    int s = p;
    while (p < n && own[p] != ' ') ++p;
    program.assign(own + s, p - s);
    parameters.assign(own + p, n - p);

    FarPtr regionEnd = {0, peekWord(pspSegment(), 2)};
    swapName.assign("SWAP.$$$");
    if (!reserveSwapSpace(regionEnd, swapName)) {
        log("medium=none\r\n");
        terminateNow(1);
    }
    for (uint16_t i = 0; i < sizeof pattern; ++i) pattern[i] = uint8_t(i * 7 + 3);

    uint16_t result = execWithSwap(program, parameters);

    bool intact = true;
    for (uint16_t i = 0; i < sizeof pattern; ++i)
        if (pattern[i] != uint8_t(i * 7 + 3)) intact = false;
    log("result=");
    logNumber(result);
    log(intact ? " intact=1" : " intact=0");
    log(swapState.emsReserved ? " medium=E bytes=" : " medium=F bytes=");
    logNumber(uint32_t(swapState.swapBytes));
    log("\r\n");
    releaseSwapSpace();
    terminateNow(0);
}
