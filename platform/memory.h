// Conventional memory as the swap-out sees it: segment:offset addresses, the
// program's segment prefix and memory control block, resizing and EXEC.
#ifndef TARVELLO_PLATFORM_MEMORY_H
#define TARVELLO_PLATFORM_MEMORY_H

#include <stdint.h>

struct FarPtr {
    uint16_t off;
    uint16_t seg;
};

inline uint32_t linearAddress(FarPtr p) { return uint32_t(p.seg) * 16 + p.off; }

// Segment of the program's segment prefix.
uint16_t pspSegment();
uint8_t peekByte(uint16_t seg, uint16_t off);
uint16_t peekWord(uint16_t seg, uint16_t off);

// Far address of an object of the program (a text, a field of the resident
// working area), as DOS and the copies below take it.
FarPtr farAddress(const void* p);

// The first byte after the swap routine: everything from here to the top of
// the program's memory block is saved while a child runs. With the routine
// in an upper memory block, the first byte after the segment prefix.
FarPtr savedRegionStart();

// Puts a copy of the swap routine and its working area into an upper memory
// block when DOS offers one (58h with the link state and the strategy put
// back as they were, 48h), and the program's environment into a block of
// its own behind it: the routine's segment, or 0 when the routine stays at
// the start of the program's block.
uint16_t placeResidentHigh();
// 49h on those blocks.
void releaseResidentHigh();

// Copies count bytes as 16-bit words, then one byte when count is odd.
void farCopy(FarPtr dst, FarPtr src, uint16_t count);

// 4Ah: resizes the block at seg to paragraphs. 0, or 7 / 8 / 9.
int dosResizeBlock(uint16_t seg, uint16_t paragraphs);

// 3Fh / 40h with a far buffer.
int dosReadFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);
int dosWriteFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done);

// 29h with option 01h (skip leading separators): parses a file name from text
// into the file control block; returns the address where parsing stopped.
FarPtr dosParseFcb(FarPtr text, FarPtr fcb);

// 4Bh 00h: loads and runs path with the parameter block (environment segment,
// far command tail, far FCB 1, far FCB 2). 0 or the DOS error number.
int dosExec(FarPtr path, FarPtr paramBlock);

#endif
