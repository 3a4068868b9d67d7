// Run time of the simulated machine: program ends, exit procedures and the
// taken-over vectors. The dynamic memory, the random generator and the
// run-time error are in platform/shared, the command tail in machine.cpp.
#include "platform/runtime.h"

#include <cstdlib>

#include "platform/console.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/shared/shared.h"

namespace host {
namespace {
ExitProc head = nullptr;
bool vectorsGivenBack = false;
}  // namespace

void resetRuntime() {
    head = nullptr;
    resetHeapAndRandom();
    vectorsGivenBack = false;
}

bool vectorsAreGivenBack() { return vectorsGivenBack; }

[[noreturn]] static void end(int code) {
    setCursorHidden(false);
    if (frontend()) frontend()->programEnd(code & 0xFF);
    std::exit(code & 0xFF);
}

}  // namespace host

using namespace host;

ExitProc exitProc() { return head; }
void setExitProc(ExitProc p) { head = p; }

void haltProgram(int code) {
    // An orderly end after a run finds the program's image in place.
    checkImageAfterChild();
    while (ExitProc p = head) {
        head = nullptr;
        p();
    }
    end(code);
}

void terminateNow(uint8_t code) { end(code); }


void swapVectors() {
    vectorsGivenBack = !vectorsGivenBack;
    // Taking the vectors over again is the program's first step after a run:
    // its image must be back in place by now.
    if (!vectorsGivenBack) checkImageAfterChild();
}
