// DOS's own records in memory, laid out as DOS lays them out: the program
// segment prefix, the memory control block in the paragraph before every
// block, and the result area of the directory search. They lie in other
// segments than the program's data, so they are read and written through
// their fields' offsets (offsetof) with the far accessors, never as bare
// numbers.
#ifndef TARVELLO_PLATFORM_DOS_LAYOUT_H
#define TARVELLO_PLATFORM_DOS_LAYOUT_H

// What assembly files read of them (they include this header too).
#define PSP_COMMAND_TAIL 0x80

#ifndef __ASSEMBLER__
#include <stddef.h>
#include <stdint.h>

#include "platform/memory.h"

// The 256 bytes that EXEC puts before a program.
struct __attribute__((packed)) Psp {
    uint8_t int20[2];            // 00h CDh 20h
    uint16_t memoryTop;          // 02h the first paragraph beyond the program's block
    uint8_t dos04[0x16 - 0x04];  // 04h the far call to DOS, the INT 22h, 23h and 24h addresses
    uint16_t parent;             // 16h the parent's segment prefix
    uint8_t handles[20];         // 18h the handle table of DOS 2: one byte a handle, FFh free
    uint16_t environment;        // 2Ch segment of the environment, or 0
    uint32_t lastStack;          // 2Eh SS:SP at the last INT 21h
    uint16_t handleCount;        // 32h entries of the handle table
    FarPtr handleTable;          // 34h the handle table (DOS 3 and later; 18h by default)
    uint8_t dos38[0x5C - 0x38];  // 38h the previous prefix, the INT 21h dispatcher
    uint8_t fcb1[16];            // 5Ch the first file control block, parsed from the tail
    uint8_t fcb2[20];            // 6Ch the second
    uint8_t commandTail[128];    // 80h the count, the characters, 0Dh; the default result area
};
static_assert(offsetof(Psp, memoryTop) == 0x02, "Psp 02h");
static_assert(offsetof(Psp, parent) == 0x16, "Psp 16h");
static_assert(offsetof(Psp, handles) == 0x18, "Psp 18h");
static_assert(offsetof(Psp, environment) == 0x2C, "Psp 2Ch");
static_assert(offsetof(Psp, handleCount) == 0x32, "Psp 32h");
static_assert(offsetof(Psp, handleTable) == 0x34, "Psp 34h");
static_assert(offsetof(Psp, fcb1) == 0x5C, "Psp 5Ch");
static_assert(offsetof(Psp, fcb2) == 0x6C, "Psp 6Ch");
static_assert(offsetof(Psp, commandTail) == 0x80, "Psp 80h");
static_assert(sizeof(Psp) == 0x100, "a segment prefix is 256 bytes");
static_assert(offsetof(Psp, commandTail) == PSP_COMMAND_TAIL, "PSP_COMMAND_TAIL");

// The paragraph before every block of memory; the next one follows the
// block, at its segment + size + 1.
struct __attribute__((packed)) Mcb {
    uint8_t kind;      // 00h 'M', or 'Z' for the last block of the chain
    uint16_t owner;    // 01h the owner's segment prefix; 0 free, 8 DOS
    uint16_t size;     // 03h paragraphs, the control block's own not counted
    uint8_t dos05[3];  // 05h
    char name[8];      // 08h the owner's program name (DOS 4 and later)
};
static_assert(offsetof(Mcb, owner) == 0x01, "Mcb 01h");
static_assert(offsetof(Mcb, size) == 0x03, "Mcb 03h");
static_assert(offsetof(Mcb, name) == 0x08, "Mcb 08h");
static_assert(sizeof(Mcb) == 16, "a memory control block is a paragraph");
enum : uint8_t { mcbNext = 'M', mcbLast = 'Z' };

// What 4Eh and 4Fh write at the current result area (1Ah sets it).
struct __attribute__((packed)) SearchResult {
    uint8_t state[21];  // 00h the system's state of the search, for 4Fh
    uint8_t attr;       // 15h attribute bits of the entry
    uint32_t time;      // 16h packed time (low word) and date (high word)
    int32_t size;       // 1Ah bytes
    char name[13];      // 1Eh name and extension, zero-terminated
};
static_assert(offsetof(SearchResult, attr) == 0x15, "SearchResult 15h");
static_assert(offsetof(SearchResult, time) == 0x16, "SearchResult 16h");
static_assert(offsetof(SearchResult, size) == 0x1A, "SearchResult 1Ah");
static_assert(offsetof(SearchResult, name) == 0x1E, "SearchResult 1Eh");
static_assert(sizeof(SearchResult) == 43, "a search result is 43 bytes");
#endif

#endif
