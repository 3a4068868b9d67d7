// Run time of the simulated machine: program ends, exit procedures and the
// taken-over vectors. The dynamic memory, the random generator and the
// run-time error are in platform/shared, the command tail in machine.cpp.
#include "platform/runtime.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

namespace {
// Field 22 of /proc/PID/stat: the process's start, in clock ticks since the
// boot; 0 when there is no such process, or only its exit status is left
// (a zombie).
uint64_t processStart(long pid) {
    char path[40];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char line[1024];
    size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // The command name in parentheses may hold blanks: fields count from
    // its closing parenthesis, which is field 2.
    const char* p = std::strrchr(line, ')');
    if (!p || p[1] != ' ' || p[2] == 'Z' || p[2] == 'X') return 0;
    for (int field = 2; field < 22 && *p; ++p)
        if (*p == ' ') ++field;
    return std::strtoull(p, nullptr, 10);
}
}  // namespace

void programIdentity(uint32_t& tag, uint8_t (&id)[programIdBytes]) {
    tag = 0;
    uint32_t pid = uint32_t(getpid());
    uint32_t start = uint32_t(processStart(long(pid)));
    id[0] = 'H';
    for (int i = 0; i < 4; ++i) {
        id[1 + i] = uint8_t(pid >> (8 * i));
        id[5 + i] = uint8_t(start >> (8 * i));
    }
}

bool programGone(const uint8_t (&id)[programIdBytes]) {
    if (id[0] != 'H') return false;
    uint32_t pid = 0, start = 0;
    for (int i = 0; i < 4; ++i) {
        pid |= uint32_t(id[1 + i]) << (8 * i);
        start |= uint32_t(id[5 + i]) << (8 * i);
    }
    if (pid == 0 || pid > 0x7FFFFFFF) return true;
    if (kill(pid_t(pid), 0) != 0 && errno == ESRCH) return true;
    return uint32_t(processStart(long(pid))) != start;
}

bool swapFileKeptInMemory(const char*) { return false; }
