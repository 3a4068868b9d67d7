// Time of day and the mouse driver of the simulated machine.
#include "platform/clock.h"
#include "platform/host/machine.h"
#include "platform/mouse.h"

namespace host {
namespace {
MouseState theMouse;
}
MouseState& mouse() { return theMouse; }
}  // namespace host

using host::frontend;
using host::theMouse;

TimeOfDay timeOfDay() {
    uint32_t ms = 0;
    if (frontend()) {
        frontend()->pump();
        ms = frontend()->nowMs();
    }
    ms %= 86400000u;
    TimeOfDay t;
    t.hour = uint8_t(ms / 3600000u);
    t.minute = uint8_t(ms / 60000u % 60);
    t.second = uint8_t(ms / 1000u % 60);
    t.hundredths = uint8_t(ms / 10u % 100);
    return t;
}

static void mouseChanged() {
    if (frontend()) frontend()->screenChanged();
}

uint16_t mouseDriverReset() {
    if (!theMouse.installed) return 0;
    theMouse.visibility = -1;
    theMouse.buttons = 0;
    theMouse.x = 320;  // the driver centres its cursor
    theMouse.y = 96;
    mouseChanged();
    return 0xFFFF;
}

void mouseDriverShow() {
    if (!theMouse.installed) return;
    if (theMouse.visibility < 0) ++theMouse.visibility;
    mouseChanged();
}

void mouseDriverHide() {
    if (!theMouse.installed) return;
    --theMouse.visibility;
    mouseChanged();
}

uint16_t mouseDriverRead(uint16_t& x, uint16_t& y) {
    if (!theMouse.installed) {
        x = y = 0;
        return 0;
    }
    if (frontend()) frontend()->pump();
    ++theMouse.reads;
    x = theMouse.x;
    y = theMouse.y;
    return theMouse.buttons;
}
