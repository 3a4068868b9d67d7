// The XMS driver of the simulated machine: blocks of extended memory in
// handles, allocated by the kilobyte, and the move between them and
// conventional memory. Nothing is locked: the swap needs no address.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/xms.h"

namespace host {

namespace {
// XMS error codes.
enum : uint8_t {
    statusOk = 0,
    driverFault = 0x8E,
    noMemory = 0xA0,
    noHandles = 0xA1,
    invalidHandle = 0xA2,
    invalidSourceHandle = 0xA3,
    invalidSourceOffset = 0xA4,
    invalidDestHandle = 0xA5,
    invalidDestOffset = 0xA6,
    invalidLength = 0xA7,
};

// The entry point that 4310h reports; the calls here are direct.
const FarPtr driverEntry = {0x0010, 0xC800};

bool installed = false;
uint32_t totalKilobytes = 0;
uint16_t handleLimit = 0;
std::map<uint16_t, std::vector<unsigned char>> blocks;
unsigned calls = 0;

uint32_t kilobytesInUse() {
    uint32_t n = 0;
    for (auto& b : blocks) n += uint32_t(b.second.size() / 1024);
    return n;
}

bool failed(const char* key, uint8_t& status) {
    ++calls;
    int error;
    if (!injectedFailure(key, error)) return false;
    status = uint8_t(error ? error : driverFault);
    return true;
}

// The bytes a move names at one end: a block's bytes from offset, or
// conventional memory at segment:offset.
unsigned char* moveEnd(uint16_t handle, uint32_t offset, uint32_t length, uint8_t badHandle, uint8_t badOffset,
                       uint8_t& status) {
    if (handle == 0) return resolveFar(uint16_t(offset >> 16), uint16_t(offset), length);
    auto it = blocks.find(handle);
    if (it == blocks.end()) {
        status = badHandle;
        return nullptr;
    }
    if (offset > it->second.size() || it->second.size() - offset < length) {
        status = badOffset;
        return nullptr;
    }
    return it->second.data() + offset;
}
}  // namespace

void resetXms() {
    installed = false;
    totalKilobytes = 0;
    handleLimit = 0;
    blocks.clear();
    calls = 0;
}

void installXms(uint32_t kilobytes, uint16_t handleCount) {
    resetXms();
    installed = true;
    totalKilobytes = kilobytes;
    handleLimit = handleCount;
}

uint32_t xmsKilobytesAllocated() { return kilobytesInUse(); }
unsigned xmsCalls() { return calls; }

void zeroXmsBlockStart(uint16_t handle) {
    auto it = blocks.find(handle);
    if (it == blocks.end()) return;
    for (size_t i = 0; i < 512 && i < it->second.size(); ++i) it->second[i] = 0;
}

}  // namespace host

using namespace host;

bool xmsDriver(FarPtr& entry) {
    uint8_t status;
    if (failed("2F:43", status) || !installed) return false;
    entry = driverEntry;
    return true;
}

uint8_t xmsAllocate(uint16_t kilobytes, uint16_t& handle) {
    uint8_t status;
    if (failed("xms:09", status)) return status;
    if (!installed) return 0x80;
    if (blocks.size() >= handleLimit) return noHandles;
    if (kilobytesInUse() + kilobytes > totalKilobytes) return noMemory;
    uint16_t h = 1;
    while (blocks.count(h)) ++h;
    blocks[h].assign(size_t(kilobytes) * 1024, 0);
    handle = h;
    return statusOk;
}

uint8_t xmsFree(uint16_t handle) {
    uint8_t status;
    if (failed("xms:0A", status)) return status;
    if (!blocks.erase(handle)) return invalidHandle;
    return statusOk;
}

uint8_t xmsMove(const XmsMove& m) {
    uint8_t status;
    if (failed("xms:0B", status)) return status;
    if (m.length & 1) return invalidLength;
    status = statusOk;
    const unsigned char* from =
        moveEnd(m.sourceHandle, m.sourceOffset, m.length, invalidSourceHandle, invalidSourceOffset, status);
    if (!from) return status;
    unsigned char* to = moveEnd(m.destHandle, m.destOffset, m.length, invalidDestHandle, invalidDestOffset, status);
    if (!to) return status;
    std::copy(from, from + m.length, to);
    return statusOk;
}
