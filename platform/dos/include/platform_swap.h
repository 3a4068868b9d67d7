// What the swap routine may call on DOS. The routine, its working area and
// everything used here lie in the resident section at the start of the data
// segment (or a copy of it in an upper memory block), and run with CS = DS
// = SS = that segment: every operation is inline
// assembly or a helper of the resident section, so that between the copy-out
// and the copy-back nothing above the resident section is called or read.
// The DOS build finds this header by its include path in place of the host's
// (platform/host/include): primitives that must be inlined cannot be chosen
// at link time like the other platform services.
#ifndef TARVELLO_PLATFORM_SWAP_H
#define TARVELLO_PLATFORM_SWAP_H

#include <stdint.h>

#include <stddef.h>

#include "platform/dos_layout.h"
#include "platform/memory.h"
#include "platform/swap_layout.h"
#include "platform/xms.h"

#define RESIDENT_CODE __attribute__((section(".resident.text")))
// No alignment beyond the data's own: every byte here stays in memory.
#define RESIDENT_DATA __attribute__((section(".resident.data"), aligned(1)))
#define RESIDENT_INLINE static inline __attribute__((always_inline))

extern "C" char __resident_end[];

RESIDENT_INLINE uint16_t residentDataSegment() {
    uint16_t s;
    asm volatile("movw %%ds, %0" : "=r"(s));
    return s;
}

RESIDENT_INLINE FarPtr residentFar(const void* p) {
    FarPtr f = {uint16_t(uintptr_t(p)), residentDataSegment()};
    return f;
}

RESIDENT_INLINE void residentCopy(FarPtr dst, FarPtr src, uint16_t count) {
    uint16_t words = count >> 1;
    uint16_t si = src.off, di = dst.off;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tmovw %3, %%ds\n\tmovw %4, %%es\n\tcld\n\trep movsw\n\t"
                 "testb $1, %b5\n\tjz 1f\n\tmovsb\n1:\n\tpopw %%es\n\tpopw %%ds"
                 : "+S"(si), "+D"(di), "+c"(words)
                 : "r"(src.seg), "r"(dst.seg), "q"(uint8_t(count))
                 : "memory", "cc");
}

// The function numbers go into AX inside the asm, as 16-bit moves: these
// bytes stay resident. A DOS call reports failure (nonzero) by the carry.

// The XMS driver whose far entry lies at entry (in the data segment): AH
// the function, DX the handle, DS:SI the move. Nonzero when AX is not 1.
// The entry is named by its address, so the call reads it in place.
RESIDENT_INLINE uint8_t residentXmsCall(uint16_t function, const void* entry, uint16_t dx, const void* si) {
    uint16_t ax;
    asm volatile("movw %[f], %%ax\n\tlcallw *%c[entry]"
                 : "=a"(ax), "+d"(dx)
                 : [f] "i"(function), [entry] "i"(entry), "S"(si)
                 : "bx", "cx", "memory", "cc");
    return uint8_t(ax ^ 1);
}
// The routine's EMS move (swap16.S): called far in the XMS driver's place
// by the move of the whole region, 57h 00h on the move at DS:SI; AL 1 when
// it moved. Its offset is its place in the routine's segment.
extern "C" const char residentEmsMove[];

// The area's move k (0 out, 1 back) of the whole region, by the far entry
// at moveEntry (the XMS driver, or residentEmsMove). Nonzero when it failed.
template <class Area>
RESIDENT_INLINE uint8_t residentMoveWhole(Area& a, int k) {
    return residentXmsCall(0x0B00, &a.moveEntry, 0, &a.moves[k]);
}
RESIDENT_INLINE void residentXmsFree(const void* entry, uint16_t handle) {
    residentXmsCall(0x0A00, entry, handle, nullptr);
}

// 49h on the block at seg.
RESIDENT_INLINE void residentFreeBlock(uint16_t seg) {
    asm volatile("pushw %%es\n\tmovw %0, %%es\n\tmovw $0x4900, %%ax\n\tint $0x21\n\tpopw %%es"
                 :
                 : "r"(seg)
                 : "ax", "memory", "cc");
}

