// DOS services of the real-mode build through INT 21h, and the clock.
#include "platform/dos.h"

#include "platform/clock.h"
#include "platform/dos/regs.h"
#include "platform/dos_layout.h"

namespace {
// The result area of the directory search (1Ah).
SearchResult findArea;

void setFindArea() {
    Regs r = regs(0x1A00);
    r.dx = offsetOf(&findArea);
    dosInt(0x21, &r);
}

void takeFound(SearchRecord& record) {
    for (int i = 0; i < 21; ++i) record.reserved[i] = findArea.state[i];
    record.attr = findArea.attr;
    record.time = findArea.time;
    record.size = findArea.size;
    int n = 0;
    while (n < 12 && findArea.name[n]) ++n;
    record.name.assign(findArea.name, n);
}
}  // namespace

uint8_t dosCurrentDrive() {
    Regs r = regs(0x1900);
    dosInt(0x21, &r);
    return r.al();
}

void dosSetCurrentDrive(uint8_t drive) {
    Regs r = regs(0x0E00);
    r.dx = drive;
    dosInt(0x21, &r);
}

int dosChangeDir(const char* path) {
    Regs r = regs(0x3B00);
    r.dx = offsetOf(path);
    return dosCall(r);
}

int dosCurrentDir(uint8_t drive, char* dir) {
    Regs r = regs(0x4700);
    r.dx = drive;
    r.si = offsetOf(dir);
    int e = dosCall(r);
    if (e) dir[0] = 0;
    return e;
}

int dosFindFirst(const char* path, uint8_t attrMask, SearchRecord& record) {
    setFindArea();
    Regs r = regs(0x4E00);
    r.cx = attrMask;
    r.dx = offsetOf(path);
    int e = dosCall(r);
    if (!e) takeFound(record);
    return e;
}

int dosFindNext(SearchRecord& record) {
    setFindArea();
    for (int i = 0; i < 21; ++i) findArea.state[i] = record.reserved[i];
    Regs r = regs(0x4F00);
    int e = dosCall(r);
    if (!e) takeFound(record);
    return e;
}

bool dosFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters, uint16_t& bytesPerSector) {
    Regs r = regs(0x3600);
    r.dx = drive;
    dosInt(0x21, &r);
    if (r.ax == 0xFFFF) return false;
    sectorsPerCluster = r.ax;
    freeClusters = r.bx;
    bytesPerSector = r.cx;
    return true;
}

namespace {
// 3Ch create, 5Bh create new and 3Dh open: DS:DX the name (CX the attributes
// of a created file); AX the handle.
__attribute__((always_inline)) inline int handleCall(Regs& r, const char* name, uint16_t& handle) {
    r.dx = offsetOf(name);
    int e = dosCall(r);
    if (!e) handle = r.ax;
    return e;
}
}  // namespace

int dosCreate(const char* name, uint8_t attr, uint16_t& handle) {
    Regs r = regs(0x3C00);
    r.cx = attr;
    return handleCall(r, name, handle);
}

int dosCreateNew(const char* name, uint8_t attr, uint16_t& handle) {
    Regs r = regs(0x5B00);
    r.cx = attr;
    return handleCall(r, name, handle);
}

int dosOpen(const char* name, uint8_t mode, uint16_t& handle) {
    Regs r = regs(uint16_t(0x3D00 | mode));
    return handleCall(r, name, handle);
}

int dosClose(uint16_t handle) {
    Regs r = regs(0x3E00);
    r.bx = handle;
    return dosCall(r);
}

int dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    Regs r = regs(0x3F00);
    return dosTransfer(r, handle, offsetOf(buffer), count, done);
}

int dosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    Regs r = regs(0x4000);
    return dosTransfer(r, handle, offsetOf(buffer), count, done);
}

int dosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
    Regs r = regs(uint16_t(0x4200 | origin));
    r.bx = handle;
    r.cx = uint16_t(uint32_t(offset) >> 16);
    r.dx = uint16_t(offset);
    int e = dosCall(r);
    if (!e) position = (uint32_t(r.dx) << 16) | r.ax;
    return e;
}

int dosSetAttributes(const char* name, uint8_t attr) {
    Regs r = regs(0x4301);
    r.cx = attr;
    r.dx = offsetOf(name);
    return dosCall(r);
}

