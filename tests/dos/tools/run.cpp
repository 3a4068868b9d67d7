// RUN.EXE rcfile program [tail]: runs program through DOS EXEC with the rest
// of the command line as its tail and writes its exit code (INT 21h 4Dh) as a
// decimal line to rcfile, followed by a blank and the way it ended when that
// was not 4Ch (4Dh's AH), or "exec N" when EXEC fails with error N.
#include "platform/dos/regs.h"
#include "platform/dos_layout.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "tests/dos/tools/dostools.h"

namespace {
char tail[128];
char fcb1[16], fcb2[16];
struct __attribute__((packed)) ExecBlock {
    uint16_t environment;
    uint16_t tailOff, tailSeg, fcb1Off, fcb1Seg, fcb2Off, fcb2Seg;
} block;

// Copies the word at p into out as a zero-terminated name; returns the end.
int word(const char* s, int n, int p, char* out) {
    while (p < n && s[p] == ' ') ++p;
    int k = 0;
    while (p < n && s[p] != ' ' && k < 79) out[k++] = s[p++];
    out[k] = 0;
    return p;
}
}  // namespace

extern "C" [[noreturn]] void dosProgramStart() {
    char own[127];
    int n = commandTail(own, 126);
    char rcName[80], program[80];
    int p = word(own, n, 0, rcName);
    p = word(own, n, p, program);
    int t = 0;
    for (int i = p; i < n; ++i) tail[1 + t++] = own[i];
    tail[0] = char(t);
    tail[1 + t] = 13;

    uint16_t ds = dataSegment();
    FarPtr stop = dosParseFcb(FarPtr{offsetOf(tail + 1), ds}, FarPtr{offsetOf(fcb1), ds});
    dosParseFcb(stop, FarPtr{offsetOf(fcb2), ds});
    block.environment = farWord(pspSegmentWord, offsetof(Psp, environment));
    block.tailOff = offsetOf(tail);
    block.fcb1Off = offsetOf(fcb1);
    block.fcb2Off = offsetOf(fcb2);
    block.tailSeg = block.fcb1Seg = block.fcb2Seg = ds;

    char line[20];
    int k = 0;
    int e = dosExec(FarPtr{offsetOf(program), ds}, FarPtr{offsetOf(&block), ds});
    if (e) {
        const char* x = "exec ";
        for (int i = 0; x[i]; ++i) line[k++] = x[i];
        k += decimal(uint32_t(e), line + k);
    } else {
        Regs r = regs(0x4D00);
        dosInt(0x21, &r);
        k += decimal(r.al(), line + k);
        // How it ended, when not by 4Ch: 1 Ctrl-C, 2 critical error, 3 resident.
        if (r.ax >> 8) {
            line[k++] = ' ';
            k += decimal(uint32_t(r.ax >> 8), line + k);
        }
    }
    line[k++] = 13;
    line[k++] = 10;
    uint16_t h, done;
    if (dosCreate(rcName, 0, h) == 0) {
        dosWrite(h, line, uint16_t(k), done);
        dosClose(h);
    }
    terminateNow(0);
}
