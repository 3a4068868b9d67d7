// CHILD.EXE: the program the DOS tests let TRX run. It appends one line to
// C:\CHILD.LOG: its command tail in brackets, the largest free memory block in
// bytes (INT 21h 48h with BX = FFFFh) and whether SWAP.$$$ exists in the
// current directory, the size of its parent's memory block in bytes, the
// size of its parent's environment block and its segment, that block's
// memory control block (its signature and owner, and the parent's segment
// prefix to compare), a walk of the memory control blocks from the first
// with the upper memory linked in ("chain=" the number of blocks up to the
// one marked 'Z', or "bad@" the segment of the first control block that is
// neither 'M' nor 'Z'; "envinchain=1" when the parent's environment block is
// one of them), the
// free EMS pages ("ems=-" without a driver), the free XMS kilobytes
// ("xms=-" without a driver), the largest free upper memory block in bytes
// ("umb=-" when DOS links none in), the UMB link state and the allocation
// strategy as the child found them, the cursor shape it got ("cursor=0607",
// 4 hex digits), the current directory; and
// then fills the largest free block with CCh, as a real child may. Requests
// in the tail: "/TRUNC" truncates SWAP.$$$, "/OVERWRITE" writes 512 zero
// bytes over the start of the image (after the owner record's sector),
// "/DELETE" deletes it, "/DELWRITE" deletes it and then writes OWN.DAT,
// 40,000 bytes of the pattern 0, 1, ... 250, 0, 1, ... (the clusters the
// swap file gave up are the first free ones); "/EMSFREE" frees the EMS pages
// of its parent, "/EMSWRITE" writes 512 zero bytes over their first page;
// "/XMSFREE" frees the XMS block of its parent (the one given out last),
// "/XMSWRITE" writes 512 zero bytes over its start;
// "/CD" makes SUB the current directory; "/TSR" makes it stay resident with
// its whole block (INT 21h 31h). With EMSF.COM in front of the EMS driver
// the line also gives the moves (57h) and maps (44h) it counted ("moves=N
// maps=N"). "/CLOCK" adds the moment of its start in emulated time: the
// BIOS ticks and the PIT's clocks since the last tick ("ticks=N pit=N", at
// 1,193,182 clocks a second), the timer in mode 2 (a rate generator) as
// "/PIT2" leaves it: counter 0 at the same 18.2 ticks a second, whose count
// tells the time since the tick in every part of the period. "/KEYS" makes it read a line through DOS
// (INT 21h 0Ah), append it in brackets, then read and append characters one
// by one through DOS (INT 21h 01h) for ever; "/BUSY" reads keys while DOS
// is made to look busy (see busyDos). "/MARK" first of all writes
// "CHILD STARTED" and a new line through the BIOS (no DOS call, so no Ctrl-C
// check of DOS's), then waits for Space through the BIOS (other keys, Ctrl-C
// and Ctrl-Break among them, are passed over).
#include "platform/dos/regs.h"
#include "platform/dos_layout.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "platform/xms.h"
#include "tests/dos/tools/dostools.h"

