// Executing a child with the program swapped out. The routine and its working
// area are the last thing of the resident part: from the first copy out to
// the last copy back it touches nothing but the area, the saved region and
// the DOS and EMS services, since everything above the start of the saved
// region may be overwritten by the child.
#include "launch/swap.h"
#include "platform_swap.h"

RESIDENT_DATA ResidentSwapArea residentSwapArea = {
    "EMMXXXX0", 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, 0}, {0, 0}, 0, {}, {}, {}, {}, {0, {0, 0}, {0, 0}, {0, 0}}, {}};

namespace {

enum : uint16_t {
    emsBlock = 16384,   // one EMS page, mapped into physical page 0
    fileBlock = 32768,  // one DOS read or write
};

// Block n of the saved region: the start's own offset with a segment that
// advances by the block size in paragraphs, so no transfer crosses the end of
// a 64 KB segment.
RESIDENT_CODE FarPtr regionBlock(uint16_t n, uint16_t blockBytes) {
    FarPtr p = residentSavedStart();
    p.seg = static_cast<uint16_t>(p.seg + n * (blockBytes / 16));
    return p;
}

RESIDENT_CODE uint16_t nextCount(uint16_t blockBytes) {
    ResidentSwapArea& a = residentSwapArea;
    return a.bytesLeft > blockBytes ? blockBytes : static_cast<uint16_t>(a.bytesLeft);
}

RESIDENT_CODE bool swapOutToEms() {
    ResidentSwapArea& a = residentSwapArea;
    residentEmsSaveMap(a.emsHandle);
    for (uint16_t n = 0; a.bytesLeft != 0; ++n) {
        if (residentEmsMap(a.emsHandle, n) != 0) {
            residentEmsRestoreMap(a.emsHandle);
            return false;
        }
        uint16_t count = nextCount(emsBlock);
        FarPtr frame = {0, a.emsFrame};
        residentCopy(frame, regionBlock(n, emsBlock), count);
        a.bytesLeft -= count;
    }
    residentEmsRestoreMap(a.emsHandle);
    a.usedEms = 1;
    return true;
}

RESIDENT_CODE bool swapOutToFile() {
    ResidentSwapArea& a = residentSwapArea;
    if (residentSeekStart(a.fileHandle) != 0) return false;
    for (uint16_t n = 0; a.bytesLeft != 0; ++n) {
        uint16_t count = nextCount(fileBlock);
        uint16_t done;
        if (residentWrite(a.fileHandle, regionBlock(n, fileBlock), count, done) != 0 || done != count) return false;
        a.bytesLeft -= count;
    }
    // Closing a duplicate handle makes DOS write the file's directory entry
    // and buffers, without closing the file itself.
    uint16_t duplicate;
    if (residentDuplicate(a.fileHandle, duplicate) == 0) residentClose(duplicate);
    a.usedEms = 0;
    return true;
}

RESIDENT_CODE void swapBackFromEms() {
    ResidentSwapArea& a = residentSwapArea;
    residentEmsSaveMap(a.emsHandle);
    for (uint16_t n = 0; a.bytesLeft != 0; ++n) {
        if (residentEmsMap(a.emsHandle, n) != 0) residentTerminate(253);
        uint16_t count = nextCount(emsBlock);
        FarPtr frame = {0, a.emsFrame};
        residentCopy(regionBlock(n, emsBlock), frame, count);
        a.bytesLeft -= count;
    }
    residentEmsRestoreMap(a.emsHandle);
}

RESIDENT_CODE void swapBackFromFile() {
    ResidentSwapArea& a = residentSwapArea;
    if (residentSeekStart(a.fileHandle) != 0) residentTerminate(254);
    for (uint16_t n = 0; a.bytesLeft != 0; ++n) {
        uint16_t count = nextCount(fileBlock);
        uint16_t done;
        if (residentRead(a.fileHandle, regionBlock(n, fileBlock), count, done) != 0 || done != count)
            residentTerminate(254);
        a.bytesLeft -= count;
    }
}

// Runs on the private stack: shrink, EXEC, grow back, swap back. Never
// inlined: its frame must lie on the private stack, not on the caller's.
RESIDENT_CODE __attribute__((noinline)) void runChild() {
    ResidentSwapArea& a = residentSwapArea;
    // The paragraph that holds the first saved byte stays in the block.
    FarPtr start = residentSavedStart();
    uint32_t residentBytes = uint32_t(start.seg) * 16 + start.off - uint32_t(a.pspSegment) * 16;
    if (residentResize(a.pspSegment, static_cast<uint16_t>((residentBytes + 15) / 16)) != 0) return;

    // The child gets a copy of the program's environment.
    a.execBlock.environment = residentPeekWord(a.pspSegment, 0x2C);
    a.execBlock.commandTail = residentFar(a.commandTail);
    FarPtr rest = residentParseFcb(residentFar(a.commandTail + 1), residentFar(a.fcb1));
    residentParseFcb(rest, residentFar(a.fcb2));
    a.execBlock.fcb1 = residentFar(a.fcb1);
    a.execBlock.fcb2 = residentFar(a.fcb2);

    a.resultCode = static_cast<uint16_t>(residentExec(residentFar(a.programPath), residentFar(&a.execBlock)));

    if (residentResize(a.pspSegment, a.blockParagraphs) != 0) residentTerminate(255);
    a.bytesLeft = a.bytesToSwap;
    if (a.usedEms)
        swapBackFromEms();
    else
        swapBackFromFile();
}

}  // namespace

RESIDENT_CODE uint16_t execWithSwap(const Text255& programText, const Text255& parametersText) {
    ResidentSwapArea& a = residentSwapArea;
    a.resultCode = 1;
    a.programText = residentFar(&programText);
    a.parametersText = residentFar(&parametersText);
    a.callerStack = residentStack();
    a.bytesToSwap = swapState.swapBytes;
    a.emsHandle = swapState.emsHandle;
    a.emsFrame = swapState.emsFrame;
    a.fileHandle = swapState.swapFile;
    a.pspSegment = residentPspSegment();
    a.bytesLeft = a.bytesToSwap;

    // The texts DOS gets are built while the arguments are still in place:
    // they lie in memory that the shrink gives away.
    int pathLength = programText.len > 63 ? 63 : programText.len;
    for (int i = 0; i < pathLength; ++i) a.programPath[i] = programText.ch[i];
    a.programPath[pathLength] = 0;
    int tailLength = parametersText.len > 126 ? 126 : parametersText.len;
    a.commandTail[0] = static_cast<uint8_t>(tailLength);
    for (int i = 0; i < tailLength; ++i) a.commandTail[1 + i] = static_cast<uint8_t>(parametersText.ch[i]);
    a.commandTail[1 + tailLength] = 0x0D;

    bool saved;
    if (swapState.emsReserved)
        saved = swapOutToEms();
    else if (swapState.fileReserved)
        saved = swapOutToFile();
    else
        saved = false;
    if (!saved) return a.resultCode;

    // The size word at 03h of the memory control block, the paragraph below
    // the segment prefix.
    a.blockParagraphs = residentPeekWord(static_cast<uint16_t>(a.pspSegment - 1), 3);
    FarPtr stackTop = residentFar(a.privateStack + sizeof a.privateStack);
    residentLoadStack((uint32_t(stackTop.seg) << 16) | stackTop.off);
    runChild();
    residentLoadStack(a.callerStack);
    return a.resultCode;
}
