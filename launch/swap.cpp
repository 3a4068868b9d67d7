// Swap set-up: the place of the resident part, the reservation of EMS pages,
// an XMS block or the swap file at start-up, and their release by an exit
// procedure at every orderly end.
#include "launch/swap.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/runtime.h"
#include "platform/xms.h"

SwapState swapState;

namespace {

ExitProc previousExitProc;

const uint16_t noHandle = 0xFFFF;
const int fileExistsError = 80;  // 5Bh: the name is taken

// 43h: a handle, or FFFFh when the driver refuses.
uint16_t allocateEmsPages(uint16_t pages) {
    uint16_t handle;
    return emsAllocate(pages, handle) == 0 ? handle : noHandle;
}

// 41h: the frame's segment, or 0 when the driver gives none.
uint16_t emsFrameSegment() {
    uint16_t segment;
    return emsPageFrame(segment) == 0 ? segment : 0;
}

// The swap file's full name, so that the release finds the same file even
// after a child changed the current directory: drive, root, the drive's
// current directory, the name. Falls back to the name as given when the
// directory cannot be read or the whole does not fit.
void fullSwapFileName(const Text255& fileName, char letter) {
    Text255 name;
    name.assign(fileName);
    if (name.at(2) == ':') name.assignRest(fileName, 3);
    Text255 full;
    full.clear();
    full.append(letter);
    full.append(':');
    bool ok = true;
    if (name.at(1) != '\\') {
        char dir[64];
        ok = dosCurrentDir(static_cast<uint8_t>(letter - 64), dir) == 0;
        full.append('\\');
        if (ok && dir[0]) {
            full.append(dir);
            full.append('\\');
        }
    }
    full.append(name);
    if (!ok || full.length() > swapState.swapFileName.capacity - 1) full.assign(fileName);
    full.cut(swapState.swapFileName.capacity - 1);
    swapState.swapFileName.assign(full);
    swapState.swapFileName.append('\0');
}

// Name k of the family of swap file names: the name itself for 0, else the
// digit k before its extension (SWAP.$$$, SWAP1.$$$ ... SWAP9.$$$).
void familyName(const Text255& fileName, int k, Text255& out) {
    out.assign(fileName);
    if (k == 0) return;
    int dot = fileName.findLast('.');
    int dir = fileName.findLast('\\');
    if (fileName.findLast(':') > dir) dir = fileName.findLast(':');
    if (dot <= dir) dot = fileName.length() + 1;
    out.cut(dot - 1);
    out.append(static_cast<char>('0' + k));
    Text255 ext;
    ext.assignRest(fileName, dot);
    out.append(ext);
}

// The swap file is always made new, never an existing file taken over: a
// second instance in the directory (nested under this one's child, or
// beside it) or a file left by a crash keeps its own. The first free name of
// the family is taken; when all are there, or DOS refuses for another
// reason, there is no swap file.
bool createSwapFile(const Text255& fileName, char letter) {
    for (int k = 0; k <= 9; ++k) {
        Text255 name;
        familyName(fileName, k, name);
        fullSwapFileName(name, letter);
        int e = dosCreateNew(swapState.swapFileName.ch, attrHidden | attrSystem, swapState.swapFile);
        if (e == 0) return true;
        if (e != fileExistsError) return false;
    }
    return false;
}

// 09h: the region in whole kilobytes, at the driver of entry; and the two
// moves of the whole region, out to offset 0 of the block and back.
bool reserveXms(FarPtr entry) {
    uint16_t handle;
    if (xmsAllocate(static_cast<uint16_t>((swapState.swapBytes + 1023) / 1024), handle) != 0) return false;
    swapState.xmsReserved = true;
    swapState.xmsHandle = handle;
    swapState.xmsEntry = entry;
    uint32_t length = static_cast<uint32_t>(swapState.swapBytes), region = xmsConventional(swapState.regionStart);
    swapState.xmsMoves[0] = XmsMove{length, 0, region, handle, 0};
    swapState.xmsMoves[1] = XmsMove{length, handle, 0, 0, region};
    return true;
}

void releaseAtExit() {
    setExitProc(previousExitProc);
    releaseSwapSpace();
    if (swapState.residentSegment) {
        releaseResidentHigh();
        swapState.residentSegment = 0;
    }
}

}  // namespace