// INT 67h 45h: gives the handle's pages back.
RESIDENT_INLINE void residentEmsFree(uint16_t handle) {
    asm volatile("movw $0x4500, %%ax\n\tint $0x67" : : "d"(handle) : "ax", "memory", "cc");
}

// The swap routine's copy loop, in swap16.S for its size: moves the saved
// region (from the working area's regionStart) to its medium (out) or back,
// in blocks of one EMS page or one DOS read or write, the swap file's image
// at imageOffset, and takes the check value as it goes; when the region
// moves whole (XMS, or EMS by 57h: moveEntry is set) it only takes the
// check value (see the host's platform_swap.h for the same loop in C++).
// The assembly reads the working area's fields at these offsets, and seeks
// the image at 512.
extern "C" __attribute__((regparm(3))) bool residentMoveRegionAsm(bool out);
template <uint16_t imageOffset, class Area>
RESIDENT_INLINE bool residentMoveRegion(Area&, bool out) {
    static_assert(imageOffset == SWAP_IMAGE_OFFSET, "swap16.S seeks the image at SWAP_IMAGE_OFFSET");
    return residentMoveRegionAsm(out);
}

// INT 21h with AX = function and BX = handle; AX in ax. Only the seek (42h)
// reads CX:DX, set to 0 here.
RESIDENT_INLINE bool residentHandleCall(uint16_t function, uint16_t handle, uint16_t& ax) {
    bool carry;
    if ((function >> 8) == 0x42)
        asm volatile("movw %2, %%ax\n\txorw %%cx, %%cx\n\txorw %%dx, %%dx\n\tint $0x21"
                     : "=a"(ax), "=@ccc"(carry)
                     : "i"(function), "b"(handle)
                     : "cx", "dx", "memory");
    else
        asm volatile("movw %2, %%ax\n\tint $0x21" : "=a"(ax), "=@ccc"(carry) : "i"(function), "b"(handle) : "memory");
    return carry;
}

// 45h. DOSBox keeps what was written through a handle in a buffer of that
// handle until its position moves, and closing the duplicate does not send
// it to the disk; moving the position by 0 (42h 01h) does, and costs real
// DOS nothing.
RESIDENT_INLINE bool residentDuplicate(uint16_t handle, uint16_t& duplicate) {
    residentHandleCall(0x4201, handle, duplicate);
    return residentHandleCall(0x4500, handle, duplicate);
}

RESIDENT_INLINE void residentClose(uint16_t handle) {
    uint16_t ax;
    residentHandleCall(0x3E00, handle, ax);
}

// 43h 01h (attributes CX = 0) and 41h on the zero-terminated name at DS:DX
// far.
RESIDENT_INLINE void residentFarNameCall(uint16_t function, FarPtr name) {
    asm volatile("pushw %%ds\n\tmovw %0, %%ax\n\tmovw %1, %%ds\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "i"(function), "r"(name.seg), "d"(name.off), "c"(0)
                 : "ax", "memory", "cc");
}

// Closes the swap file and removes it by its name: only while the name
// still holds this file (residentIsSwapFile).
RESIDENT_INLINE void residentRemoveSwapFile(uint16_t handle, FarPtr name) {
    residentClose(handle);
    residentFarNameCall(0x4301, name);
    residentFarNameCall(0x4100, name);
}

// The swap file's directory entry as the search reports it: attribute, time,
// date and size, the nine bytes from 15h of the result area (1Ah with the
// area at D0h of the segment prefix, after the name; then 4Eh on the name
// kept at 80h, hidden and system files admitted). After every write the
// nine bytes are kept in the working area's swapEntry (check false); after
// the child (check true) a name that no longer shows the same nine bytes no
// longer holds this file: the child deleted it, or put another in its place.
// False when no file has the name. The prefix is the working area's
// pspSegment: where the routine runs need not be right above it. In
// swap16.S.
extern "C" __attribute__((regparm(3))) bool residentSwapEntry(bool check);
RESIDENT_INLINE bool residentSwapFileEntry(bool check, uint16_t, FarPtr, uint8_t (&)[9]) {
    return residentSwapEntry(check);
}

