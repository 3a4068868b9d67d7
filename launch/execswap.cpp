// Executing a child with the program swapped out. The routine and its working
// area are the last thing of the resident part: from the first copy out to
// the last copy back it touches nothing but the area, the saved region and
// the DOS, EMS and XMS services, since everything above the start of the
// saved region may be overwritten by the child.
//
// The primitives it calls come from the target's platform_swap.h (the
// host's over the ordinary services, the DOS build's inlined into the
// resident section), each with these types in both:
//   residentFar(p) -> FarPtr; residentCopy(dst, src, count)
//   residentMoveRegion<imageOffset>(area, out) -> bool: every block moved
//       and the check value holds
//   residentMoveWhole(area, k) -> uint8_t: nonzero when it failed (move k
//       of the area's two, by XMS's 0Bh or EMS's 57h)
//   residentXmsFree(entry, handle); residentEmsFree(handle);
//   residentFreeBlock(seg)
//   residentDuplicate(handle, duplicate&) -> bool: 45h failed
//   residentResize(seg, paragraphs) -> bool: 4Ah failed
//   residentExec(path, block) -> int: 0, or DOS's error number
//   residentClose(handle); residentAbandon(psp, handle);
//   residentRemoveSwapFile(handle, name)
//   residentSwapFileEntry(check, handle, name, keep) -> bool: the name holds
//       the file (with check: still the one kept)
//   residentBreakChecksNow() -> uint8_t; residentBreakChecks(on);
//   residentTakeOver(area)
//   residentWriteText(text, count); residentTerminate(code), no return
//   residentSaveStack(at); residentUseStack(top, segment);
//   residentLoadStack(at, result) -> uint16_t: result
#include "launch/swap.h"
#include "platform_swap.h"

RESIDENT_DATA ResidentSwapArea residentSwapArea = {};

