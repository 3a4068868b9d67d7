// CHILD.EXE: the program the DOS tests let TRX run. It appends one line to
// C:\CHILD.LOG: its command tail in brackets, the largest free memory block in
// bytes (INT 21h 48h with BX = FFFFh) and whether SWAP.$$$ exists in the
// current directory, the size of its parent's memory block in bytes, and then
// fills the largest free block with CCh, as a real child may. "/TRUNC" in the tail truncates SWAP.$$$; "/TSR" makes it
// stay resident with its whole block (INT 21h 31h). "/KEYS" makes it read a
// line through DOS (INT 21h 0Ah), append it in brackets, then read and append
// characters one by one through DOS (INT 21h 01h) for ever.
#include "platform/dos/regs.h"
#include "platform/runtime.h"
#include "tests/dos/tools/dostools.h"

extern "C" [[noreturn]] void dosProgramStart() {
    char tail[127];
    int n = commandTail(tail, 126);

    Regs r = regs(0x4800);
    r.bx = 0xFFFF;
    dosInt(0x21, &r);
    uint32_t freeBytes = uint32_t(r.bx) * 16;

    uint16_t psp = pspSegmentWord;
    uint16_t parent = farWord(psp, 0x16);
    uint32_t parentBytes = uint32_t(farWord(uint16_t(parent - 1), 3)) * 16;

    SearchRecord found;
    bool swap = dosFindFirst("SWAP.$$$", attrHidden | attrSystem, found) == 0;

    char line[200];
    int k = 0;
    line[k++] = '[';
    for (int i = 0; i < n; ++i) line[k++] = tail[i];
    const char* mid = "] free=";
    for (int i = 0; mid[i]; ++i) line[k++] = mid[i];
    k += decimal(freeBytes, line + k);
    const char* pa = " parent=";
    for (int i = 0; pa[i]; ++i) line[k++] = pa[i];
    k += decimal(parentBytes, line + k);
    const char* sw = swap ? " swap=1\r\n" : " swap=0\r\n";
    for (int i = 0; sw[i]; ++i) line[k++] = sw[i];
    appendToFile("C:\\CHILD.LOG", line, k);

    Regs a = regs(0x4800);
    a.bx = r.bx;
    dosInt(0x21, &a);
    if (!a.carry() && !contains(tail, n, "/NOFILL")) {
        uint16_t seg = a.ax;
        for (uint16_t left = r.bx; left;) {
            uint16_t paras = left > 0x800 ? 0x800 : left;
            uint16_t words = uint16_t(paras * 8);
            asm volatile("pushw %%es\n\tmovw %2, %%es\n\txorw %%di, %%di\n\tcld\n\trep stosw\n\tpopw %%es"
                         : "+c"(words)
                         : "a"(uint16_t(0xCCCC)), "r"(seg)
                         : "di", "memory");
            seg = uint16_t(seg + paras);
            left = uint16_t(left - paras);
        }
        Regs f = regs(0x4900);
        f.es = a.ax;
        dosInt(0x21, &f);
    }

    if (contains(tail, n, "/TRUNC")) {
        uint16_t h, done;
        if (dosOpen("SWAP.$$$", openReadWrite, h) == 0) {
            dosWrite(h, line, 0, done);
            dosClose(h);
        }
    }
    if (contains(tail, n, "/KEYS")) {
        char input[2 + 80] = {80, 0};
        Regs b = regs(0x0A00);
        b.dx = offsetOf(input);
        dosInt(0x21, &b);
        int m = 0;
        line[m++] = '[';
        for (int i = 0; i < uint8_t(input[1]); ++i) line[m++] = input[2 + i];
        line[m++] = ']';
        appendToFile("C:\\CHILD.LOG", line, m);
        for (;;) {
            Regs c = regs(0x0100);
            dosInt(0x21, &c);
            char ch = char(c.al());
            appendToFile("C:\\CHILD.LOG", &ch, 1);
        }
    }
    if (contains(tail, n, "/TSR")) {
        Regs t = regs(0x3100);
        t.dx = uint16_t(farWord(psp, 2) - psp);
        dosInt(0x21, &t);
    }
    terminateNow(0);
}