namespace {

// How many of SCR00.BIN, SCR01.BIN, ... exist.
int screenCopies() {
    char name[] = "SCR00.BIN";
    int k = 0;
    for (;; ++k) {
        name[4] = char('0' + k);
        uint16_t h;
        if (dosOpen(name, openRead, h) != 0) return k;
        dosClose(h);
    }
}

void biosKey(uint16_t ax) {
    Regs k = regs(ax);
    dosInt(0x16, &k);
}

// Reads keys while DOS looks busy: its InDOS byte, then its critical-error
// flag set by hand. Writes 'A', 'B', 'C' at the top left of the screen on
// the way and appends "[copies n n n n n]": the screen copies on the disk
// after a read while InDOS is set, a look while it is still set, INT 28h
// (DOS idle) and one more read, a read with the critical-error flag set,
// and a timer tick with DOS free again.
void busyDos() {
    Regs v = regs(0x3000);
    dosInt(0x21, &v);
    Regs f = regs(0x3400);
    dosInt(0x21, &f);
    uint16_t seg = f.es, inDos = f.bx, critical = uint16_t(v.al() >= 3 ? f.bx - 1 : f.bx + 1);
    uint8_t oldInDos = farByte(seg, inDos), oldCritical = farByte(seg, critical);
    char out[32] = "[copies";
    int m = 7;
    auto count = [&] {
        out[m++] = ' ';
        out[m++] = char('0' + screenCopies());
    };
    setFarByte(0xB800, 0, 'A');
    setFarByte(seg, inDos, 1);
    biosKey(0x0000);
    setFarByte(0xB800, 0, 'B');
    count();
    biosKey(0x0100);
    count();
    biosKey(0x0000);
    Regs idle = regs(0);
    dosInt(0x28, &idle);
    count();
    biosKey(0x0000);
    setFarByte(seg, inDos, oldInDos);
    setFarByte(seg, critical, 1);
    biosKey(0x0000);
    setFarByte(0xB800, 0, 'C');
    count();
    setFarByte(seg, critical, oldCritical);
    uint16_t start = farWord(0x40, 0x6C);
    while (uint16_t(farWord(0x40, 0x6C) - start) < 2) {
    }
    count();
    out[m++] = ']';
    out[m++] = 13;
    out[m++] = 10;
    appendToFile("C:\\CHILD.LOG", out, m);
}

uint8_t portIn(uint16_t port) {
    uint8_t v;
    asm volatile("inb %1, %0" : "=a"(v) : "Nd"(port));
    return v;
}
void portOut(uint16_t port, uint8_t v) { asm volatile("outb %0, %1" : : "a"(v), "Nd"(port)); }

// The BIOS ticks and the PIT's clocks since the last tick, read until no
// tick fell between the two reads of the ticks.
void emulatedNow(uint32_t& ticks, uint16_t& clocks) {
    for (;;) {
        uint32_t before = uint32_t(farWord(0x40, 0x6C)) | uint32_t(farWord(0x40, 0x6E)) << 16;
        portOut(0x43, 0x00);
        uint16_t count = portIn(0x40);
        count = uint16_t(count | portIn(0x40) << 8);
        ticks = uint32_t(farWord(0x40, 0x6C)) | uint32_t(farWord(0x40, 0x6E)) << 16;
        clocks = uint16_t(0 - count);
        if (ticks == before) return;
    }
}

// Walks the memory control blocks from the first (INT 21h 52h, the word
// before ES:BX), each one's successor where its size says: the number of
// blocks up to the one marked 'Z', or 0 and bad the segment of the first
// control block that is neither 'M' nor 'Z'. found: whether a block begins
// at seg.
uint16_t walkBlocks(uint16_t seg, bool& found, uint16_t& bad) {
    Regs l = regs(0x5200);
    dosInt(0x21, &l);
    uint16_t mcb = farWord(l.es, uint16_t(l.bx - 2));
    found = false;
    for (uint16_t count = 1; count < 4096; ++count) {
        uint8_t sig = farByte(mcb, offsetof(Mcb, kind));
        if (sig != 'M' && sig != 'Z') break;
        if (uint16_t(mcb + 1) == seg) found = true;
        if (sig == 'Z') return count;
        uint16_t next = uint16_t(mcb + farWord(mcb, offsetof(Mcb, size)) + 1);
        if (next <= mcb) break;
        mcb = next;
    }
    bad = mcb;
    return 0;
}

// A call of the XMS driver at entry with AX and DX; AX and DX come back.
uint16_t xmsQuery(FarPtr entry, uint16_t ax, uint16_t& dx) {
    asm volatile("lcallw *%[entry]" : "+a"(ax), "+d"(dx) : [entry] "m"(entry) : "bx", "cx", "memory", "cc");
    return ax;
}
}  // namespace

