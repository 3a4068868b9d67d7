// Placeholder until the configurator lands: it starts and ends.
#include "configurator/configurator.h"
#include "platform/console.h"
#include "platform/runtime.h"

void cfgtrMain() {
    consoleStart();
    haltProgram(0);
}
