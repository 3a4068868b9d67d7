// Extended memory of the real-mode build: the XMS driver's far entry.
#include "platform/xms.h"

#include "platform/dos/regs.h"

namespace {
FarPtr driverEntry;

// AH the function, DX and DS:SI its arguments; AX 1 on success, else BL
// holds the error. DX receives what the driver leaves there.
uint8_t xmsCall(uint16_t ax, uint16_t& dx, const void* si = nullptr) {
    uint16_t bx = 0;
    asm volatile("lcallw *%[entry]"
                 : "+a"(ax), "+d"(dx), "+b"(bx)
                 : [entry] "m"(driverEntry), "S"(si)
                 : "cx", "memory", "cc");
    return ax == 1 ? 0 : uint8_t(bx) ? uint8_t(bx) : 0x8E;
}
}  // namespace

bool xmsDriver(FarPtr& entry) {
    Regs r = regs(0x4300);
    dosInt(0x2F, &r);
    if (r.al() != 0x80) return false;
    r = regs(0x4310);
    dosInt(0x2F, &r);
    driverEntry.off = r.bx;
    driverEntry.seg = r.es;
    entry = driverEntry;
    return true;
}

uint8_t xmsAllocate(uint16_t kilobytes, uint16_t& handle) {
    uint16_t dx = kilobytes;
    uint8_t e = xmsCall(0x0900, dx);
    if (!e) handle = dx;
    return e;
}

uint8_t xmsFree(uint16_t handle) { return xmsCall(0x0A00, handle); }

uint8_t xmsMove(const XmsMove& move) {
    uint16_t dx = 0;
    return xmsCall(0x0B00, dx, &move);
}
