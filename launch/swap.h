// The swap space: reserved once at start-up in EMS, XMS or a swap file,
// released at every orderly end, and used by the swap-out around every child.
#ifndef TARVELLO_LAUNCH_SWAP_H
#define TARVELLO_LAUNCH_SWAP_H

#include <stdint.h>

#include "common/text.h"
#include "platform/dos.h"
#include "platform/dos_layout.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "platform/swap_layout.h"
#include "platform/xms.h"

// One move of the whole region in its driver's form: XMS's 0Bh or EMS's 57h.
union WholeMove {
    XmsMove xms;
    EmsMove ems;
};
static_assert(sizeof(WholeMove) == 18, "a move of either driver in 18 bytes");

// The reserved swap space; at most one of the three media is reserved.
struct SwapState {
    int32_t swapBytes;         // bytes in the saved region
    FarPtr regionStart;        // its first byte
    uint16_t residentSegment;  // the resident part's upper memory block, or 0
    bool emsReserved;          // EMS pages for the region are reserved
    bool xmsReserved;          // an XMS block for the region is reserved
    bool fileReserved;         // the swap file is created and open
    uint16_t emsHandle;
    uint16_t emsFrame;  // segment of the EMS page frame
    bool emsMoves;      // the EMS driver moves the region whole (57h)
    uint16_t xmsHandle;
    FarPtr xmsEntry;        // the XMS driver's entry point
    WholeMove moves[2];     // with XMS or EMS by 57h: the whole region out
                            // to the block or pages, and back
    uint16_t swapFile;      // DOS handle of the open swap file
    Text<80> swapFileName;  // full name of the swap file and a zero byte
    // Why nothing was reserved, for the reason line of failSwapSpace.
    uint8_t emsRefusal;   // refusedNoDriver, refusedNoRoom or refusedNoFrame
    uint8_t xmsRefusal;   // refusedNoDriver, refusedNoRoom or refusedOddLength
    uint8_t fileRefusal;  // fileNotTried, fileCannotWrite, fileNoRoom or fileNamesTaken
    int16_t fileError;    // DOS's error when the directory cannot be written
    int32_t freeBytes;    // the drive's free bytes when it has no room
};

enum : uint8_t { refusedNoDriver, refusedNoRoom, refusedNoFrame, refusedOddLength };
enum : uint8_t { fileNotTried, fileCannotWrite, fileNoRoom, fileNamesTaken };

extern SwapState swapState;

// EXEC's parameter block (4Bh, AL = 0).
struct __attribute__((packed)) ExecParamBlock {
    uint16_t environment;  // 00h environment segment for the child
    FarPtr commandTail;    // 02h
    FarPtr fcb1;           // 06h
    FarPtr fcb2;           // 0Ah
};
static_assert(sizeof(ExecParamBlock) == 14, "EXEC's parameter block is 14 bytes");

// What EXEC gets: built by ordinary code before each run (execWithSwap), and
// copied into the working area by the routine after the swap-out. The
// child's control blocks lie in the segment prefix (fcb1InPrefix).
struct __attribute__((packed)) ExecTexts {
    uint8_t commandTail[128];  // 00h count, up to 126 characters, 0Dh
    char programPath[64];      // 80h up to 63 characters and a zero byte
    ExecParamBlock execBlock;  // C0h
};
static_assert(sizeof(ExecTexts) == 206, "EXEC's texts in their sizes");

