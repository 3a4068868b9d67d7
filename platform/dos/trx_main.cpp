// Entry of TRX.EXE, called by the start-up code.
#include "menu/startup.h"
#include "platform/dos/start.h"

extern "C" [[noreturn]] void dosProgramStart() {
    runtimeStart();
    trxMain();
}
