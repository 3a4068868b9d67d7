// Start state of the simulated machine, the front end, injected failures.
#include "platform/host/machine.h"

#include <cstdlib>
#include <map>

#include "platform/host/dos_names.h"
#include "platform/host/internal.h"
#include "platform/runtime.h"

namespace host {

namespace {
struct Failure {
    int error, skip, count;
};
std::map<std::string, Failure> failures;
Frontend* currentFrontend = nullptr;
void (*workStepHook)() = nullptr;
}  // namespace

void reset() {
    resetConsole();
    resetDrives();
    resetFiles();
    resetRuntime();
    resetMouse();
    resetMemory();
    resetEms();
    resetXms();
    resetCommandTail();
    failures.clear();
}

void programStarts() { beginStartListings(); }

void installUserDrivers() {
    long emsPages = 256;
    if (const char* v = std::getenv("TARVELLO_EMS")) {
        char* end;
        long n = std::strtol(v, &end, 10);
        if (*v && !*end && n >= 0 && n <= 2048) emsPages = n;
    }
    if (emsPages > 0) installEms(uint16_t(emsPages));
}

void failService(const std::string& key, int error, int skip, int count) {
    failures[key] = Failure{error, skip, count};
}

void clearFailures() { failures.clear(); }

bool injectedFailure(const char* key, int& error) {
    if (failures.empty()) return false;
    auto it = failures.find(key);
    if (it == failures.end()) return false;
    Failure& f = it->second;
    if (f.skip > 0) {
        --f.skip;
        return false;
    }
    if (f.count == 0) return false;
    if (f.count > 0) --f.count;
    error = f.error;
    return true;
}

void setFrontend(Frontend* f) { currentFrontend = f; }

void setWorkStepHook(void (*hook)()) { workStepHook = hook; }

void workStep() {
    if (workStepHook) workStepHook();
    if (currentFrontend && imageInPlace()) currentFrontend->working();
}
Frontend* frontend() { return currentFrontend; }

}  // namespace host
