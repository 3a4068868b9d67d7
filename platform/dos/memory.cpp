// Conventional memory of the real-mode build: far access, the block resize
// and EXEC, for callers outside the swap routine.
#include "platform/memory.h"

#include "platform/dos/regs.h"
#include "platform_swap.h"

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

// The swap routine's copy, here outside the resident section.
void farCopy(FarPtr dst, FarPtr src, uint16_t count) { residentCopy(dst, src, count); }

int dosResizeBlock(uint16_t seg, uint16_t paragraphs) {
    Regs r = regs(0x4A00);
    r.es = seg;
    r.bx = paragraphs;
    return dosCall(r);
}

int dosReadFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    Regs r = regs(0x3F00);
    r.ds = buffer.seg;
    return dosTransfer(r, handle, buffer.off, count, done);
}

int dosWriteFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    Regs r = regs(0x4000);
    r.ds = buffer.seg;
    return dosTransfer(r, handle, buffer.off, count, done);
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
