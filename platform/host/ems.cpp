// The EMS driver of the simulated machine: 16 KB logical pages in handles,
// a page frame of four physical pages at D000h, mapping by copying a page
// into and out of the frame, and the save and restore of a handle's map.
#include <algorithm>
#include <array>
#include <map>
#include <vector>

#include "platform/ems.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {
// LIM EMS status codes.
enum : uint8_t {
    statusOk = 0,
    driverFault = 0x80,
    invalidHandle = 0x83,
    noHandles = 0x85,
    tooFewPages = 0x88,
    zeroPages = 0x89,
    logicalOutOfRange = 0x8A,
    physicalOutOfRange = 0x8B,
    contextSaved = 0x8D,
    noContext = 0x8E,
};
enum : uint16_t { frameSegment = 0xD000, unmapped = 0xFFFF };

struct Mapping {
    uint16_t handle = 0, page = unmapped;
};

bool installed = false;
bool hasFrame = true;
uint16_t totalPages = 0;
uint16_t handleLimit = 0;
std::map<uint16_t, std::vector<std::array<unsigned char, emsPageBytes>>> handles;
std::array<Mapping, 4> frame;
std::map<uint16_t, std::array<Mapping, 4>> savedMaps;
unsigned calls = 0;

unsigned char* physical(int p) { return resolveFar(uint16_t(frameSegment + p * (emsPageBytes / 16)), 0, emsPageBytes); }

uint16_t pagesInUse() {
    size_t n = 0;
    for (auto& h : handles) n += h.second.size();
    return uint16_t(n);
}

// The frame's content goes back to the logical page that is mapped there.
void writeBack(int p) {
    Mapping& m = frame[size_t(p)];
    if (m.page == unmapped) return;
    auto it = handles.find(m.handle);
    if (it != handles.end() && m.page < it->second.size()) {
        const unsigned char* src = physical(p);
        std::copy(src, src + emsPageBytes, it->second[m.page].begin());
    }
}

void mapIn(int p, Mapping m) {
    writeBack(p);
    auto it = handles.find(m.handle);
    if (m.page == unmapped || it == handles.end() || m.page >= it->second.size()) {
        frame[size_t(p)] = Mapping{};
        return;
    }
    frame[size_t(p)] = m;
    std::copy(it->second[m.page].begin(), it->second[m.page].end(), physical(p));
}

bool failed(const char* key, uint8_t& status) {
    ++calls;
    int error;
    if (!injectedFailure(key, error)) return false;
    status = uint8_t(error ? error : driverFault);
    return true;
}
}  // namespace

void resetEms() {
    installed = false;
    hasFrame = true;
    totalPages = 0;
    handleLimit = 0;
    handles.clear();
    savedMaps.clear();
    frame = {};
    calls = 0;
}

void installEms(uint16_t pages, uint16_t handleCount, bool withFrame) {
    resetEms();
    installed = true;
    totalPages = pages;
    handleLimit = handleCount;
    hasFrame = withFrame;
}

bool emsInstalled() { return installed; }

void zeroEmsPageStart(uint16_t handle) {
    auto it = handles.find(handle);
    if (it == handles.end() || it->second.empty()) return;
    Mapping before = frame[1];
    mapIn(1, Mapping{handle, 0});
    std::fill(physical(1), physical(1) + 512, 0);
    mapIn(1, before);
}
uint16_t emsPagesAllocated() { return pagesInUse(); }
unsigned emsCalls() { return calls; }

}  // namespace host

using namespace host;

uint8_t emsPageFrame(uint16_t& segment) {
    uint8_t status;
    if (failed("67:41", status)) return status;
    if (!hasFrame) return driverFault;
    segment = frameSegment;
    return statusOk;
}

uint8_t emsAllocate(uint16_t pages, uint16_t& handle) {
    uint8_t status;
    if (failed("67:43", status)) return status;
    if (pages == 0) return zeroPages;
    if (handles.size() >= handleLimit) return noHandles;
    if (uint32_t(pagesInUse()) + pages > totalPages) return tooFewPages;
    uint16_t h = 1;
    while (handles.count(h)) ++h;
    handles[h].assign(pages, std::array<unsigned char, emsPageBytes>{});
    handle = h;
    return statusOk;
}

uint8_t emsMap(uint16_t handle, uint16_t logicalPage, uint8_t physicalPage) {
    uint8_t status;
    if (failed("67:44", status)) return status;
    auto it = handles.find(handle);
    if (it == handles.end()) return invalidHandle;
    if (physicalPage > 3) return physicalOutOfRange;
    if (logicalPage != unmapped && logicalPage >= it->second.size()) return logicalOutOfRange;
    mapIn(physicalPage, Mapping{handle, logicalPage});
    return statusOk;
}

uint8_t emsFree(uint16_t handle) {
    uint8_t status;
    if (failed("67:45", status)) return status;
    auto it = handles.find(handle);
    if (it == handles.end()) return invalidHandle;
    if (savedMaps.count(handle)) return contextSaved;
    for (auto& m : frame)
        if (m.handle == handle) m = Mapping{};
    handles.erase(it);
    return statusOk;
}

uint8_t emsSaveMap(uint16_t handle) {
    uint8_t status;
    if (failed("67:47", status)) return status;
    if (!handles.count(handle)) return invalidHandle;
    if (savedMaps.count(handle)) return contextSaved;
    savedMaps[handle] = frame;
    return statusOk;
}

uint8_t emsRestoreMap(uint16_t handle) {
    uint8_t status;
    if (failed("67:48", status)) return status;
    if (!handles.count(handle)) return invalidHandle;
    auto it = savedMaps.find(handle);
    if (it == savedMaps.end()) return noContext;
    for (int p = 0; p < 4; ++p) mapIn(p, it->second[size_t(p)]);
    savedMaps.erase(it);
    return statusOk;
}