// Frees the handle's slot in the program's handle table (the far pointer at
// 34h of the segment prefix) without closing the file: neither a close nor
// the program's end writes through it again. The file's system entry stays
// taken until the machine restarts.
RESIDENT_INLINE void residentAbandon(uint16_t psp, uint16_t handle) {
    asm volatile("pushw %%es\n\tmovw %0, %%es\n\tlesw %%es:%c[table], %%di\n\tmovb $0xFF, %%es:(%%bx,%%di)\n\tpopw %%es"
                 :
                 : "r"(psp), "b"(handle), [table] "i"(offsetof(Psp, handleTable))
                 : "di", "memory");
}

// 40h on handle 2: the console, even when the output is redirected.
RESIDENT_INLINE void residentWriteText(const char* text, uint16_t count) {
    asm volatile("movw $0x4000, %%ax\n\tmovw $2, %%bx\n\tint $0x21"
                 :
                 : "c"(count), "d"(text)
                 : "ax", "bx", "memory", "cc");
}

RESIDENT_INLINE bool residentResize(uint16_t seg, uint16_t paragraphs) {
    bool carry;
    asm volatile("pushw %%es\n\tmovw %2, %%es\n\tmovw $0x4A00, %%ax\n\tint $0x21\n\tpopw %%es"
                 : "=@ccc"(carry), "+b"(paragraphs)
                 : "r"(seg)
                 : "ax", "memory");
    return carry;
}

