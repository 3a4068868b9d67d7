// What the swap routine may call on DOS. The routine, its working area and
// everything used here lie in the resident section at the start of the data
// segment, and run with CS = DS = SS there: every operation is inline
// assembly or a helper of the resident section, so that between the copy-out
// and the copy-back nothing above the resident section is called or read.
#ifndef TARVELLO_PLATFORM_SWAP_H
#define TARVELLO_PLATFORM_SWAP_H

#include <stdint.h>

#include "platform/memory.h"

#define RESIDENT_CODE __attribute__((section(".resident.text")))
#define RESIDENT_DATA __attribute__((section(".resident.data")))
#define RESIDENT_INLINE static inline __attribute__((always_inline))

extern "C" char __resident_end[];

RESIDENT_INLINE uint16_t residentDataSegment() {
    uint16_t s;
    asm volatile("movw %%ds, %0" : "=r"(s));
    return s;
}

// DOS loads the program at the paragraph after its segment prefix, and the
// data segment is the first thing loaded.
RESIDENT_INLINE uint16_t residentPspSegment() { return uint16_t(residentDataSegment() - 0x10); }

RESIDENT_INLINE uint16_t residentPeekWord(uint16_t seg, uint16_t off) {
    uint16_t v;
    asm volatile("movw %1, %%fs\n\tmovw %%fs:(%2), %0" : "=r"(v) : "r"(seg), "b"(off) : "memory");
    return v;
}

RESIDENT_INLINE FarPtr residentFar(const void* p) {
    FarPtr f = {uint16_t(uintptr_t(p)), residentDataSegment()};
    return f;
}

RESIDENT_INLINE FarPtr residentSavedStart() { return residentFar(__resident_end); }

RESIDENT_INLINE void residentCopy(FarPtr dst, FarPtr src, uint16_t count) {
    uint16_t words = count >> 1;
    uint16_t si = src.off, di = dst.off;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %3, %%ds\n\tmovw %4, %%es\n\tcld\n\trep movsw\n\t"
        "testb $1, %b5\n\tjz 1f\n\tmovsb\n1:\n\tpopw %%es\n\tpopw %%ds"
        : "+S"(si), "+D"(di), "+c"(words)
        : "r"(src.seg), "r"(dst.seg), "q"(uint8_t(count))
        : "memory", "cc");
}

// INT 67h.
RESIDENT_INLINE uint8_t residentEmsMap(uint16_t handle, uint16_t logicalPage) {
    uint16_t ax = 0x4400;
    asm volatile("int $0x67" : "+a"(ax) : "b"(logicalPage), "d"(handle) : "memory", "cc");
    return uint8_t(ax >> 8);
}
RESIDENT_INLINE void residentEmsSaveMap(uint16_t handle) {
    uint16_t ax = 0x4700;
    asm volatile("int $0x67" : "+a"(ax) : "d"(handle) : "memory", "cc");
}
RESIDENT_INLINE void residentEmsRestoreMap(uint16_t handle) {
    uint16_t ax = 0x4800;
    asm volatile("int $0x67" : "+a"(ax) : "d"(handle) : "memory", "cc");
}

// INT 21h with AX, BX, CX, DX; returns 0 or the error number, AX in ax.
RESIDENT_INLINE int residentInt21(uint16_t& ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    uint8_t carry;
    asm volatile("int $0x21\n\tsetc %1" : "+a"(ax), "=q"(carry) : "b"(bx), "c"(cx), "d"(dx) : "memory", "cc");
    return carry ? (ax ? ax : 1) : 0;
}

RESIDENT_INLINE int residentSeekStart(uint16_t handle) {
    uint16_t ax = 0x4200;
    return residentInt21(ax, handle, 0, 0);
}

// 3Fh / 40h with the buffer at DS:DX far.
RESIDENT_INLINE int residentFarTransfer(uint8_t function, uint16_t handle, FarPtr buffer, uint16_t count,
                                        uint16_t& done) {
    uint16_t ax = uint16_t(function << 8);
    uint8_t carry;
    asm volatile("pushw %%ds\n\tmovw %4, %%ds\n\tint $0x21\n\tpopw %%ds\n\tsetc %1"
                 : "+a"(ax), "=q"(carry)
                 : "b"(handle), "c"(count), "r"(buffer.seg), "d"(buffer.off)
                 : "memory", "cc");
    done = carry ? 0 : ax;
    return carry ? (ax ? ax : 1) : 0;
}
RESIDENT_INLINE int residentRead(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return residentFarTransfer(0x3F, handle, buffer, count, done);
}
RESIDENT_INLINE int residentWrite(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return residentFarTransfer(0x40, handle, buffer, count, done);
}