int dosDelete(const char* name) {
    Regs r = regs(0x4100);
    r.dx = offsetOf(name);
    return dosCall(r);
}

namespace {
// 56h: DS:DX the old name, ES:DI the new one; refused (5) while the new
// name holds a file. An open file is not renamed.
int dosRename(const char* from, const char* to) {
    Regs r = regs(0x5600);
    r.dx = offsetOf(from);
    r.di = offsetOf(to);
    return dosCall(r);
}

void removeFile(const char* name) {
    dosSetAttributes(name, 0);
    dosDelete(name);
}
}  // namespace

int dosReplaceFile(const char* from, const char* to) {
    int e = dosDelete(to);
    if (e != 0 && e != 2) return e;
    return dosRename(from, to);
}

int dosCreateWhole(const char* name, uint8_t attr, const void* head, uint16_t count, uint8_t mode, uint16_t& handle) {
    // The name of this program's own in the name's directory: "TRX", its
    // segment prefix in hex digits, ".$$$". What it holds is a left-over of
    // an earlier program at the same prefix (cut off by a reset).
    char temp[80];
    int cut = 0, n = 0;
    for (; name[n]; ++n)
        if (name[n] == '\\' || name[n] == ':') cut = n + 1;
    if (cut + 12 >= int(sizeof temp)) return 3;
    for (int i = 0; i < cut; ++i) temp[i] = name[i];
    const char prefix[] = "TRX", digits[] = "0123456789ABCDEF", extension[] = ".$$$";
    char* t = temp + cut;
    for (const char* c = prefix; *c; ++c) *t++ = *c;
    for (int shift = 12; shift >= 0; shift -= 4) *t++ = digits[(pspSegmentWord >> shift) & 15];
    for (const char* c = extension; *c; ++c) *t++ = *c;
    *t = 0;
    removeFile(temp);
    uint16_t h;
    int e = dosCreateNew(temp, 0, h);
    if (e != 0) return e;
    uint16_t done;
    e = dosWrite(h, head, count, done);
    int closed = dosClose(h);
    if (e == 0 && done != count) e = -1;
    if (e == 0) e = closed;
    if (e != 0) {
        removeFile(temp);
        return e;
    }
    e = dosRename(temp, name);
    if (e != 0) {
        removeFile(temp);
        SearchRecord found;
        return e == 5 && dosFindFirst(name, attrHidden | attrSystem | attrDirectory, found) == 0 ? 80 : e;
    }
    // The attributes once it has its name: a hidden or system file is not
    // renamed by every DOS.
    if (attr) dosSetAttributes(name, attr);
    e = dosOpen(name, mode, handle);
    if (e != 0) removeFile(name);
    return e;
}

int dosRemoveHeld(uint16_t handle, const char* name, const SearchRecord& judged) {
    // The entry is compared while the file is still open: DOSBox-X gives a
    // file the time of its close.
    SearchRecord now;
    int found = dosFindFirst(name, attrHidden | attrSystem, now);
    dosClose(handle);
    if (found != 0) return 2;
    if (now.attr != judged.attr || now.time != judged.time || now.size != judged.size) return 5;
    if (now.attr & attrReadOnly) return 5;
    removeFile(name);
    return 0;
}

int dosCanReplace(const char* to) {
    SearchRecord old;
    if (dosFindFirst(to, attrAny, old) == 0 && (old.attr & (attrReadOnly | attrDirectory))) return 5;
    return 0;
}

void holdDirectoryOf(const char*, bool) {}

bool execFindsProgram(const char* name) {
    SearchRecord record;
    return dosFindFirst(name, attrHidden | attrSystem, record) == 0;
}

int dosDuplicate(uint16_t handle, uint16_t& duplicate) {
    Regs r = regs(0x4500);
    r.bx = handle;
    int e = dosCall(r);
    if (!e) duplicate = r.ax;
    return e;
}

TimeOfDay timeOfDay() {
    Regs r = regs(0x2C00);
    dosInt(0x21, &r);
    TimeOfDay t;
    t.hour = uint8_t(r.cx >> 8);
    t.minute = uint8_t(r.cx);
    t.second = uint8_t(r.dx >> 8);
    t.hundredths = uint8_t(r.dx);
    return t;
}
