// The EMS driver of the simulated machine: 16 KB logical pages in handles,
// a page frame of four physical pages at D000h, mapping by copying a page
// into and out of the frame, the save and restore of a handle's map, and
// (as a 4.0 driver) the move of a region between conventional and expanded
// memory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
    undefinedFunction = 0x84,
    regionTooLong = 0x93,
    offsetOutOfPage = 0x95,
    undefinedType = 0x98,
};
enum : uint16_t { frameSegment = 0xD000, unmapped = 0xFFFF };

struct Mapping {
    uint16_t handle = 0, page = unmapped;
};

bool installed = false;
bool hasFrame = true;
uint8_t version = 0x40;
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

// The frame's copy of what is mapped there, taken again from the page.
void refresh(int p) {
    Mapping& m = frame[size_t(p)];
    auto it = handles.find(m.handle);
    if (m.page != unmapped && it != handles.end() && m.page < it->second.size())
        std::copy(it->second[m.page].begin(), it->second[m.page].end(), physical(p));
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
    version = 0x40;
    totalPages = 0;
    handleLimit = 0;
    handles.clear();
    savedMaps.clear();
    frame = {};
    calls = 0;
}

void installEms(uint16_t pages, uint16_t handleCount, bool withFrame, uint8_t driverVersion) {
    resetEms();
    installed = true;
    totalPages = pages;
    handleLimit = handleCount;
    hasFrame = withFrame;
    version = driverVersion;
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

uint8_t emsVersion(uint8_t& v) {
    uint8_t status;
    if (failed("67:46", status)) return status;
    v = version;
    return statusOk;
}

uint8_t emsMoveRegion(const EmsMove& move) {
    uint8_t status;
    if (failed("67:57", status)) return status;
    if (version < 0x40) return undefinedFunction;
    // Byte i of the source or the destination, or null with the status.
    auto at = [](uint8_t type, uint16_t handle, uint16_t offset, uint16_t segment, uint32_t i,
                 uint8_t& error) -> unsigned char* {
        if (type == emsConventional) {
            uint32_t linear = uint32_t(segment) * 16 + offset + i;
            return resolveFar(uint16_t(linear >> 4), uint16_t(linear & 15), 1);
        }
        if (type != emsExpanded) {
            error = undefinedType;
            return nullptr;
        }
        auto it = handles.find(handle);
        if (it == handles.end()) {
            error = invalidHandle;
            return nullptr;
        }
        if (offset >= emsPageBytes) {
            error = offsetOutOfPage;
            return nullptr;
        }
        uint32_t page = segment + (offset + i) / emsPageBytes;
        if (page >= it->second.size()) {
            error = regionTooLong;
            return nullptr;
        }
        return &it->second[page][(offset + i) % emsPageBytes];
    };
    // The frame's pages hold what is mapped: the move sees them and they
    // see what it wrote.
    for (int p = 0; p < 4; ++p) writeBack(p);
    // How many bytes from byte i on lie together: within one paragraph of
    // conventional memory, within one logical page.
    auto together = [](uint8_t type, uint16_t offset, uint16_t segment, uint32_t i) -> uint32_t {
        if (type == emsConventional) return 16 - ((uint32_t(segment) * 16 + offset + i) & 15);
        if (type == emsExpanded && offset < emsPageBytes) return emsPageBytes - (offset + i) % emsPageBytes;
        return 1;
    };
    uint8_t error = statusOk;
    // Byte after byte, in order (as an overlapping move expects), a run of
    // bytes that lie together on both sides at a time.
    for (uint32_t i = 0; i < move.length && error == statusOk;) {
        uint32_t n = move.length - i;
        n = std::min(n, together(move.sourceType, move.sourceOffset, move.sourceSegment, i));
        n = std::min(n, together(move.destType, move.destOffset, move.destSegment, i));
        unsigned char* from = at(move.sourceType, move.sourceHandle, move.sourceOffset, move.sourceSegment, i, error);
        unsigned char* to = from ? at(move.destType, move.destHandle, move.destOffset, move.destSegment, i, error)
                                 : nullptr;
        if (!to) break;
        uintptr_t t = reinterpret_cast<uintptr_t>(to), f = reinterpret_cast<uintptr_t>(from);
        if (t + n <= f || f + n <= t)
            std::memcpy(to, from, n);
        else
            for (uint32_t k = 0; k < n; ++k) to[k] = from[k];
        i += n;
    }
    for (int p = 0; p < 4; ++p) refresh(p);
    return error;
}
