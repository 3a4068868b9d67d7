// Swap set-up: the reservation of EMS pages or of the swap file at start-up,
// and their release by an exit procedure at every orderly end.
#include "launch/swap.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/runtime.h"

SwapState swapState;

namespace {

ExitProc previousExitProc;

const uint16_t noHandle = 0xFFFF;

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

void releaseAtExit() {
    setExitProc(previousExitProc);
    releaseSwapSpace();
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
    if (swapState.emsReserved || swapState.fileReserved) return false;
    swapState.swapBytes =
        static_cast<int32_t>(linearAddress(regionEnd)) - static_cast<int32_t>(linearAddress(savedRegionStart()));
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

    if (fileName.empty()) return false;
    char letter = fileName.find(':') == 2 ? upCase(fileName.at(1)) : static_cast<char>('A' + dosCurrentDrive());
    fullSwapFileName(fileName, letter);
    if (freeDiskBytes(letter - 64) > swapState.swapBytes &&
        dosCreate(swapState.swapFileName.ch, attrHidden | attrSystem, swapState.swapFile) == 0) {
        swapState.fileReserved = true;
        return true;
    }
    return false;
}

void releaseSwapSpace() {
    if (swapState.emsReserved) {
        emsFree(swapState.emsHandle);
        swapState.emsReserved = false;
    } else if (swapState.fileReserved) {
        dosClose(swapState.swapFile);
        dosSetAttributes(swapState.swapFileName.ch, 0);
        dosDelete(swapState.swapFileName.ch);
        swapState.fileReserved = false;
    }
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
    Text255 name;
    name.assign("SWAP.$$$");
    if (!reserveSwapSpace(regionEnd, name)) {
        writeZ("Unable to allocate swap space");
        writeLineEnd();
        haltProgram(1);
    }
}
