// Software interrupts of the real-mode build: a register record that the
// start-up code's dosInt loads, interrupts with and stores back.
#ifndef TARVELLO_DOS_REGS_H
#define TARVELLO_DOS_REGS_H

#include <stdint.h>

struct Regs {
    uint16_t ax, bx, cx, dx, si, di, ds, es, flags;
    bool carry() const { return flags & 1; }
    bool zero() const { return flags & 0x40; }
    uint8_t ah() const { return ax >> 8; }
    uint8_t al() const { return ax & 0xFF; }
};

extern "C" void dosInt(uint8_t number, Regs* r);
extern "C" uint16_t dataSegmentWord;
extern "C" uint16_t pspSegmentWord;

// The data segment (DS = SS = ES everywhere outside an asm block).
inline uint16_t dataSegment() {
    uint16_t s;
    asm volatile("movw %%ds, %0" : "=r"(s));
    return s;
}

// A record with DS and ES set to the data segment.
inline Regs regs(uint16_t ax) {
    Regs r = {};
    r.ax = ax;
    r.ds = r.es = dataSegment();
    return r;
}

inline uint16_t offsetOf(const void* p) { return uint16_t(uintptr_t(p)); }

// INT 21h; returns 0 or the DOS error number in AX when carry is set.
inline int dosCall(Regs& r) {
    dosInt(0x21, &r);
    return r.carry() ? (r.ax ? r.ax : 1) : 0;
}

// 3Fh read and 40h write take the same registers: AX the function, BX the
// handle, CX the count, DS:DX the buffer (r comes with AX and DS); done
// receives the bytes moved. Always inlined: a program seldom uses more than
// one of its callers.
__attribute__((always_inline)) inline int dosTransfer(Regs& r, uint16_t handle, uint16_t off, uint16_t count,
                                                      uint16_t& done) {
    r.bx = handle;
    r.cx = count;
    r.dx = off;
    int e = dosCall(r);
    done = e ? 0 : r.ax;
    return e;
}

// Far memory through FS, which the compiler never uses.
inline uint8_t farByte(uint16_t seg, uint16_t off) {
    uint8_t v;
    asm volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0" : "=q"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline uint16_t farWord(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}
inline void setFarByte(uint16_t seg, uint16_t off, uint8_t v) {
    asm volatile("movw %0, %%fs\n\tmovb %2, %%fs:(%1)" : : "r"(seg), "b"(off), "q"(v) : "memory");
}
inline void setFarWord(uint16_t seg, uint16_t off, uint16_t v) {
    asm volatile("movw %0, %%fs\n\tmovw %2, %%fs:(%1)" : : "r"(seg), "b"(off), "r"(v) : "memory");
}

#endif
