// Memory of a long session: the real trx in a pseudo-terminal runs its
// command thousands of times, and its resident memory after 100 runs is
// compared with that after the last one.
//
//   flat_bench [runs]   (default 4000)
//
// Two places to start in: a directory below a busy one (another program
// makes and removes a temporary file with a long name there for every run,
// as programs do in /tmp), and a quiet directory. Each run is an Enter on
// the menu: the command (/bin/true) runs, the menu comes back. The goal is
// that the memory stays flat: after the last run within 5 % of after 100.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/e2e/pty_terminal.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

long residentKb(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Reads until the output has been quiet for quiet ms after something came.
void settleAfterOutput(e2e::PtyTerminal& t, int quietMs) {
    size_t seen = t.bytesReceived;
    auto start = Clock::now(), lastChange = start;
    bool any = false;
    while (Clock::now() - start < std::chrono::seconds(10)) {
        t.readSome(2);
        if (t.bytesReceived != seen) {
            seen = t.bytesReceived;
            lastChange = Clock::now();
            any = true;
        }
        if (any && Clock::now() - lastChange >= std::chrono::milliseconds(quietMs)) return;
    }
}

void measure(const char* title, const std::string& busy, const std::string& work, int runs) {
    fs::create_directories(work);
    for (int i = 0; i < 20; ++i) std::ofstream(work + "/file" + std::to_string(i) + ".txt") << "x";
    e2e::PtyTerminal t;
    t.start({e2e::buildDir() + "/trx", "/F*.TXT", "/CC:\\BIN\\TRUE", "/PN", "/!CSTOP"}, work, {"PWD=" + work});
    settleAfterOutput(t, 300);
    long after100 = 0, first = residentKb(t.pid());
    auto t0 = Clock::now();
    for (int i = 1; i <= runs; ++i) {
        // Another program's temporary file beside the directory, made and
        // removed again while the command runs.
        std::string temp = busy + "/temporary-file-of-another-program-" + std::to_string(i);
        if (!busy.empty()) std::ofstream(temp) << "t";
        t.send("\r");
        settleAfterOutput(t, 15);
        if (!busy.empty()) fs::remove(temp);
        if (i == 100) after100 = residentKb(t.pid());
    }
    double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    long last = residentKb(t.pid());
    std::printf("%s (%s)\n", title, work.c_str());
    std::printf("  resident at the first frame %ld kB, after 100 runs %ld kB, after %d runs %ld kB\n", first, after100,
                runs, last);
    std::printf("  after %d / after 100: %.3f (%.1f runs a second)\n", runs,
                after100 ? double(last) / double(after100) : 0.0, double(runs) / seconds);
    std::fflush(stdout);
    t.send("\x1b");
    t.waitExit(3000);
}

}  // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? std::atoi(argv[1]) : 4000;
    if (runs < 100) runs = 100;
    char tmpl[] = "/tmp/tarvello-flat-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string busy = tmpl;
    // Lower-case names below a long one: resolving the directory reads the
    // busy directory's listing.
    measure("Below a busy directory", busy, busy + "/work/files", runs);
    std::string quiet = busy + "/quiet";
    measure("In a quiet directory", "", quiet + "/files", runs);
    fs::remove_all(busy);
    return 0;
}
