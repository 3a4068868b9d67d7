// Start state of the simulated machine, the front end, the command tail.
#include "platform/host/machine.h"

#include <cstring>
#include <map>

#include "platform/host/internal.h"
#include "platform/runtime.h"

namespace host {

namespace {
struct Failure {
    int error, skip, count;
};
std::map<std::string, Failure> failures;
Frontend* currentFrontend = nullptr;
char tail[127];
int tailLength = 0;
}  // namespace

void reset() {
    resetConsole();
    resetDrives();
    resetFiles();
    resetRuntime();
    resetMouse();
    resetMemory();
    resetEms();
    tailLength = 0;
    failures.clear();
}

void failService(const std::string& key, int error, int skip, int count) {
    failures[key] = Failure{error, skip, count};
}

void clearFailures() { failures.clear(); }

bool injectedFailure(const char* key, int& error) {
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

void workStep() {
    if (currentFrontend && imageInPlace()) currentFrontend->working();
}
Frontend* frontend() { return currentFrontend; }

void setCommandTail(const std::string& t) {
    tailLength = int(t.size() > 126 ? 126 : t.size());
    std::memcpy(tail, t.data(), size_t(tailLength));
}

void setCommandTailFromArgs(int argc, char** argv) {
    std::string t;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) t += ' ';
        t += argv[i];
    }
    setCommandTail(t);
}

}  // namespace host

int commandTail(char* out, int max) {
    int n = host::tailLength < max ? host::tailLength : max;
    std::memcpy(out, host::tail, size_t(n));
    return n;
}