// The swap routine's working area, in the resident part next to the routine:
// what it needs while everything above it is copied out.
struct __attribute__((packed)) ResidentSwapArea {
    uint8_t medium;             // 000h where this run saves: mediumFile, Ems, Xms
    int32_t bytesToSwap;        // 001h
    uint16_t handle;            // 005h of the EMS pages or the XMS block
    uint16_t emsFrame;          // 007h
    uint16_t fileHandle;        // 009h
    uint16_t pspSegment;        // 00Bh
    uint16_t resultCode;        // 00Dh
    uint32_t callerStack;       // 00Fh SS in the high word, SP in the low word
    uint16_t blockParagraphs;   // 013h the block's size before the shrink
    uint32_t checkValue;        // 015h of the saved region as it went out
    FarPtr regionStart;         // 019h the saved region's first byte
    uint16_t keptParagraphs;    // 01Dh the block while the child runs: the
                                //      prefix up to the first saved byte
    uint16_t residentSegment;   // 01Fh where the routine runs: its block
    FarPtr moveEntry;           // 021h what moves the whole region, called far
                                //      with DS:SI a move: the XMS driver, or
                                //      the routine's EMS move (57h) where it
                                //      runs; 0:0 when it moves in blocks
    WholeMove moves[2];         // 025h out and back
    uint8_t swapEntry[9];       // 049h the swap file's attribute, time, date and size
                                //      as the directory search found them after its
                                //      last write
    uint8_t fileLost;           // 052h 1 when after the child the swap file's name no
                                //      longer held this file: its handle is abandoned
    FarPtr stagedExec;          // 053h where execWithSwap built EXEC's texts
    FarPtr systemBreak;         // 057h the system's Ctrl-C and critical-error handlers,
    FarPtr systemCritical;      // 05Bh which the routine's own pass everything on to
                                //      that is not the program's (see breakFilter)
    uint8_t breakChecks;        // 05Fh DOS's Ctrl-C checking as the user had it (33h)
    ExecTexts exec;             // 060h EXEC's texts for this run
    uint8_t privateStack[128];  // 12Eh its top is the end of the area
};
static_assert(sizeof(ResidentSwapArea) == 430, "the working area's fields in their sizes");
// Before EXEC's texts are copied in and once EXEC has returned, the stack
// may run down over them: an XMS driver may need 256 bytes of its caller's
// stack.
static_assert(sizeof(ExecTexts) + sizeof(ResidentSwapArea::privateStack) >= 256 + 64,
              "an XMS driver's stack below the routine's calls");

// The assembly's numbers (platform/swap_layout.h) are these records'.
static_assert(SWAP_ENTRY_IN_SEARCH == offsetof(SearchResult, attr) &&
                  SWAP_ENTRY_BYTES == offsetof(SearchResult, name) - offsetof(SearchResult, attr) &&
                  SWAP_ENTRY_BYTES == sizeof(ResidentSwapArea::swapEntry),
              "the swap file's entry in the result area");
static_assert(offsetof(ResidentSwapArea, pspSegment) == SWAP_AREA_PSP_SEGMENT, "swap16.S reads pspSegment there");
static_assert(offsetof(ResidentSwapArea, swapEntry) == SWAP_AREA_SWAP_ENTRY, "swap16.S reads swapEntry there");
static_assert(offsetof(ResidentSwapArea, medium) == SWAP_AREA_MEDIUM, "swap16.S reads medium there");
static_assert(offsetof(ResidentSwapArea, bytesToSwap) == SWAP_AREA_BYTES_TO_SWAP, "swap16.S reads bytesToSwap there");
static_assert(offsetof(ResidentSwapArea, handle) == SWAP_AREA_HANDLE, "swap16.S reads emsHandle there");
static_assert(offsetof(ResidentSwapArea, emsFrame) == SWAP_AREA_EMS_FRAME, "swap16.S reads emsFrame there");
static_assert(offsetof(ResidentSwapArea, fileHandle) == SWAP_AREA_FILE_HANDLE, "swap16.S reads fileHandle there");
static_assert(offsetof(ResidentSwapArea, checkValue) == SWAP_AREA_CHECK_VALUE, "swap16.S reads checkValue there");
static_assert(offsetof(ResidentSwapArea, regionStart.off) == SWAP_AREA_REGION_OFF, "swap16.S reads regionOff there");
static_assert(offsetof(ResidentSwapArea, regionStart.seg) == SWAP_AREA_REGION_SEG, "swap16.S reads regionSeg there");
static_assert(offsetof(ResidentSwapArea, moveEntry.seg) == SWAP_AREA_MOVE_SEG, "swap16.S reads moveSeg there");
static_assert(offsetof(ResidentSwapArea, systemBreak) == SWAP_AREA_SYSTEM_BREAK, "swap16.S reads systemBreak there");
static_assert(offsetof(ResidentSwapArea, systemCritical) == SWAP_AREA_SYSTEM_CRITICAL,
              "swap16.S reads systemCritical there");

