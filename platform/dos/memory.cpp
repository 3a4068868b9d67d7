// Conventional memory of the real-mode build: far access, the block resize
// and EXEC, for callers outside the swap routine.
#include "platform/memory.h"

#include "platform/dos/regs.h"

extern "C" int dosExecPlain(uint16_t pathOff, uint16_t blockOff, uint16_t pathSeg,
                            uint16_t blockSeg);

uint16_t pspSegment() { return pspSegmentWord; }
uint8_t peekByte(uint16_t seg, uint16_t off) { return farByte(seg, off); }
uint16_t peekWord(uint16_t seg, uint16_t off) { return farWord(seg, off); }

FarPtr farAddress(const void* p) {
    FarPtr f = {offsetOf(p), dataSegment()};
    return f;
}

extern "C" char __resident_end[];

// The resident section begins the data segment; the saved region begins
// right after it.
FarPtr savedRegionStart() { return farAddress(__resident_end); }

void farCopy(FarPtr dst, FarPtr src, uint16_t count) {
    uint16_t words = count >> 1;
    uint16_t si = src.off, di = dst.off;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %3, %%ds\n\tmovw %4, %%es\n\tcld\n\trep movsw\n\t"
        "testb $1, %b5\n\tjz 1f\n\tmovsb\n1:\n\tpopw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(words)
        : "r"(src.seg), "r"(dst.seg), "q"(uint8_t(count))
        : "memory", "cc");
}

int dosResizeBlock(uint16_t seg, uint16_t paragraphs) {
    Regs r = regs(0x4A00);
    r.es = seg;
    r.bx = paragraphs;
    return dosCall(r);
}

int dosReadFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    Regs r = regs(0x3F00);
    r.bx = handle;
    r.cx = count;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    int e = dosCall(r);
    done = e ? 0 : r.ax;
    return e;
}

int dosWriteFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    Regs r = regs(0x4000);
    r.bx = handle;
    r.cx = count;
    r.ds = buffer.seg;
    r.dx = buffer.off;
    int e = dosCall(r);
    done = e ? 0 : r.ax;
    return e;
}

FarPtr dosParseFcb(FarPtr text, FarPtr fcb) {
    Regs r = regs(0x2901);
    r.ds = text.seg;
    r.si = text.off;
    r.es = fcb.seg;
    r.di = fcb.off;
    dosInt(0x21, &r);
    FarPtr stop = {r.si, r.ds};
    return stop;
}

int dosExec(FarPtr path, FarPtr paramBlock) {
    return dosExecPlain(path.off, paramBlock.off, path.seg, paramBlock.seg);
}