namespace {

// The line of each fatal end: the common start, then the reason and the
// code, found by their offsets in fatalReasons: for the swap file, EMS (the
// media's numbers) and the block that cannot grow back. XMS takes EMS's
// line with its own name written over EMS's (one byte, where a line of its
// own would keep 17 more bytes resident).
RESIDENT_DATA char fatalStart[] = "TRX: memory could not be restored";
RESIDENT_DATA char fatalReasons[] = " from the swap file (254)\r\n"
                                    " from EMS (253)\r\n"
                                    ", its block is in use (255)\r\n";
RESIDENT_DATA uint8_t fatalReasonAt[4] = {0, 27, 44, sizeof fatalReasons - 1};
RESIDENT_DATA uint8_t fatalCode[3] = {254, 253, 255};
enum : uint8_t { blockInUse = 2, emsNameAt = 27 + 6 };
static_assert(sizeof " from the swap file (254)\r\n" - 1 + sizeof " from " - 1 == emsNameAt, "EMS's name in its line");

// The program's memory cannot be brought back: what it holds outside the
// memory is given back (the EMS pages, the XMS block, or the swap file while
// its name still holds it; a lost one's handle is abandoned, so that DOS's
// end of the program does not close it; and the upper memory block), one
// line says why, DOS's Ctrl-C checking is set back as the user had it, and
// DOS ends the program at once (and puts back its INT 23h and 24h).
[[noreturn]] RESIDENT_CODE inline __attribute__((always_inline)) void fatalEnd(uint8_t reason) {
    ResidentSwapArea& a = residentSwapArea;
    FarPtr name = {swapFileNameInPrefix, a.pspSegment};
    if (a.medium == mediumEms)
        residentEmsFree(a.handle);
    else if (a.medium == mediumXms)
        residentXmsFree(&a.moveEntry, a.handle);
    else if (a.fileLost)
        residentAbandon(a.pspSegment, a.fileHandle);
    else
        residentRemoveSwapFile(a.fileHandle, name);
    if (a.residentSegment) residentFreeBlock(a.residentSegment);
    if (reason == mediumXms) {
        fatalReasons[emsNameAt] = 'X';
        reason = mediumEms;
    }
    residentWriteText(fatalStart, sizeof fatalStart - 1);
    const uint8_t* at = fatalReasonAt + reason;
    residentWriteText(fatalReasons + at[0], static_cast<uint16_t>(at[1] - at[0]));
    residentBreakChecks(a.breakChecks);
    residentTerminate(fatalCode[reason]);
}

// Moves the saved region to the medium (out) or back and takes its check
// value (residentMoveRegion; with XMS or EMS by 57h, which runChild moves as
// a whole, only the check value). False when a block could not be moved
// or, back, the region is not what went out.
RESIDENT_CODE inline __attribute__((always_inline)) bool moveRegion(bool out) {
    return residentMoveRegion<swapImageOffset>(residentSwapArea, out);
}

// The swap file is known by its identity: noted after every write (check
// false), and after the child compared with what its name holds now.
RESIDENT_CODE inline __attribute__((always_inline)) bool swapFileEntry(bool check) {
    ResidentSwapArea& a = residentSwapArea;
    FarPtr name = {swapFileNameInPrefix, a.pspSegment};
    return residentSwapFileEntry(check, a.fileHandle, name, a.swapEntry);
}

// Runs on the private stack, so that nothing in the saved region changes
// while it is copied and checked: swap out, shrink, EXEC, grow back, swap
// back. Never inlined: its frame must lie on the private stack, not on the
// caller's.
RESIDENT_CODE __attribute__((noinline)) void runChild() {
    ResidentSwapArea& a = residentSwapArea;
    // The moves of the whole region (XMS, or EMS by 57h) are made here, at
    // the top of the private stack, while EXEC's texts below it are not yet
    // in place or no longer needed: a driver may use 256 bytes of its
    // caller's stack.
    bool whole = a.moveEntry.seg != 0;
    if (whole && residentMoveWhole(a, 0) != 0) return;
    if (!moveRegion(true)) return;
    if (a.medium == mediumFile) {
        // Closing a duplicate handle makes DOS write the file's directory
        // entry and buffers, without closing the file itself; the entry as
        // it then stands is what the file is known by after the child.
        uint16_t duplicate;
        if (!residentDuplicate(a.fileHandle, duplicate)) residentClose(duplicate);
        swapFileEntry(false);
    }
    // Where they were built, EXEC's texts are still in place: nothing has
    // written over the saved region yet.
    residentCopy(residentFar(&a.exec), a.stagedExec, sizeof a.exec);

    // The paragraph that holds the first saved byte stays in the block.
    if (residentResize(a.pspSegment, a.keptParagraphs)) return;

    // DOS checks for Ctrl-C as the user set it while the child runs, and
    // not from the child's end on: a break during the swap-back is neither
    // shown nor acted on. The user's setting is the one the child left. A
    // break typed during the swap-out is the program's: DOS does not find it
    // at EXEC's entry.
    residentDropWaitingBreaks();
    residentBreakChecks(a.breakChecks);
    a.resultCode = static_cast<uint16_t>(residentExec(residentFar(a.exec.programPath), residentFar(&a.exec.execBlock)));
    a.breakChecks = residentBreakChecksNow();
    residentBreakChecks(0);

    // A child that deleted the swap file (and perhaps gave its clusters to a
    // file of its own) leaves a handle that must never be closed: a close,
    // or a delete by the name, would free what is now someone else's. The
    // image may still be read through it (the check value judges it); the
    // program abandons the handle once back (renewLostSwapFile), or at a
    // fatal end.
    if (a.medium == mediumFile) a.fileLost = !swapFileEntry(true);

    // A read, map or move that fails, and also a swap file, EMS page or XMS
    // block that a child changed: only the check value shows the latter.
    uint8_t reason = blockInUse;
    if (!residentResize(a.pspSegment, a.blockParagraphs)) {
        if ((!whole || residentMoveWhole(a, 1) == 0) && moveRegion(false)) return;
        reason = a.medium;
    }
    fatalEnd(reason);
}

}  // namespace

// The resident entry, reached through the far step: on the private stack
// (in the upper memory block, when the routine has one, where execWithSwap
// has copied the section) the child runs, and the result comes back from
// there.
RESIDENT_CODE uint16_t residentRun() {
    ResidentSwapArea& a = residentSwapArea;
    residentSaveStack(&a.callerStack);
    residentUseStack(a.privateStack + sizeof a.privateStack, a.residentSegment);
    runChild();
    return residentLoadStack(&a.callerStack, a.resultCode);
}