// 45h. DOSBox keeps what was written through a handle in a buffer of that
// handle until its position moves, and closing the duplicate does not send
// it to the disk; moving the position by 0 (42h 01h) does, and costs real
// DOS nothing.
RESIDENT_INLINE int residentDuplicate(uint16_t handle, uint16_t& duplicate) {
    uint16_t ax = 0x4201;
    residentInt21(ax, handle, 0, 0);
    ax = 0x4500;
    int e = residentInt21(ax, handle, 0, 0);
    if (!e) duplicate = ax;
    return e;
}

RESIDENT_INLINE void residentClose(uint16_t handle) {
    uint16_t ax = 0x3E00;
    residentInt21(ax, handle, 0, 0);
}

RESIDENT_INLINE int residentResize(uint16_t seg, uint16_t paragraphs) {
    uint16_t ax = 0x4A00;
    uint8_t carry;
    asm volatile("pushw %%es\n\tmovw %3, %%es\n\tint $0x21\n\tpopw %%es\n\tsetc %1"
                 : "+a"(ax), "=q"(carry), "+b"(paragraphs)
                 : "r"(seg)
                 : "memory", "cc");
    return carry ? (ax ? ax : 1) : 0;
}

// 29h 01h: DS:SI text, ES:DI control block; returns where parsing stopped.
RESIDENT_INLINE FarPtr residentParseFcb(FarPtr text, FarPtr fcb) {
    uint16_t ax = 0x2901, si = text.off, seg = text.seg;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tmovw %2, %%ds\n\tmovw %4, %%es\n\tint $0x21\n\t"
        "movw %%ds, %2\n\tpopw %%es\n\tpopw %%ds"
        : "+a"(ax), "+S"(si), "+r"(seg)
        : "D"(fcb.off), "r"(fcb.seg)
        : "memory", "cc");
    FarPtr stop = {si, seg};
    return stop;
}

// Returns with SS:SP as they were before the call: EXEC does not preserve
// them on every DOS version. Called on the private stack, where SS = CS: SP
// is kept in the instruction that reloads it.
RESIDENT_INLINE int residentExec(FarPtr path, FarPtr paramBlock) {
    uint16_t ax = 0x4B00, bx = paramBlock.off, blockSeg = paramBlock.seg, pathSeg = path.seg;
    asm volatile(
        "pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\t"
        "movw %%sp, %%cs:2f+1\n\t"
        "movw %2, %%es\n\tmovw %3, %%ds\n\t"
        "int $0x21\n\t"
        "cli\n\tmovw %%cs, %%bx\n\tmovw %%bx, %%ss\n"
        "2:\tmovw $0, %%sp\n\tsti\n\t"
        "popl %%ebp\n\tpopw %%es\n\tpopw %%ds\n\t"
        "jc 1f\n\txorw %%ax, %%ax\n1:"
        : "+a"(ax), "+b"(bx), "+S"(blockSeg), "+D"(pathSeg)
        : "d"(path.off)
        : "ecx", "memory", "cc");
    return ax;
}

// 4Ch at once: no exit procedure runs.
[[noreturn]] RESIDENT_INLINE void residentTerminate(uint8_t code) {
    for (;;) asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
}

// SS:SP (SS in the high word); loading them disables interrupts for the two
// moves. DS = SS: loading the caller's stack also reloads the program's DS.
RESIDENT_INLINE uint32_t residentStack() {
    uint16_t ss, sp;
    asm volatile("movw %%ss, %0\n\tmovw %%sp, %1" : "=r"(ss), "=r"(sp));
    return (uint32_t(ss) << 16) | sp;
}
RESIDENT_INLINE void residentLoadStack(uint32_t ssSp) {
    asm volatile("cli\n\tmovw %0, %%ss\n\tmovzwl %1, %%esp\n\tsti\n\tmovw %0, %%ds\n\tmovw %0, %%es"
                 : : "r"(uint16_t(ssSp >> 16)), "r"(uint16_t(ssSp)) : "memory");
}

#endif