extern ResidentSwapArea residentSwapArea;

// Copies the saved region out to the reserved medium, shrinks the program's
// block, runs the program with the tail through EXEC, and brings the region
// back, checked against the check value it had when it went out. 0 when the
// child ran, DOS's error when EXEC refused it, 1 when nothing could be
// swapped out. When its memory cannot be brought back whole the program
// ends at once with 255 (the block cannot grow back), 254 (the swap file) or
// 253 (EMS or XMS), after it gave back the EMS pages or the XMS block or
// closed and deleted the swap file (by the name that keepSwapFileName left),
// and its upper memory block, and wrote one line with the reason and the
// code. With an upper memory block the routine and its area run there, and
// the program's own block keeps only its segment prefix.
uint16_t execWithSwap(const Text255& programText, const Text255& parametersText);

// The resident part of execWithSwap, which fills the working area first:
// on the private stack (in the upper memory block, when the routine has
// one), swap out, EXEC, swap back; the result code. Its plain assembler
// name is for the DOS build's link, which wraps it in the far step into the
// resident section (so it is called from another file than its own).
uint16_t residentRun() __asm__("residentRun");

// The swap file begins with its owner record; the saved image follows at
// the start of the second sector, so that every block moves whole sectors.
enum : uint16_t { swapImageOffset = SWAP_IMAGE_OFFSET };

// Where the swap file's full name is kept for the checks and the fatal ends
// of execWithSwap: the segment prefix's command-tail area, resident, and free
// once the program has read its command line (80 bytes; the DOS build's
// directory search puts its result area after them). The child's two file
// control blocks are built where DOS puts a program's own, in the segment
// prefix: the program's were read at its start.
enum : uint16_t {
    swapFileNameInPrefix = SWAP_NAME_IN_PREFIX,
    searchResultInPrefix = SWAP_SEARCH_IN_PREFIX,
    fcb1InPrefix = offsetof(Psp, fcb1),
    fcb2InPrefix = offsetof(Psp, fcb2)
};
static_assert(swapFileNameInPrefix == offsetof(Psp, commandTail), "the name in the command-tail area");
static_assert(searchResultInPrefix == swapFileNameInPrefix + sizeof(SwapState::swapFileName.ch),
              "the result area right after the name");
static_assert(searchResultInPrefix + sizeof(SearchResult) <= sizeof(Psp), "the result area in the prefix");
// Puts the name there; called before each run.
void keepSwapFileName();

// Reserves EMS pages, else an XMS block (for a region of even length: XMS
// moves no other), else the swap file for the region that ends at
// regionEnd.
bool reserveSwapSpace(FarPtr regionEnd, const Text255& fileName);
void releaseSwapSpace();
// Whether an EMS driver is installed: its device name can be opened.
bool emsPresent();
// 36h: free bytes of drive (1 for A), or -1 for an invalid drive.
int32_t freeDiskBytes(int drive);

// Whether the directory entry (found in the directory dirPrefix: drive,
// colon, directory and "\\") is a swap file of this program, live or left
// over, of any instance: a hidden and system file that begins with an owner
// record, or one that its owner holds alone (an open with deny none is
// refused as a sharing violation).
bool carriesOwnerRecord(const Text255& dirPrefix, const SearchRecord& entry);

// After a run: when the child took the swap file's name (deleted the file,
// or put another in its place), the old handle is abandoned and the next
// runs get a newly created swap file; when none can be made, the program
// ends as at start-up without swap space.
void renewLostSwapFile();

// Puts the release of the swap space at the head of the exit procedures.
void installSwapRelease();
// The start-up step: places the resident part in an upper memory block when
// DOS has one and reserves the swap space with "SWAP.$$$", or fails.
void reserveSwapAtStartup();
// Writes "Unable to allocate swap space" and a line with the reason: what
// each medium answered (no EMS or XMS driver, or no room in it), and why no
// swap file could be made (the directory cannot be written, with DOS's
// error; the bytes it needs against the bytes free; every name of its
// family taken), and ends with exit code 1.
[[noreturn]] void failSwapSpace();

#endif
