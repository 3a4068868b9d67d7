// Mouse driver of the real-mode build through INT 33h. A vector 33h of 0 (no
// driver loaded) is never called.
#include "platform/mouse.h"

#include "platform/dos/regs.h"

namespace {
bool driverVector() { return farWord(0, 0x33 * 4) != 0 || farWord(0, 0x33 * 4 + 2) != 0; }
}  // namespace

uint16_t mouseDriverReset() {
    if (!driverVector()) return 0;
    Regs r = regs(0x0000);
    dosInt(0x33, &r);
    return r.ax;
}

void mouseDriverShow() {
    if (!driverVector()) return;
    Regs r = regs(0x0001);
    dosInt(0x33, &r);
}

void mouseDriverHide() {
    if (!driverVector()) return;
    Regs r = regs(0x0002);
    dosInt(0x33, &r);
}

uint16_t mouseDriverRead(uint16_t& x, uint16_t& y) {
    if (!driverVector()) {
        x = y = 0;
        return 0;
    }
    Regs r = regs(0x0003);
    dosInt(0x33, &r);
    x = r.cx;
    y = r.dx;
    return r.bx;
}
