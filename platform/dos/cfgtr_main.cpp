// Entry of CFGTR.EXE, called by the start-up code.
#include "configurator/configurator.h"
#include "platform/dos/start.h"

extern "C" [[noreturn]] void dosProgramStart() {
    runtimeStart();
    cfgtrMain();
}
