// Conventional memory of the real-mode build: far access, the block resize
// and EXEC, for callers outside the swap routine.
#include "platform/memory.h"

#include "platform/dos/regs.h"
#include "platform/dos_layout.h"
#include "platform_swap.h"

extern "C" int dosExecPlain(uint16_t pathOff, uint16_t blockOff, uint16_t pathSeg, uint16_t blockSeg);

uint16_t pspSegment() { return pspSegmentWord; }
uint8_t peekByte(uint16_t seg, uint16_t off) { return farByte(seg, off); }
uint16_t peekWord(uint16_t seg, uint16_t off) { return farWord(seg, off); }

FarPtr farAddress(const void* p) {
    FarPtr f = {offsetOf(p), dataSegment()};
    return f;
}

extern "C" char __resident_end[];

namespace {
// The upper memory block that holds the resident section, or 0; and the
// program's environment block behind it in upper memory, or 0.
uint16_t highSegment, highEnvironment;

// The segment the far step into the resident section goes to: a word of the
// start-up code, in the code segment.
void setResidentSegment(uint16_t seg) { asm volatile("movw %0, %%cs:residentSegmentWord" : : "r"(seg) : "memory"); }

// 58h: subfunction al with BX = bx; AX, or -1 on an error.
int32_t strategyCall(uint8_t al, uint16_t bx = 0) {
    Regs r = regs(uint16_t(0x5800 | al));
    r.bx = bx;
    return dosCall(r) ? -1 : r.ax;
}

void freeBlock(uint16_t seg) {
    Regs r = regs(0x4900);
    r.es = seg;
    dosCall(r);
}

// Splits the block at seg (its memory control block at seg - 1) after
// paragraphs, as DOS splits a block: the first part keeps the block's
// control block, signature 'M'; a control block at seg + paragraphs takes
// the first one's signature ('M', or 'Z' for the last block of the chain),
// the program as its owner, and the rest less its own paragraph as its size.
// The segment of the second part.
uint16_t splitBlock(uint16_t seg, uint16_t paragraphs, uint16_t owner) {
    uint16_t mcb = uint16_t(seg - 1), second = uint16_t(seg + paragraphs);
    uint16_t total = farWord(mcb, offsetof(Mcb, size));
    setFarByte(second, offsetof(Mcb, kind), farByte(mcb, offsetof(Mcb, kind)));
    setFarWord(second, offsetof(Mcb, owner), owner);
    setFarWord(second, offsetof(Mcb, size), uint16_t(total - paragraphs - 1));
    for (uint16_t i = offsetof(Mcb, dos05); i < sizeof(Mcb); ++i) setFarByte(second, i, 0);
    setFarByte(mcb, offsetof(Mcb, kind), mcbNext);
    setFarWord(mcb, offsetof(Mcb, size), paragraphs);
    return uint16_t(second + 1);
}
}  // namespace

// The resident section begins the data segment; the saved region begins
// right after it, or with the data segment when the section runs from an
// upper memory block.
FarPtr savedRegionStart() {
    FarPtr start = {0, dataSegment()};
    return highSegment ? start : farAddress(__resident_end);
}

// With the upper memory linked and the strategy "high only, first fit"
// (40h), 48h takes a block above 640 KB or none; the link state and the
// strategy are put back whatever happens. A block below A000h (a DOS that
// knows no 40h) is given back. The program's environment block, when it is
// the program's own, moves up behind the resident section, in a block of
// its own: the one block taken is split with a memory control block between
// the two, so that whoever reads the environment's control block (its size,
// its owner) finds the environment's. The hole it leaves below the segment
// prefix can take the child's copy of it.
uint16_t placeResidentHigh() {
    uint16_t psp = pspSegmentWord, env = farWord(psp, offsetof(Psp, environment));
    uint16_t residentParas = uint16_t((uintptr_t(__resident_end) + 15) / 16);
    uint16_t envMcb = uint16_t(env - 1);
    uint16_t envParas = env && farWord(envMcb, offsetof(Mcb, owner)) == psp ? farWord(envMcb, offsetof(Mcb, size)) : 0;
    int32_t strategy = strategyCall(0x00);
    int32_t link = strategyCall(0x02);
    if (strategy < 0 || link < 0 || strategyCall(0x03, 1) < 0) return 0;
    uint16_t seg = 0;
    if (strategyCall(0x01, 0x40) >= 0) {
        Regs r = regs(0x4800);
        r.bx = uint16_t(residentParas + (envParas ? envParas + 1 : 0));
        if (dosCall(r) == 0) seg = r.ax;
    }
    strategyCall(0x01, uint16_t(strategy));
    strategyCall(0x03, uint16_t(link & 0xFF));
    if (seg == 0) return 0;
    highSegment = seg;
    if (seg < 0xA000) {
        releaseResidentHigh();
        return 0;
    }
    FarPtr to = {0, seg}, from = {0, dataSegment()};
    farCopy(to, from, uint16_t(uintptr_t(__resident_end)));
    if (envParas) {
        highEnvironment = splitBlock(seg, residentParas, psp);
        FarPtr envTo = {0, highEnvironment}, envFrom = {0, env};
        farCopy(envTo, envFrom, uint16_t(envParas * 16));
        setFarWord(psp, offsetof(Psp, environment), highEnvironment);
        freeBlock(env);
    }
    setResidentSegment(seg);
    return seg;
}

// The environment's block first, then the resident section's.
void releaseResidentHigh() {
    if (!highSegment) return;
    setResidentSegment(dataSegment());
    if (highEnvironment) freeBlock(highEnvironment);
    freeBlock(highSegment);
    highSegment = highEnvironment = 0;
}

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

int dosExec(FarPtr path, FarPtr paramBlock) { return dosExecPlain(path.off, paramBlock.off, path.seg, paramBlock.seg); }
