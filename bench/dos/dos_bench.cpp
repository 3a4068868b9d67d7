// The DOS build measured in DOSBox:
//   - the bytes of TRX that stay in memory while a child runs (its shrunk
//     block, segment prefix included, as the child finds it through its
//     parent's memory control block), and everything the child loses to TRX;
//   - the largest free block the child gets with and without TRX in between,
//     and the time of one run at cycles=fixed 3000 (a 286/386SX-class
//     speed), on four machines: EMS, XMS only, XMS with upper memory, and
//     neither (the swap file);
//   - the sizes of TRX.EXE and CFGTR.EXE;
//   - the time of one run with EMS and with the swap file, at DOSBox's
//     cycles=max and at fixed cycles (3000 and 20000), each against
//     TRXNC.EXE, the same TRX built without the check of the swap-back:
//     what the check costs at each speed.
//
//   dos_bench [repeats]   (default 1: each timed figure once more per repeat)
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/dos/dosbox.h"

using dosbox::Outcome;
using dosbox::Session;

namespace {

struct ChildView {
    long freeBytes = -1;
    long parentBytes = -1;
};

ChildView firstChild(const Session& s) {
    ChildView v;
    std::string log = s.readFile("CHILD.LOG");
    size_t f = log.find(" free="), p = log.find(" parent=");
    if (f != std::string::npos) v.freeBytes = std::stol(log.substr(f + 6));
    if (p != std::string::npos) v.parentBytes = std::stol(log.substr(p + 8));
    return v;
}

const int runFiles = 20;

// The memory drivers DOSBox is started with.
struct Drivers {
    const char* name;
    bool ems, xms, umb;
};
const Drivers withEms = {"EMS", true, false, false};
const Drivers xmsOnly = {"XMS only", false, true, false};
const Drivers xmsUmb = {"XMS + UMB", false, true, true};
const Drivers neither = {"neither (file)", false, false, false};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void setUp(Session& s, const Drivers& m) {
    s.ems = m.ems;
    s.xms = m.xms;
    s.umb = m.umb;
}

// TRX (or another build of it, exe) on runFiles files; with runs, all of
// them marked and run once. cycles: DOSBox's setting, "" for max.
double trxSeconds(const Drivers& m, bool runs, ChildView* view, const std::string& exe = "TRX.EXE",
                  const std::string& cycles = "") {
    Session s;
    setUp(s, m);
    s.cycles = cycles;
    s.timeLimitSeconds = 120;
    if (exe != "TRX.EXE") s.writeFile(exe, slurp(DOS_BIN_DIR "/" + exe));
    for (int i = 0; i < runFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        s.writeFile(name, "x");
    }
    if (runs) {
        s.key('M');
        s.key(dosbox::keyEnter);
        for (int i = 0; i < runFiles; ++i) s.key(dosbox::pauseMark);
    }
    s.key(dosbox::keyEscape);
    auto t0 = std::chrono::steady_clock::now();
    Outcome r = s.run(exe, "/F*.TXT /CCHILD.EXE");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.failure.empty() || r.exitCode != 0)
        std::printf("  (run failed: exit %d %s)\n", r.exitCode, r.failure.c_str());
    if (view) *view = firstChild(s);
    return secs;
}

// The time of one run in ms: the runs' session less the same session
// without runs, over the runs.
double oneRunMs(const Drivers& m, const std::string& exe, const std::string& cycles, ChildView* view = nullptr) {
    double runs = trxSeconds(m, true, view, exe, cycles);
    double base = trxSeconds(m, false, nullptr, exe, cycles);
    return 1000.0 * (runs - base) / runFiles;
}

// The child alone, started as TRX is (through RUN.EXE).
ChildView alone(const Drivers& m) {
    Session s;
    setUp(s, m);
    Outcome r = s.run("CHILD.EXE", "alone");
    if (r.exitCode != 0) std::printf("  (direct run failed)\n");
    return firstChild(s);
}

long fileSize(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::atoi(argv[1]) : 1;
    if (repeats < 1) repeats = 1;
    std::string why = dosbox::unavailable();
    if (!why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    std::printf("DOS build in DOSBox (16 MB; EMS with its page frame at E000h, XMS, upper memory)\n\n");

    std::printf("The child's largest free block, and one run (swap out, EXEC of CHILD.EXE, swap back,\n"
                "mean of %d) at cycles=fixed 3000:\n", runFiles);
    std::printf("  %-15s %9s %10s %7s %9s %10s\n", "machine", "alone", "under TRX", "lost", "share", "one run");
    ChildView viaEms;
    for (const Drivers* m : {&withEms, &xmsOnly, &xmsUmb, &neither}) {
        for (int r = 0; r < repeats; ++r) {
            ChildView a = alone(*m), under;
            double ms = oneRunMs(*m, "TRX.EXE", "fixed 3000", &under);
            if (m == &withEms) viaEms = under;
            std::printf("  %-15s %9ld %10ld %7ld %8.2f%% %7.1f ms\n", m->name, a.freeBytes, under.freeBytes,
                        a.freeBytes - under.freeBytes, 100.0 * double(under.freeBytes) / double(a.freeBytes), ms);
            std::fflush(stdout);
        }
    }
    std::printf("  goals: with a UMB at most 512 bytes lost; XMS only no slower than EMS\n\n");

    std::printf("Resident while a child runs without a UMB (TRX's block, prefix included): %ld bytes (goal 2048)\n",
                viaEms.parentBytes);
    std::printf("Executables: TRX.EXE %ld bytes, CFGTR.EXE %ld bytes\n", fileSize(DOS_BIN_DIR "/TRX.EXE"),
                fileSize(DOS_BIN_DIR "/CFGTR.EXE"));
    std::printf("One run with the check of the swap-back (TRX.EXE) against one without it (TRXNC.EXE),\n"
                "each the mean of %d (goal at fixed 3000: at most 1.15):\n",
                runFiles);
    for (const char* cycles : {"fixed 3000", "fixed 20000", "max"}) {
        for (int r = 0; r < repeats; ++r) {
            for (const Drivers* m : {&withEms, &xmsOnly, &neither}) {
                double with = oneRunMs(*m, "TRX.EXE", cycles);
                double without = oneRunMs(*m, "TRXNC.EXE", cycles);
                std::printf("  cycles=%-12s %-14s %7.1f ms against %7.1f ms: %.3f\n", cycles, m->name, with,
                            without, without > 0 ? with / without : 0.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
