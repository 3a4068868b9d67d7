// trx with two hooks for the signal tests, linked to the program's own main:
// every step of the machine's long work takes 2 ms more, so that a scan of a
// few hundred files lasts seconds on any host, and a child that does not end
// on a request passed on to it is killed after 1 s instead of 5 s.
#include <time.h>

#include "platform/host/machine.h"

namespace {

void slowStep() {
    timespec t{0, 2000000};
    ::nanosleep(&t, nullptr);
}

const bool hooked = (host::setWorkStepHook(slowStep), host::setChildKillGraceMs(1000), true);

}  // namespace