// Returns with SS:SP as they were before the call: EXEC does not preserve
// them on every DOS version. Called on the private stack, where SS = CS: SP
// is kept in the instruction that reloads it.
RESIDENT_INLINE int residentExec(FarPtr path, FarPtr paramBlock) {
    uint16_t ax = 0x4B00, bx = paramBlock.off, blockSeg = paramBlock.seg, pathSeg = path.seg;
    asm volatile("pushw %%ds\n\tpushw %%es\n\tpushl %%ebp\n\t"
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

// 33h 01h: DOS's Ctrl-C checking at every call on (the user's BREAK ON, for
// the child) or off (the program's own time, so that DOS neither shows "^C"
// on the program's screens nor acts on a break).
RESIDENT_INLINE void residentBreakChecks(uint8_t on) {
    asm volatile("movw $0x3301, %%ax\n\tint $0x21" : : "d"(on) : "ax", "memory", "cc");
}
// A Ctrl-C (03h) or Ctrl-Break (0000h, and bit 7 of 0040:0071) waiting at
// the head of the BIOS's keyboard buffer (0040:001A the next word, 0040:001C
// the free one, the buffer from 0040:0080 to 0040:0082) was typed in the
// program's own time: taken out before DOS's checking comes back, DOS does
// not find it at EXEC's entry (and neither echoes "^C" on the child's screen
// nor empties the buffer).
RESIDENT_INLINE void residentDropWaitingBreaks() {
    asm volatile("pushw %%ds\n\tpushw $0x40\n\tpopw %%ds\n\tcld\n\tcli\n\tandb $0x7F, 0x71\n\tmovw 0x1A, %%si\n"
                 "1:\tmovw %%si, 0x1A\n\tcmpw 0x1C, %%si\n\tje 2f\n\tlodsw\n\tcmpb $3, %%al\n\tje 3f\n\t"
                 "testw %%ax, %%ax\n\tjnz 2f\n"
                 "3:\tcmpw 0x82, %%si\n\tjb 1b\n\tmovw 0x80, %%si\n\tjmp 1b\n"
                 "2:\tsti\n\tpopw %%ds"
                 :
                 :
                 : "ax", "si", "memory", "cc");
}

// 33h 00h: the checking as it is now (a child may have set it: BREAK in a
// shell run from the menu).
RESIDENT_INLINE uint8_t residentBreakChecksNow() {
    uint16_t dx;
    asm volatile("movw $0x3300, %%ax\n\tint $0x21" : "=d"(dx) : : "ax", "memory", "cc");
    return uint8_t(dx);
}

// 4Ch at once: no exit procedure runs.
[[noreturn]] RESIDENT_INLINE void residentTerminate(uint8_t code) {
    for (;;) asm volatile("int $0x21" : : "a"(uint16_t(0x4C00 | code)) : "memory");
}

// SS:SP, kept as SP in the low word and SS in the high word of at, in the
// segment the routine runs in (CS: the data segment, or the upper memory
// block). Loading them disables interrupts for the two moves; DS = SS, so
// loading the caller's stack also reloads the program's DS and ES. result
// is read before the switch (where the routine ran) and returned after it.
RESIDENT_INLINE void residentSaveStack(void* at) {
    uint16_t* w = static_cast<uint16_t*>(at);
    asm volatile("movw %%sp, %%cs:%c0\n\tmovw %%ss, %%cs:%c1" : : "i"(w), "i"(w + 1) : "memory");
}
RESIDENT_INLINE uint16_t residentLoadStack(const void* at, uint16_t result) {
    const uint16_t* w = static_cast<const uint16_t*>(at);
    asm volatile("movw %2, %%dx\n\tcli\n\tmovw %%dx, %%ss\n\tmovw %1, %%sp\n\tsti\n\tmovw %%dx, %%ds\n\tmovw %%dx, %%es"
                 : "+a"(result)
                 : "m"(w[0]), "m"(w[1])
                 : "dx", "memory");
    return result;
}
// The stack whose top is top, in the segment the routine runs in: DS, ES
// and SS become CS (execWithSwap has put the section's copy into the upper
// memory block, when there is one: residentTakeOver).
RESIDENT_INLINE void residentUseStack(void* top, uint16_t) {
    asm volatile(
        "movw %%cs, %%ax\n\tmovw %%ax, %%ds\n\tmovw %%ax, %%es\n\tcli\n\tmovw %%ax, %%ss\n\tmovw %0, %%sp\n\tsti"
        :
        : "i"(top)
        : "ax", "memory");
}

// Ordinary code, run by execWithSwap just before the routine: the resident
// section (code and area as they are now) is copied to offset 0 of the upper
// memory block, when the routine runs there, and the routine's own
// Ctrl-C and critical-error handlers (swap16.S) take INT 23h and 24h
// over from the program's, with the system's handlers and the user's Ctrl-C
// checking noted in the area: from here to the end of the swap-back a break
// or a critical error of the program's own calls (EXEC's load of the child
// among them) is the program's (ignored, or the call fails); the child's go
// on to the system's handlers. The program's own handlers come back with its
// vectors (swapVectors).
extern "C" void breakFilter();
extern "C" void criticalFilter();
extern "C" uint32_t systemVectors[4];
extern "C" uint8_t systemBreakChecks;
template <class Area>
inline void residentTakeOver(Area& a) {
    a.systemBreak = FarPtr{uint16_t(systemVectors[2]), uint16_t(systemVectors[2] >> 16)};
    a.systemCritical = FarPtr{uint16_t(systemVectors[3]), uint16_t(systemVectors[3] >> 16)};
    a.breakChecks = systemBreakChecks;
    uint16_t seg = residentDataSegment();
    if (a.residentSegment) {
        uint16_t count = uint16_t(uintptr_t(__resident_end)), si = 0, di = 0;
        asm volatile("pushw %%es\n\tmovw %3, %%es\n\tcld\n\trep movsb\n\tpopw %%es"
                     : "+S"(si), "+D"(di), "+c"(count)
                     : "r"(a.residentSegment)
                     : "memory");
        seg = a.residentSegment;
    }
    asm volatile("pushw %%ds\n\tmovw %0, %%ds\n\tmovw $0x2523, %%ax\n\tmovw $breakFilter, %%dx\n\tint $0x21\n\t"
                 "movw $0x2524, %%ax\n\tmovw $criticalFilter, %%dx\n\tint $0x21\n\tpopw %%ds"
                 :
                 : "r"(seg)
                 : "ax", "dx", "memory", "cc");
}
// After the routine: the checking the user has now is the one to give back
// at the end.
template <class Area>
inline void residentHandBack(const Area& a) {
    systemBreakChecks = a.breakChecks;
}

#endif