extern "C" [[noreturn]] void dosProgramStart() {
    uint32_t startTicks;
    uint16_t startClocks;
    emulatedNow(startTicks, startClocks);
    char tail[127];
    int n = commandTail(tail, 126);
    if (contains(tail, n, "/MARK")) {
        for (const char* c = "CHILD STARTED\r\n"; *c; ++c) {
            Regs t = regs(uint16_t(0x0E00 | uint8_t(*c)));
            t.bx = 0;
            dosInt(0x10, &t);
        }
        for (;;) {
            Regs k = regs(0x0000);
            dosInt(0x16, &k);
            if (k.al() == ' ') break;
        }
    }
    if (contains(tail, n, "/PIT2")) {
        // Counter 0, low byte then high, mode 2, binary; the count 0 (65,536).
        portOut(0x43, 0x34);
        portOut(0x40, 0);
        portOut(0x40, 0);
    }

    Regs r = regs(0x4800);
    r.bx = 0xFFFF;
    dosInt(0x21, &r);
    uint32_t freeBytes = uint32_t(r.bx) * 16;

    uint16_t psp = pspSegmentWord;
    uint16_t parent = farWord(psp, offsetof(Psp, parent));
    uint32_t parentBytes = uint32_t(farWord(uint16_t(parent - 1), offsetof(Mcb, size))) * 16;
    // The parent's environment block, and where it lies.
    uint16_t parentEnv = farWord(parent, offsetof(Psp, environment));
    uint32_t parentEnvBytes = uint32_t(farWord(uint16_t(parentEnv - 1), offsetof(Mcb, size))) * 16;
    char parentEnvSignature = char(farByte(uint16_t(parentEnv - 1), offsetof(Mcb, kind)));
    uint16_t parentEnvOwner = farWord(uint16_t(parentEnv - 1), offsetof(Mcb, owner));

    SearchRecord found;
    bool swap = dosFindFirst("SWAP.$$$", attrHidden | attrSystem, found) == 0;

    // The EMS driver, when its device name opens: free pages (42h), and the
    // handle that holds pages other than the system's handle 0 (4Dh).
    uint16_t device;
    bool ems = dosOpen("EMMXXXX0", openReadWrite, device) == 0;
    if (ems) dosClose(device);
    uint16_t emsFreePages = 0, parentHandle = 0;
    static uint16_t handlePages[512];
    bool filtered = false;
    uint16_t emsMoves = 0, emsMaps = 0;
    if (ems) {
        Regs c = regs(0x57FF);
        dosInt(0x67, &c);
        filtered = c.ah() == 0;
        emsMoves = c.bx;
        emsMaps = c.cx;
    }
    if (ems) {
        Regs e = regs(0x4200);
        dosInt(0x67, &e);
        emsFreePages = e.bx;
        Regs h = regs(0x4D00);
        h.di = offsetOf(handlePages);
        dosInt(0x67, &h);
        for (uint16_t i = 0; h.ah() == 0 && i < h.bx && i < 256; ++i)
            if (handlePages[2 * i] != 0 && handlePages[2 * i + 1] != 0) parentHandle = handlePages[2 * i];
    }
    // The XMS driver: free kilobytes in all (08h), and the handle of the
    // largest block (0Eh on the handles, see below).
    FarPtr xmsEntry;
    bool xms = xmsDriver(xmsEntry);
    uint16_t xmsFreeKb = 0, xmsHandle = 0;
    if (xms) {
        uint16_t total = 0;
        xmsQuery(xmsEntry, 0x0800, total);
        xmsFreeKb = total;
        // The parent's block is the one given out last: the highest handle
        // that answers. DOSBox numbers its handles from 1 to 255, so those
        // are asked first; HimemX's are addresses in its table, above 255,
        // taken from its start, and the blocks of the memory manager and of
        // FreeCOM's swapping come before. The calls count in a timed run, so
        // the wide scan is made only where the narrow one finds nothing.
        for (uint16_t h = 255; h > 0 && !xmsHandle; --h) {
            uint16_t size = h;
            if (xmsQuery(xmsEntry, 0x0E00, size) == 1) xmsHandle = h;
        }
        for (uint16_t h = 0xFFFF; h > 255 && !xmsHandle; --h) {
            uint16_t size = h;
            if (xmsQuery(xmsEntry, 0x0E00, size) == 1) xmsHandle = h;
        }
    }
    // Upper memory: the link state and strategy as found (5802h, 5800h),
    // then the largest block with the UMBs linked and strategy 40h, then
    // both put back.
    Regs q = regs(0x5802);
    dosInt(0x21, &q);
    uint16_t link = q.carry() ? 0xFF : q.al();
    q = regs(0x5800);
    dosInt(0x21, &q);
    uint16_t strategy = q.carry() ? 0xFFFF : q.ax;
    long umbBytes = -1;
    q = regs(0x5803);
    q.bx = 1;
    dosInt(0x21, &q);
    bool linked = !q.carry(), envInChain;
    uint16_t badBlock = 0, blocks = walkBlocks(parentEnv, envInChain, badBlock);
    if (linked) {
        q = regs(0x5801);
        q.bx = 0x40;
        dosInt(0x21, &q);
        q = regs(0x4800);
        q.bx = 0xFFFF;
        dosInt(0x21, &q);
        umbBytes = long(q.bx) * 16;
        q = regs(0x5801);
        q.bx = strategy;
        dosInt(0x21, &q);
        q = regs(0x5803);
        q.bx = link;
        dosInt(0x21, &q);
    }
    char dir[64];
    dosCurrentDir(0, dir);

    static char line[512];
    int k = 0;
    line[k++] = '[';
    for (int i = 0; i < n; ++i) line[k++] = tail[i];
    const char* mid = "] free=";
    for (int i = 0; mid[i]; ++i) line[k++] = mid[i];
    k += decimal(freeBytes, line + k);
    const char* pa = " parent=";
    for (int i = 0; pa[i]; ++i) line[k++] = pa[i];
    k += decimal(parentBytes, line + k);
    const char* pe = " parentenv=";
    for (int i = 0; pe[i]; ++i) line[k++] = pe[i];
    k += decimal(parentEnvBytes, line + k);
    line[k++] = '@';
    k += decimal(parentEnv, line + k);
    const char* es = " envsig=";
    for (int i = 0; es[i]; ++i) line[k++] = es[i];
    line[k++] = parentEnvSignature >= ' ' && parentEnvSignature < 127 ? parentEnvSignature : '?';
    const char* eo = " envowner=";
    for (int i = 0; eo[i]; ++i) line[k++] = eo[i];
    k += decimal(parentEnvOwner, line + k);
    const char* pp = " parentpsp=";
    for (int i = 0; pp[i]; ++i) line[k++] = pp[i];
    k += decimal(parent, line + k);
    const char* ch = blocks ? " chain=" : " chain=bad@";
    for (int i = 0; ch[i]; ++i) line[k++] = ch[i];
    k += decimal(blocks ? blocks : badBlock, line + k);
    const char* ei = envInChain ? " envinchain=1" : " envinchain=0";
    for (int i = 0; ei[i]; ++i) line[k++] = ei[i];
    const char* sw = swap ? " swap=1 ems=" : " swap=0 ems=";
    for (int i = 0; sw[i]; ++i) line[k++] = sw[i];
    if (ems)
        k += decimal(emsFreePages, line + k);
    else
        line[k++] = '-';
    const char* xm = " xms=";
    for (int i = 0; xm[i]; ++i) line[k++] = xm[i];
    if (xms)
        k += decimal(xmsFreeKb, line + k);
    else
        line[k++] = '-';
    const char* um = " umb=";
    for (int i = 0; um[i]; ++i) line[k++] = um[i];
    if (umbBytes >= 0)
        k += decimal(uint32_t(umbBytes), line + k);
    else
        line[k++] = '-';
    const char* li = " link=";
    for (int i = 0; li[i]; ++i) line[k++] = li[i];
    k += decimal(link, line + k);
    const char* st = " strategy=";
    for (int i = 0; st[i]; ++i) line[k++] = st[i];
    k += decimal(strategy, line + k);
    // The cursor shape at 0040:0060 (start line high, end line low) in hex.
    const char* cu = " cursor=";
    for (int i = 0; cu[i]; ++i) line[k++] = cu[i];
    uint16_t shape = farWord(0x40, 0x60);
    for (int shift = 12; shift >= 0; shift -= 4) line[k++] = "0123456789ABCDEF"[(shape >> shift) & 15];
    if (filtered) {
        const char* mo = " moves=";
        for (int i = 0; mo[i]; ++i) line[k++] = mo[i];
        k += decimal(emsMoves, line + k);
        const char* ma = " maps=";
        for (int i = 0; ma[i]; ++i) line[k++] = ma[i];
        k += decimal(emsMaps, line + k);
    }
    if (contains(tail, n, "/CLOCK")) {
        const char* ti = " ticks=";
        for (int i = 0; ti[i]; ++i) line[k++] = ti[i];
        k += decimal(startTicks, line + k);
        const char* pi = " pit=";
        for (int i = 0; pi[i]; ++i) line[k++] = pi[i];
        k += decimal(startClocks, line + k);
    }
    const char* di = " dir=\\";
    for (int i = 0; di[i]; ++i) line[k++] = di[i];
    for (int i = 0; dir[i] && i < 63; ++i) line[k++] = dir[i];
    line[k++] = '\r';
    line[k++] = '\n';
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

    static char zeros[512];
    if (contains(tail, n, "/TRUNC") || contains(tail, n, "/OVERWRITE")) {
        uint16_t h, done;
        if (dosOpen("SWAP.$$$", openReadWrite, h) == 0) {
            uint32_t at;
            if (contains(tail, n, "/OVERWRITE")) dosSeek(h, 512, seekStart, at);
            dosWrite(h, zeros, contains(tail, n, "/TRUNC") ? 0 : sizeof zeros, done);
            dosClose(h);
        }
    }
    if (contains(tail, n, "/DELETE") || contains(tail, n, "/DELWRITE")) {
        dosSetAttributes("SWAP.$$$", 0);
        dosDelete("SWAP.$$$");
    }
    if (contains(tail, n, "/DELWRITE")) {
        uint16_t h, done;
        if (dosCreate("OWN.DAT", 0, h) == 0) {
            // 78 blocks of 512 and one of 64: byte p of the file is p % 251.
            for (uint16_t k = 0; k < 79; ++k) {
                for (uint16_t i = 0; i < sizeof zeros; ++i) zeros[i] = char((uint32_t(k) * 512 + i) % 251);
                dosWrite(h, zeros, k < 78 ? 512 : 64, done);
            }
            dosClose(h);
        }
        for (uint16_t i = 0; i < sizeof zeros; ++i) zeros[i] = 0;
    }
    if (ems && parentHandle && contains(tail, n, "/EMSFREE")) {
        Regs f = regs(0x4500);
        f.dx = parentHandle;
        dosInt(0x67, &f);
    }
    if (ems && parentHandle && contains(tail, n, "/EMSWRITE")) {
        Regs m = regs(0x4400);
        m.dx = parentHandle;
        dosInt(0x67, &m);
        Regs f = regs(0x4100);
        dosInt(0x67, &f);
        if (m.ah() == 0 && f.ah() == 0)
            for (uint16_t i = 0; i < sizeof zeros; ++i) setFarByte(f.bx, i, 0);
    }
    if (xmsHandle && contains(tail, n, "/XMSFREE")) xmsFree(xmsHandle);
    if (xmsHandle && contains(tail, n, "/XMSWRITE")) {
        XmsMove m = {sizeof zeros, 0, xmsConventional(farAddress(zeros)), xmsHandle, 0};
        xmsMove(m);
    }
    if (contains(tail, n, "/CD")) {
        Regs c = regs(0x3B00);
        c.dx = offsetOf("SUB");
        dosInt(0x21, &c);
    }
    if (contains(tail, n, "/BUSY")) busyDos();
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
        t.dx = uint16_t(farWord(psp, offsetof(Psp, memoryTop)) - psp);
        dosInt(0x21, &t);
    }
    terminateNow(0);
}
