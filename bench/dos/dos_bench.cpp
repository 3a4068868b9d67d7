// The DOS build measured in DOSBox:
//   - the bytes of TRX that stay in memory while a child runs (its shrunk
//     block, segment prefix included, as the child finds it through its
//     parent's memory control block), and everything the child loses to TRX;
//   - the largest free block the child gets with and without TRX in between,
//     and the time of one run at cycles=fixed 3000 (a 286/386SX-class
//     speed), on four machines: EMS, XMS only, XMS with upper memory, and
//     neither (the swap file);
//   - the sizes of TRX.EXE and CFGTR.EXE;
//   - the time of one run with EMS and with the swap file at cycles=max.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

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

// TRX on runFiles files; with runs, all of them marked and run once.
double trxSeconds(const Drivers& m, const std::string& cycles, bool runs, ChildView* view) {
    Session s;
    s.ems = m.ems;
    s.xms = m.xms;
    s.umb = m.umb;
    s.cycles = cycles;
    std::string line;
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
    Outcome r = s.run("TRX.EXE", "/F*.TXT /CCHILD.EXE");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.failure.empty() || r.exitCode != 0)
        std::printf("  (run failed: exit %d %s)\n", r.exitCode, r.failure.c_str());
    if (view) *view = firstChild(s);
    return secs;
}

// The mean time of one run: runFiles runs less the same start without them.
double oneRunMs(const Drivers& m, const std::string& cycles, ChildView* view) {
    double withRuns = trxSeconds(m, cycles, true, view);
    double without = trxSeconds(m, cycles, false, nullptr);
    return 1000.0 * (withRuns - without) / runFiles;
}

// The child alone, started as TRX is (through RUN.EXE).
ChildView alone(const Drivers& m) {
    Session s;
    s.ems = m.ems;
    s.xms = m.xms;
    s.umb = m.umb;
    Outcome r = s.run("CHILD.EXE", "alone");
    if (r.exitCode != 0) std::printf("  (direct run failed)\n");
    return firstChild(s);
}

long fileSize(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

int main() {
    std::string why = dosbox::unavailable();
    if (!why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    std::printf("DOS build in DOSBox (16 MB; EMS with its page frame at E000h, XMS, upper memory)\n\n");

    const Drivers machines[] = {
        {"EMS", true, false, false},
        {"XMS only", false, true, false},
        {"XMS + UMB", false, true, true},
        {"neither (file)", false, false, false},
    };
    std::printf("The child's largest free block, and one run (swap out, EXEC of CHILD.EXE, swap back,\n"
                "mean of %d) at cycles=fixed 3000:\n", runFiles);
    std::printf("  %-15s %9s %10s %7s %9s %10s\n", "machine", "alone", "under TRX", "lost", "share", "one run");
    ChildView viaEms;
    for (const Drivers& m : machines) {
        ChildView a = alone(m), under;
        double ms = oneRunMs(m, "fixed 3000", &under);
        if (m.ems) viaEms = under;
        std::printf("  %-15s %9ld %10ld %7ld %8.2f%% %7.1f ms\n", m.name, a.freeBytes, under.freeBytes,
                    a.freeBytes - under.freeBytes, 100.0 * double(under.freeBytes) / double(a.freeBytes), ms);
    }
    std::printf("  goals: with a UMB at most 512 bytes lost; XMS only no slower than EMS\n\n");

    std::printf("Resident while a child runs without a UMB (TRX's block, prefix included): %ld bytes\n",
                viaEms.parentBytes);
    std::printf("Executables: TRX.EXE %ld bytes, CFGTR.EXE %ld bytes\n", fileSize(DOS_BIN_DIR "/TRX.EXE"),
                fileSize(DOS_BIN_DIR "/CFGTR.EXE"));
    std::printf("One run at cycles=max, mean of %d:\n", runFiles);
    std::printf("  EMS        %6.1f ms\n", oneRunMs(machines[0], "", nullptr));
    std::printf("  XMS        %6.1f ms\n", oneRunMs(machines[1], "", nullptr));
    std::printf("  swap file  %6.1f ms\n", oneRunMs(machines[3], "", nullptr));
    return 0;
}
