// Swap set-up: the place of the resident part, the reservation of EMS pages,
// an XMS block or the swap file at start-up, and their release by an exit
// procedure at every orderly end.
#include "launch/swap.h"

#include "common/number.h"

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/runtime.h"
#include "platform/xms.h"
#include "platform_swap.h"
#include "settings/errors.h"

SwapState swapState;

namespace {

ExitProc previousExitProc;

const uint16_t noHandle = 0xFFFF;
const int fileExistsError = 80;  // 5Bh: the name is taken
const int sharingViolation = 32;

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

// Whether the driver moves regions (EMS 4.0, 57h): the version says so and
// a probe goes to the handle's first page and comes back as it went.
bool emsMovesRegions(uint16_t handle) {
    uint8_t version;
    if (emsVersion(version) != 0 || version < 0x40) return false;
    static uint8_t probe[16];
    for (uint8_t i = 0; i < sizeof probe; ++i) probe[i] = static_cast<uint8_t>(0xA5 ^ (i * 17));
    FarPtr at = farAddress(probe);
    EmsMove out = {sizeof probe, emsConventional, 0, at.off, at.seg, emsExpanded, handle, 0, 0};
    if (emsMoveRegion(out) != 0) return false;
    for (uint8_t& b : probe) b = 0;
    EmsMove back = {sizeof probe, emsExpanded, handle, 0, 0, emsConventional, 0, at.off, at.seg};
    if (emsMoveRegion(back) != 0) return false;
    for (uint8_t i = 0; i < sizeof probe; ++i)
        if (probe[i] != static_cast<uint8_t>(0xA5 ^ (i * 17))) return false;
    return true;
}

// With a driver that moves regions, the two moves of the whole region, out
// to the first page of the handle and back; else the region goes through
// the frame.
void useEmsMoves(uint16_t handle) {
    swapState.emsMoves = emsMovesRegions(handle);
    if (!swapState.emsMoves) return;
    uint32_t length = static_cast<uint32_t>(swapState.swapBytes);
    FarPtr region = swapState.regionStart;
    swapState.moves[0].ems = EmsMove{length, emsConventional, 0, region.off, region.seg, emsExpanded, handle, 0, 0};
    swapState.moves[1].ems = EmsMove{length, emsExpanded, handle, 0, 0, emsConventional, 0, region.off, region.seg};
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

// The owner record that begins every swap file: the signature, then what
// identifies the instance that created it (see programIdentity).
struct __attribute__((packed)) OwnerRecord {
    char signature[7];
    uint8_t owner[programIdBytes];
};
static_assert(sizeof(OwnerRecord) == 16, "the owner record is 16 bytes");
const char ownerSignature[] = "TRXSWAP";

// The full name of the first name of the family (SWAP.$$$ in the directory
// of the start), from which every other name of it is made.
Text<80> swapFamily;

// Open modes of the swap file: the instance's own handle, which no child
// inherits (80h) and no other program may open meanwhile (deny all, 10h,
// where SHARE is loaded); and a look at another's, which fails while its
// owner holds it (deny write, 20h), kept open while it is judged and,
// stale, removed (dosRemoveHeld holds it alone for that).
const uint8_t ownHandleMode = 0x80 | 0x10 | openReadWrite;
const uint8_t lookMode = 0x20 | openRead;

// What the open file's first bytes are: a whole owner record (record
// receives it), only the beginning of one (fewer bytes: what is left of a
// swap file whose maker was cut off before its record was whole), or
// anything else. The bytes read count, not the size the directory search
// gave: DOSBox-X can give 0 for a file that holds more.
enum RecordKind { recordWhole, recordStart, recordNone };
RecordKind readRecord(uint16_t handle, OwnerRecord& record) {
    uint16_t done;
    if (dosRead(handle, &record, sizeof record, done) != 0) return recordNone;
    for (int i = 0; i < 7 && i < done; ++i)
        if (record.signature[i] != ownerSignature[i]) return recordNone;
    return done == sizeof record ? recordWhole : recordStart;
}

const char* currentName() { return swapState.swapFileName.ch; }

// Whether anything (a file of any attributes, a directory) has the name.
bool nameExists() {
    SearchRecord r;
    return dosFindFirst(currentName(), attrHidden | attrSystem | attrDirectory, r) == 0;
}

// Removes the file of the name when it is a swap file that no instance owns:
// a plain file, not read-only, that no running program keeps in memory as
// its swap file, that opens with deny all (its owner would hold it alone)
// and either begins with an owner record of this machine that names a
// program that no longer runs, or holds less than a record. It is kept
// open while it is judged and removed only while the name still holds it. Its
// hidden and system bits are not asked for: DOSBox's own drives keep none.
void takeBackWhenStale() {
    SearchRecord r;
    if (dosFindFirst(currentName(), attrHidden | attrSystem, r) != 0) return;
    if (r.attr & (attrReadOnly | attrDirectory | attrVolume)) return;
    if (swapFileKeptInMemory(currentName())) return;
    uint16_t handle;
    if (dosOpen(currentName(), lookMode, handle) != 0) return;
    OwnerRecord record;
    RecordKind kind = readRecord(handle, record);
    bool stale = kind == recordStart || (kind == recordWhole && programGone(record.owner));
    if (stale)
        dosRemoveHeld(handle, currentName(), r);
    else
        dosClose(handle);
}

// Makes the name this instance's swap file: it has the name only with its
// owner record written, and this instance's own handle open. 0, DOS's
// error, or -1 when the record could not be written whole (the reason is
// noted: a short write is no room).
int makeSwapFile() {
    OwnerRecord record;
    for (int i = 0; i < 7; ++i) record.signature[i] = ownerSignature[i];
    uint32_t tag;
    programIdentity(tag, record.owner);
    int e = dosCreateWhole(currentName(), attrHidden | attrSystem, &record, sizeof record, ownHandleMode,
                           swapState.swapFile);
    if (e < 0) {
        swapState.fileRefusal = fileNoRoom;
        swapState.freeBytes = freeDiskBytes(swapFamily.ch[0] - 64);
    }
    return e;
}

// Puts name k of the family into the swap file's name.
void useFamilyName(int k) {
    Text255 family, name;
    family.assign(swapFamily);
    familyName(family, k, name);
    name.cut(swapState.swapFileName.capacity - 1);
    swapState.swapFileName.assign(name);
    swapState.swapFileName.append('\0');
}

// The swap file is always made new, never an existing file taken over: a
// second instance in the directory (nested under this one's child, or
// beside it) keeps its own. Every stale file of the family is taken back
// first; then the first free name is taken. Anything else of a name (a live
// instance's file, another program's, a read-only one, a directory) makes
// the next name the candidate; when none is left, or DOS refuses for another
// reason, there is no swap file.
bool createSwapFile() {
    int made = -1;
    for (int k = 0; k <= 9; ++k) {
        useFamilyName(k);
        takeBackWhenStale();
        if (made >= 0) continue;
        int e = makeSwapFile();
        if (e == 0) {
            made = k;
        } else if (e < 0) {
            return false;
        } else if (e != fileExistsError && !nameExists()) {
            // A name that DOS refuses but that something holds (DOSBox
            // answers 5 or 3 for a directory) is taken too.
            swapState.fileRefusal = fileCannotWrite;
            swapState.fileError = static_cast<int16_t>(e);
            return false;
        }
    }
    if (made < 0) {
        swapState.fileRefusal = fileNamesTaken;
        return false;
    }
    useFamilyName(made);
    return true;
}

// The swap file's size: the owner record's sector and the image.
int32_t swapFileBytes() { return static_cast<int32_t>(uint32_t(swapState.swapBytes) + swapImageOffset); }

// Whether the drive of the swap family has room for the record and the
// image; when not, the reason is noted with the free bytes.
bool roomForSwapFile() {
    int32_t free = freeDiskBytes(swapFamily.ch[0] - 64);
    if (free > swapFileBytes()) return true;
    swapState.fileRefusal = fileNoRoom;
    swapState.freeBytes = free;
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
    swapState.moves[0].xms = XmsMove{length, 0, region, handle, 0};
    swapState.moves[1].xms = XmsMove{length, handle, 0, 0, region};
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
    static const char emsDeviceName[] = "EMMXXXX0";
    uint16_t handle;
    if (dosOpen(emsDeviceName, openReadWrite, handle) != 0) return false;
    dosClose(handle);
    return true;
}

int32_t freeDiskBytes(int drive) {
    if (drive < 1 || drive > 26) return -1;
    uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
    if (!dosFreeSpace(static_cast<uint8_t>(drive), sectorsPerCluster, freeClusters, bytesPerSector)) return -1;
    // At or above 2 GB the product does not fit: that much is plenty.
    uint32_t cluster = uint32_t(sectorsPerCluster) * bytesPerSector;
    if (freeClusters != 0 && cluster > 0x7FFFFFFFul / freeClusters) return 0x7FFFFFFF;
    return static_cast<int32_t>(cluster * freeClusters);
}

bool reserveSwapSpace(FarPtr regionEnd, const Text255& fileName) {
    if (swapState.emsReserved || swapState.xmsReserved || swapState.fileReserved) return false;
    swapState.regionStart = savedRegionStart();
    swapState.swapBytes =
        static_cast<int32_t>(linearAddress(regionEnd)) - static_cast<int32_t>(linearAddress(swapState.regionStart));
    if (swapState.swapBytes <= 0) return false;

    swapState.emsRefusal = refusedNoDriver;
    if (emsPresent()) {
        swapState.emsRefusal = refusedNoRoom;
        uint16_t pages = static_cast<uint16_t>((swapState.swapBytes + emsPageBytes - 1) / emsPageBytes);
        uint16_t handle = allocateEmsPages(pages);
        if (handle != noHandle) {
            swapState.emsReserved = true;
            swapState.emsHandle = handle;
            uint16_t frame = emsFrameSegment();
            if (frame != 0) {
                swapState.emsFrame = frame;
                useEmsMoves(handle);
                return true;
            }
            emsFree(handle);
            swapState.emsReserved = false;
            swapState.emsRefusal = refusedNoFrame;
        }
    }

    FarPtr xmsEntry;
    swapState.xmsRefusal = refusedNoDriver;
    if (xmsDriver(xmsEntry)) {
        swapState.xmsRefusal = swapState.swapBytes & 1 ? refusedOddLength : refusedNoRoom;
        if (!(swapState.swapBytes & 1) && reserveXms(xmsEntry)) return true;
    }

    swapState.fileRefusal = fileNotTried;
    if (fileName.empty()) return false;
    char letter = fileName.find(':') == 2 ? upCase(fileName.at(1)) : static_cast<char>('A' + dosCurrentDrive());
    fullSwapFileName(fileName, letter);
    swapFamily.assign(swapState.swapFileName.ch, swapState.swapFileName.length() - 1);
    if (roomForSwapFile() && createSwapFile()) {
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
        // After every child the swap file was checked (a lost one is
        // replaced at once): it is this instance's own.
        residentRemoveSwapFile(swapState.swapFile, farAddress(swapState.swapFileName.ch));
        swapState.fileReserved = false;
    }
}

void renewLostSwapFile() {
    if (!swapState.fileReserved || !residentSwapArea.fileLost) return;
    residentAbandon(pspSegment(), swapState.swapFile);
    residentSwapArea.fileLost = 0;
    swapState.fileReserved = false;
    if (roomForSwapFile() && createSwapFile()) {
        swapState.fileReserved = true;
        return;
    }
    failSwapSpace();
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

namespace {
// Whether the name (no directory) is one a swap file has: one of the family
// (SWAP.$$$, SWAP1.$$$ ... SWAP9.$$$), or the name of its own that a DOS
// swap file is made under ("TRX", four hex digits, ".$$$").
bool swapFamilyEntryName(const Text<12>& n) {
    auto at = [&](int i) { return i < n.len ? n.ch[i] : '\0'; };
    auto dollars = [&](int i) {
        return n.len == i + 4 && at(i) == '.' && at(i + 1) == '$' && at(i + 2) == '$' && at(i + 3) == '$';
    };
    if (at(0) == 'S' && at(1) == 'W' && at(2) == 'A' && at(3) == 'P')
        return dollars(4) || (at(4) >= '1' && at(4) <= '9' && dollars(5));
    if (!(at(0) == 'T' && at(1) == 'R' && at(2) == 'X')) return false;
    for (int i = 3; i < 7; ++i) {
        char c = at(i);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return dollars(7);
}
}  // namespace

bool carriesOwnerRecord(const Text255& dirPrefix, const SearchRecord& entry) {
    // Only a file that may be a swap file is looked at: hidden and system,
    // or of the family's extension (DOSBox's own drives keep no hidden bit).
    const uint8_t swapBits = attrHidden | attrSystem;
    const Text<12>& n = entry.name;
    bool extension = n.len > 4 && n.ch[n.len - 4] == '.' && n.ch[n.len - 3] == '$' && n.ch[n.len - 2] == '$' &&
                     n.ch[n.len - 1] == '$';
    if (entry.attr & (attrDirectory | attrVolume)) return false;
    if ((entry.attr & swapBits) != swapBits && !extension) return false;
    bool recordLess = entry.size < static_cast<int32_t>(sizeof(OwnerRecord));
    if (recordLess && !swapFamilyEntryName(n)) return false;
    Text255 name;
    fullDirectory(dirPrefix, name);
    for (int i = 0; i < n.len; ++i) name.append(upCase(n.ch[i]));
    char z[80];
    if (name.length() >= static_cast<int>(sizeof z)) return false;
    name.toZ(z, sizeof z);
    // This instance's own file, and a live one that memory shows, are never
    // opened (see swapFileKeptInMemory).
    const Text<80>& own = swapState.swapFileName;
    if (swapState.fileReserved && own.length() == name.length() + 1) {
        bool same = true;
        for (int i = 0; i < name.length(); ++i) same = same && upCase(own.ch[i]) == z[i];
        if (same) return true;
    }
    if (swapFileKeptInMemory(z)) return true;
    uint16_t handle;
    // Deny none: refused (32) while a live owner holds its file alone.
    int e = dosOpen(z, 0x40 | openRead, handle);
    if (e != 0) return e == sharingViolation;
    OwnerRecord record;
    RecordKind kind = readRecord(handle, record);
    dosClose(handle);
    return kind == recordWhole || (kind == recordStart && swapFamilyEntryName(n));
}

namespace {
// EXEC's texts as execWithSwap builds them, for the routine to take.
ExecTexts stagedExec;

// The far address of a field of the swap routine's area where the routine
// runs: in its upper memory block, when it has one.
FarPtr routineAddress(const void* field) {
    FarPtr p = farAddress(field);
    if (swapState.residentSegment) p.seg = swapState.residentSegment;
    return p;
}
}  // namespace

// Everything the swap routine needs is put into its area before it runs,
// by ordinary code; EXEC's texts are built beside it, for the routine to
// copy after the swap-out.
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
    a.moveEntry = s.xmsReserved ? s.xmsEntry : FarPtr{0, 0};
    if (s.emsReserved && s.emsMoves) a.moveEntry = routineAddress(residentEmsMove);
    a.moves[0] = s.moves[0];
    a.moves[1] = s.moves[1];
    a.fileHandle = s.swapFile;
    a.pspSegment = pspSegment();

    ExecTexts& e = stagedExec;
    uint8_t pathLength = programText.len > 63 ? 63 : programText.len;
    farCopy(farAddress(e.programPath), farAddress(programText.ch), pathLength);
    e.programPath[pathLength] = 0;
    uint8_t tailLength = parametersText.len > 126 ? 126 : parametersText.len;
    e.commandTail[0] = tailLength;
    farCopy(farAddress(e.commandTail + 1), farAddress(parametersText.ch), tailLength);
    e.commandTail[1 + tailLength] = 0x0D;

    // The size of the block, from its memory control block in the paragraph
    // below the segment prefix; the paragraph that holds the first saved
    // byte stays in the block.
    a.blockParagraphs = peekWord(static_cast<uint16_t>(a.pspSegment - 1), offsetof(Mcb, size));
    FarPtr start = s.regionStart;
    a.keptParagraphs = static_cast<uint16_t>(start.seg - a.pspSegment + ((start.off + 15) >> 4));

    // EXEC's parameter block: the child gets a copy of the program's
    // environment, the tail as the routine will have it in its area, and
    // the control blocks parsed from it into the segment prefix.
    FarPtr fcb1 = {fcb1InPrefix, a.pspSegment}, fcb2 = {fcb2InPrefix, a.pspSegment};
    FarPtr rest = dosParseFcb(farAddress(e.commandTail + 1), fcb1);
    dosParseFcb(rest, fcb2);
    e.execBlock.environment = peekWord(a.pspSegment, offsetof(Psp, environment));
    e.execBlock.commandTail = routineAddress(a.exec.commandTail);
    e.execBlock.fcb1 = fcb1;
    e.execBlock.fcb2 = fcb2;
    a.stagedExec = farAddress(&e);
    residentTakeOver(a);
    uint16_t result = residentRun();
    residentHandBack(a);
    return result;
}

void keepSwapFileName() {
    FarPtr to = {swapFileNameInPrefix, pspSegment()};
    farCopy(to, farAddress(swapState.swapFileName.ch), sizeof swapState.swapFileName.ch);
}

void installSwapRelease() {
    previousExitProc = exitProc();
    setExitProc(releaseAtExit);
}

namespace {
// n in decimal, a comma between groups of three digits: 67,529.
void appendGrouped(Text255& out, int32_t n) {
    NumberText digits;
    formatNumber(n, digits);
    int count = digits.length(), first = digits.ch[0] == '-' ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        out.append(digits.ch[i]);
        int left = count - 1 - i;
        if (i >= first && left > 0 && left % 3 == 0) out.append(',');
    }
}

// What EMS and XMS answered.
void appendMemoryReason(Text255& out) {
    uint8_t ems = swapState.emsRefusal, xms = swapState.xmsRefusal;
    if (ems == refusedNoDriver && xms == refusedNoDriver) return out.append("No EMS or XMS driver");
    if (ems == refusedNoRoom && xms == refusedNoRoom) return out.append("No room in EMS or XMS");
    out.append(ems == refusedNoDriver ? "No EMS driver"
               : ems == refusedNoRoom ? "No room in EMS"
                                      : "No EMS page frame");
    out.append(xms == refusedNoDriver ? ", no XMS driver"
               : xms == refusedNoRoom ? ", no room in XMS"
                                      : ", no XMS for a region of odd length");
}

// Why no swap file could be made, in the directory of its family.
void appendFileReason(Text255& out) {
    Text255 dir, first, last, family, name;
    dir.assign(swapFamily);
    int cut = dir.findLast('\\');
    if (cut < 1) cut = dir.findLast(':');
    dir.cut(cut);
    switch (swapState.fileRefusal) {
    case fileCannotWrite: {
        ErrorText text;
        dosErrorText(swapState.fileError, text);
        out.append(dir);
        out.append(" cannot be written: ");
        out.append(text);
        break;
    }
    case fileNoRoom:
        out.append("a swap file needs over ");
        appendGrouped(out, swapFileBytes());
        out.append(" bytes, ");
        out.append(swapFamily.ch, 2);
        if (swapState.freeBytes < 0) {
            out.append(" is not a valid drive");
        } else {
            out.append(" has ");
            appendGrouped(out, swapState.freeBytes);
            out.append(" free");
        }
        break;
    case fileNamesTaken:
        first.assignRest(swapFamily, cut + 1);
        family.assign(swapFamily);
        familyName(family, 9, name);
        last.assignRest(name, cut + 1);
        out.append("all of ");
        out.append(first);
        out.append(" to ");
        out.append(last);
        out.append(" in ");
        out.append(dir);
        out.append(" are taken; a left-over one may be deleted");
        break;
    default:
        out.append("no name for a swap file");
    }
}
}  // namespace

void failSwapSpace() {
    writeZ("Unable to allocate swap space");
    writeLineEnd();
    Text255 reason;
    reason.clear();
    appendMemoryReason(reason);
    reason.append("; ");
    appendFileReason(reason);
    writeText(reason.ch, reason.length());
    writeLineEnd();
    haltProgram(1);
}

void reserveSwapAtStartup() {
    // The region ends at the first paragraph beyond the block that DOS
    // allotted at load time, as the segment prefix says.
    FarPtr regionEnd;
    regionEnd.off = 0;
    regionEnd.seg = peekWord(pspSegment(), offsetof(Psp, memoryTop));
    swapState.residentSegment = placeResidentHigh();
    Text255 name;
    name.assign("SWAP.$$$");
    if (!reserveSwapSpace(regionEnd, name)) failSwapSpace();
}
