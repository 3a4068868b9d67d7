// SWAPTEST.EXE E|F program [tail]: reserves EMS pages (E) or the hidden swap
// file SWAP.$$$ (F) for its saved region, runs program through the resident
// swap routine, checks that its own memory came back unchanged and appends
// "result=R intact=0|1 medium=E|F bytes=B" to C:\SWAPTEST.LOG. Without the
// medium it asked for it writes "medium=none".
#include "platform/dos.h"
#include "platform/dos/regs.h"
#include "platform/dos/resident.h"
#include "platform/ems.h"
#include "platform/runtime.h"
#include "tests/dos/tools/dostools.h"

namespace {
// A pattern over most of the data segment that the child may overwrite.
uint8_t pattern[20000];
Text255 program, parameters;
ResidentCall call;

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
    char medium = p < n ? own[p++] : 'F';
    while (p < n && own[p] == ' ') ++p;
    int s = p;
    while (p < n && own[p] != ' ') ++p;
    program.assign(own + s, p - s);
    parameters.assign(own + p, n - p);

    uint16_t psp = pspSegmentWord;
    call.psp = psp;
    call.regionStart = savedRegionStart();
    call.bytes = linearAddress(memoryBlockEnd(psp)) - linearAddress(call.regionStart);
    uint16_t ds = dataSegment();
    call.program = FarPtr{offsetOf(&program), ds};
    call.parameters = FarPtr{offsetOf(&parameters), ds};

    if (medium == 'E') {
        uint16_t h;
        if (dosOpen("EMMXXXX0", openReadWrite, h) == 0) {
            dosClose(h);
            uint16_t pages = uint16_t((call.bytes + 16383) / 16384);
            uint16_t handle, frame;
            if (emsAllocate(pages, handle) == 0 && emsPageFrame(frame) == 0) {
                call.emsHandle = handle;
                call.emsFrame = frame;
                call.medium = residentMediumEms;
            }
        }
    } else {
        uint16_t handle;
        if (dosCreate("SWAP.$$$", attrHidden | attrSystem, handle) == 0) {
            call.fileHandle = handle;
            call.medium = residentMediumFile;
        }
    }
    if (call.medium == residentMediumNone) {
        log("medium=none\r\n");
        terminateNow(1);
    }
    for (uint16_t i = 0; i < sizeof pattern; ++i) pattern[i] = uint8_t(i * 7 + 3);

    uint16_t result = residentSwapExec(&call);

    bool intact = true;
    for (uint16_t i = 0; i < sizeof pattern; ++i)
        if (pattern[i] != uint8_t(i * 7 + 3)) intact = false;
    log("result=");
    logNumber(result);
    log(intact ? " intact=1" : " intact=0");
    log(call.medium == residentMediumEms ? " medium=E bytes=" : " medium=F bytes=");
    logNumber(call.bytes);
    log("\r\n");
    if (call.medium == residentMediumEms) {
        emsFree(call.emsHandle);
    } else {
        dosClose(call.fileHandle);
        dosSetAttributes("SWAP.$$$", 0);
        dosDelete("SWAP.$$$");
    }
    terminateNow(0);
}
