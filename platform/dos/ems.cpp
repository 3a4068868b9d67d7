// Expanded memory of the real-mode build through INT 67h.
#include "platform/ems.h"

#include "platform/dos/regs.h"

namespace {
uint8_t emsCall(Regs& r) {
    dosInt(0x67, &r);
    return r.ah();
}
}  // namespace

uint8_t emsPageFrame(uint16_t& segment) {
    Regs r = regs(0x4100);
    uint8_t s = emsCall(r);
    if (!s) segment = r.bx;
    return s;
}

uint8_t emsAllocate(uint16_t pages, uint16_t& handle) {
    Regs r = regs(0x4300);
    r.bx = pages;
    uint8_t s = emsCall(r);
    if (!s) handle = r.dx;
    return s;
}

uint8_t emsMap(uint16_t handle, uint16_t logicalPage, uint8_t physicalPage) {
    Regs r = regs(uint16_t(0x4400 | physicalPage));
    r.bx = logicalPage;
    r.dx = handle;
    return emsCall(r);
}

uint8_t emsFree(uint16_t handle) {
    Regs r = regs(0x4500);
    r.dx = handle;
    return emsCall(r);
}

uint8_t emsSaveMap(uint16_t handle) {
    Regs r = regs(0x4700);
    r.dx = handle;
    return emsCall(r);
}

uint8_t emsRestoreMap(uint16_t handle) {
    Regs r = regs(0x4800);
    r.dx = handle;
    return emsCall(r);
}

uint8_t emsVersion(uint8_t& version) {
    Regs r = regs(0x4600);
    uint8_t s = emsCall(r);
    if (!s) version = r.al();
    return s;
}

uint8_t emsMoveRegion(const EmsMove& move) {
    Regs r = regs(0x5700);
    r.si = offsetOf(&move);
    return emsCall(r);
}
