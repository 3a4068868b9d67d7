// Time of day and the mouse driver of the simulated machine.
#include "platform/clock.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/mouse.h"

namespace host {
namespace {
MouseState theMouse;
}
MouseState& mouse() { return theMouse; }
// No driver: the cursor hidden, the buttons up.
void resetMouse() { theMouse = MouseState{false, -1, 0, 0, 0, 0}; }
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
    if (frontend()) frontend()->mouseReset();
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
    // The driver keeps its cursor inside the 640 x 200 virtual screen.
    x = theMouse.x < 639 ? theMouse.x : 639;
    y = theMouse.y < 199 ? theMouse.y : 199;
    return theMouse.buttons;
}
