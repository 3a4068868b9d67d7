// Executing a child with the program swapped out. The routine and its working
// area are the last thing of the resident part: from the first copy out to
// the last copy back it touches nothing but the area, the saved region and
// the DOS and EMS services, since everything above the start of the saved
// region may be overwritten by the child.
#include "launch/swap.h"
#include "platform_swap.h"

RESIDENT_DATA ResidentSwapArea residentSwapArea = {"EMMXXXX0"};

namespace {

// The line of each fatal end: the common start, then the reason and the
// code of 253, 254 and 255, found by their offsets in fatalReasons.
RESIDENT_DATA char fatalStart[] = "TRX: memory could not be restored";
RESIDENT_DATA char fatalReasons[] =
    " from EMS (253)\r\n"
    " from the swap file (254)\r\n"
    ", its block is in use (255)\r\n";
RESIDENT_DATA uint8_t fatalReasonAt[4] = {0, 17, 44, sizeof fatalReasons - 1};

// The program's memory cannot be brought back: what it holds outside the
// memory is given back (the EMS pages, or the swap file while its name still
// holds it; a lost one's handle is abandoned, so that DOS's end of the
// program does not close it), one line says why, and DOS ends the program at
// once.
[[noreturn]] RESIDENT_CODE inline __attribute__((always_inline)) void fatalEnd(uint8_t code, FarPtr name) {
    ResidentSwapArea& a = residentSwapArea;
    if (a.usedEms)
        residentEmsFree(a.emsHandle);
    else if (a.fileLost)
        residentAbandon(a.pspSegment, a.fileHandle);
    else
        residentRemoveSwapFile(a.fileHandle, name);
    residentWriteText(fatalStart, sizeof fatalStart - 1);
    const uint8_t* at = fatalReasonAt + (code - 253);
    residentWriteText(fatalReasons + at[0], static_cast<uint16_t>(at[1] - at[0]));
    residentTerminate(code);
}

// Moves the saved region to the medium (out) or back and takes its check
// value (residentMoveRegion). False when a block could not be moved or,
// back, the region is not what went out.
RESIDENT_CODE inline __attribute__((always_inline)) bool moveRegion(bool out) {
    return residentMoveRegion(residentSwapArea, out, swapImageOffset);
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
    a.bytesLeft = a.bytesToSwap;
    if (!moveRegion(true)) return;
    FarPtr name = {swapFileNameInPrefix, a.pspSegment};
    if (!a.usedEms) {
        // Closing a duplicate handle makes DOS write the file's directory
        // entry and buffers, without closing the file itself; the entry as
        // it then stands is what the file is known by after the child.
        uint16_t duplicate;
        if (residentDuplicate(a.fileHandle, duplicate) == 0) residentClose(duplicate);
        swapFileEntry(false);
    }

    // The paragraph that holds the first saved byte stays in the block.
    if (residentResize(a.pspSegment, residentKeptParagraphs()) != 0) return;

    // The child gets a copy of the program's environment.
    a.execBlock.environment = residentPeekWord(a.pspSegment, 0x2C);
    a.execBlock.commandTail = residentFar(a.commandTail);
    FarPtr fcb1 = {fcb1InPrefix, a.pspSegment}, fcb2 = {fcb2InPrefix, a.pspSegment};
    FarPtr rest = residentParseFcb(residentFar(a.commandTail + 1), fcb1);
    residentParseFcb(rest, fcb2);
    a.execBlock.fcb1 = fcb1;
    a.execBlock.fcb2 = fcb2;

    a.resultCode = static_cast<uint16_t>(residentExec(residentFar(a.programPath), residentFar(&a.execBlock)));
    residentIgnoreBreaks();

    // A child that deleted the swap file (and perhaps gave its clusters to a
    // file of its own) leaves a handle that must never be closed: a close,
    // or a delete by the name, would free what is now someone else's. The
    // image may still be read through it (the check value judges it); the
    // program abandons the handle once back (renewLostSwapFile), or at a
    // fatal end.
    if (!a.usedEms) a.fileLost = !swapFileEntry(true);

    // A read or map that fails, and also a swap file or EMS page that a
    // child changed: only the check value shows the latter.
    uint8_t fatal = 255;
    if (!residentResize(a.pspSegment, a.blockParagraphs)) {
        a.bytesLeft = a.bytesToSwap;
        fatal = moveRegion(false) ? 0 : static_cast<uint8_t>(254 - a.usedEms);
    }
    if (fatal) fatalEnd(fatal, name);
}

}  // namespace

RESIDENT_CODE uint16_t residentRun() {
    ResidentSwapArea& a = residentSwapArea;
    residentSaveStack(&a.callerStack);
    residentUseStack(a.privateStack + sizeof a.privateStack);
    runChild();
    residentLoadStack(&a.callerStack);
    return a.resultCode;
}
