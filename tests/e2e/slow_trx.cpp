// trx with two hooks for the signal tests, linked to the program's own main.
// Once the swap file is in the current directory (made before the long work
// starts) and until a signal asks the program to end, every step of the
// machine's long work takes 2 ms more: a scan of a few hundred files then
// lasts seconds on any host, while the start and the end go at the program's
// own pace. A child that does not end on a request passed on to it is killed
// after 1 s instead of 5 s.
#include <time.h>
#include <unistd.h>

#include "platform/host/machine.h"
#include "platform/terminal/internal.h"

namespace {

bool swapFileMade = false;

void slowStep() {
    if (terminal::endSignal()) return;
    if (!swapFileMade) swapFileMade = ::access("SWAP.$$$", F_OK) == 0;
    if (!swapFileMade) return;
    timespec t{0, 2000000};
    ::nanosleep(&t, nullptr);
}

const bool hooked = (host::setWorkStepHook(slowStep), host::setChildKillGraceMs(1000), true);

}  // namespace