bool emsPresent() {
    uint16_t handle;
    if (dosOpen(residentSwapArea.emsDeviceName, openReadWrite, handle) != 0) return false;
    dosClose(handle);
    return true;
}

int32_t freeDiskBytes(int drive) {
    if (drive < 1 || drive > 26) return -1;
    uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
    if (!dosFreeSpace(static_cast<uint8_t>(drive), sectorsPerCluster, freeClusters, bytesPerSector)) return -1;
    return static_cast<int32_t>(uint32_t(sectorsPerCluster) * bytesPerSector * freeClusters);
}

bool reserveSwapSpace(FarPtr regionEnd, const Text255& fileName) {
    if (swapState.emsReserved || swapState.xmsReserved || swapState.fileReserved) return false;
    swapState.regionStart = savedRegionStart();
    swapState.swapBytes =
        static_cast<int32_t>(linearAddress(regionEnd)) - static_cast<int32_t>(linearAddress(swapState.regionStart));
    if (swapState.swapBytes <= 0) return false;

    if (emsPresent()) {
        uint16_t pages = static_cast<uint16_t>((swapState.swapBytes + emsPageBytes - 1) / emsPageBytes);
        uint16_t handle = allocateEmsPages(pages);
        if (handle != noHandle) {
            swapState.emsReserved = true;
            swapState.emsHandle = handle;
            uint16_t frame = emsFrameSegment();
            if (frame != 0) {
                swapState.emsFrame = frame;
                return true;
            }
            emsFree(handle);
            swapState.emsReserved = false;
        }
    }

    FarPtr xmsEntry;
    if (!(swapState.swapBytes & 1) && xmsDriver(xmsEntry) && reserveXms(xmsEntry)) return true;

    if (fileName.empty()) return false;
    char letter = fileName.find(':') == 2 ? upCase(fileName.at(1)) : static_cast<char>('A' + dosCurrentDrive());
    if (freeDiskBytes(letter - 64) > swapState.swapBytes && createSwapFile(fileName, letter)) {
        swapState.fileReserved = true;
        return true;
    }
    return false;
}

void releaseSwapSpace() {
    if (swapState.emsReserved) {
        emsFree(swapState.emsHandle);
        swapState.emsReserved = false;
    } else if (swapState.xmsReserved) {
        xmsFree(swapState.xmsHandle);
        swapState.xmsReserved = false;
    } else if (swapState.fileReserved) {
        dosClose(swapState.swapFile);
        dosSetAttributes(swapState.swapFileName.ch, 0);
        dosDelete(swapState.swapFileName.ch);
        swapState.fileReserved = false;
    }
}

namespace {
// A directory as the file list's prefix gives it (drive, colon, directory,
// which may be relative or hold "." and ".."), as a full path with "\" at
// the end and in upper case: "C:\WORK\" for "C:..\WORK\" in C:\TMP.
void fullDirectory(const Text255& dirPrefix, Text255& out) {
    char letter = static_cast<char>('A' + dosCurrentDrive());
    Text255 path;
    path.assign(dirPrefix);
    if (dirPrefix.at(2) == ':') {
        letter = upCase(dirPrefix.at(1));
        path.assignRest(dirPrefix, 3);
    }
    Text255 full;
    full.clear();
    if (path.at(1) != '\\') {
        char dir[64];
        if (dosCurrentDir(static_cast<uint8_t>(letter - 64), dir) != 0) dir[0] = 0;
        full.append('\\');
        full.append(dir);
        full.append('\\');
    }
    full.append(path);
    full.append('\\');
    out.clear();
    out.append(letter);
    out.append(':');
    Text255 element;
    element.clear();
    for (int i = 1; i <= full.length(); ++i) {
        char c = full.at(i);
        if (c != '\\') {
            element.append(upCase(c));
            continue;
        }
        if (element.equals("..")) {
            int up = out.findLast('\\');
            if (up > 2) out.cut(up - 1);
        } else if (!element.empty() && !element.equals(".")) {
            out.append('\\');
            out.append(element);
        }
        element.clear();
    }
    out.append('\\');
}
}  // namespace

bool swapFileIn(const Text255& dirPrefix, Text<12>& name) {
    name.clear();
    if (!swapState.fileReserved) return false;
    // The swap file's full name ends with a zero byte.
    const Text<80>& own = swapState.swapFileName;
    int length = own.length() - 1;
    int cut = 0;
    for (int i = 1; i <= length; ++i)
        if (own.ch[i - 1] == '\\') cut = i;
    if (cut == 0) return false;
    Text255 dir;
    fullDirectory(dirPrefix, dir);
    if (dir.length() != cut) return false;
    for (int i = 1; i <= cut; ++i)
        if (upCase(own.ch[i - 1]) != dir.at(i)) return false;
    name.assign(own.ch + cut, length - cut);
    for (int i = 0; i < name.len; ++i) name.ch[i] = upCase(name.ch[i]);
    return true;
}

// Everything the swap routine needs is put into its area before it runs,
// by ordinary code: the texts DOS gets are built while the arguments are
// still in place, since they lie in memory that the shrink gives away.
uint16_t execWithSwap(const Text255& programText, const Text255& parametersText) {
    ResidentSwapArea& a = residentSwapArea;
    a.resultCode = 1;
    const SwapState& s = swapState;
    if (!s.emsReserved && !s.xmsReserved && !s.fileReserved) return a.resultCode;
    a.medium = s.emsReserved ? mediumEms : s.xmsReserved ? mediumXms : mediumFile;
    a.bytesToSwap = s.swapBytes;
    a.regionStart = s.regionStart;
    a.residentSegment = s.residentSegment;
    a.handle = s.emsReserved ? s.emsHandle : s.xmsHandle;
    a.emsFrame = s.emsFrame;
    a.xmsEntry = s.xmsEntry;
    a.xmsMoves[0] = s.xmsMoves[0];
    a.xmsMoves[1] = s.xmsMoves[1];
    a.fileHandle = s.swapFile;
    a.pspSegment = pspSegment();

    uint8_t pathLength = programText.len > 63 ? 63 : programText.len;
    farCopy(farAddress(a.programPath), farAddress(programText.ch), pathLength);
    a.programPath[pathLength] = 0;
    uint8_t tailLength = parametersText.len > 126 ? 126 : parametersText.len;
    a.commandTail[0] = tailLength;
    farCopy(farAddress(a.commandTail + 1), farAddress(parametersText.ch), tailLength);
    a.commandTail[1 + tailLength] = 0x0D;

    // The size word at 03h of the memory control block, the paragraph below
    // the segment prefix.
    a.blockParagraphs = peekWord(static_cast<uint16_t>(a.pspSegment - 1), 3);
    return runSwapped();
}

void keepSwapFileName() {
    FarPtr to = {swapFileNameInPrefix, pspSegment()};
    farCopy(to, farAddress(swapState.swapFileName.ch), sizeof swapState.swapFileName.ch);
}

void installSwapRelease() {
    previousExitProc = exitProc();
    setExitProc(releaseAtExit);
}

void reserveSwapAtStartup() {
    // The region ends at the first paragraph beyond the block that DOS
    // allotted at load time: the word at 02h of the segment prefix.
    FarPtr regionEnd;
    regionEnd.off = 0;
    regionEnd.seg = peekWord(pspSegment(), 2);
    swapState.residentSegment = placeResidentHigh();
    Text255 name;
    name.assign("SWAP.$$$");
    if (!reserveSwapSpace(regionEnd, name)) {
        writeZ("Unable to allocate swap space");
        writeLineEnd();
        haltProgram(1);
    }
}
