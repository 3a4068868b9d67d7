// The DOS build measured in DOSBox:
//   - the bytes of TRX that stay in memory while a child runs (its shrunk
//     block, segment prefix included, as the child finds it through its
//     parent's memory control block), and everything the child loses to TRX;
//   - the largest free block the child gets with and without TRX in between;
//   - the sizes of TRX.EXE and CFGTR.EXE;
//   - the time of one run with EMS and with the swap file, at DOSBox's
//     cycles=max and at fixed cycles (3000: a 286/386SX-class machine, and
//     20000), each against TRXNC.EXE, the same TRX built without the check
//     of the swap-back: what the check costs at each speed.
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

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// TRX (or another build of it, exe) on runFiles files; with runs, all of
// them marked and run once. cycles: DOSBox's setting, "" for max.
double trxSeconds(bool ems, bool runs, ChildView* view, const std::string& exe = "TRX.EXE",
                  const std::string& cycles = "") {
    Session s;
    s.ems = ems;
    s.cycles = cycles;
    s.timeLimitSeconds = 120;
    if (exe != "TRX.EXE") s.writeFile(exe, slurp(DOS_BIN_DIR "/" + exe));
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
    Outcome r = s.run(exe, "/F*.TXT /CCHILD.EXE");
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!r.failure.empty() || r.exitCode != 0)
        std::printf("  (run failed: exit %d %s)\n", r.exitCode, r.failure.c_str());
    if (view) *view = firstChild(s);
    return secs;
}

long fileSize(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

// The time of one run in ms: the runs' session less the same session
// without runs, over the runs.
double oneRunMs(bool ems, const std::string& exe, const std::string& cycles) {
    double runs = trxSeconds(ems, true, nullptr, exe, cycles);
    double base = trxSeconds(ems, false, nullptr, exe, cycles);
    return 1000.0 * (runs - base) / runFiles;
}

int main(int argc, char** argv) {
    int repeats = argc > 1 ? std::atoi(argv[1]) : 1;
    if (repeats < 1) repeats = 1;
    std::string why = dosbox::unavailable();
    if (!why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    std::printf("DOS build in DOSBox (ems=true: 16 MB EMS, page frame E000h)\n\n");

    Session direct;
    Outcome d = direct.run("CHILD.EXE", "direct");
    ChildView alone = firstChild(direct);
    if (d.exitCode != 0) std::printf("  (direct run failed)\n");

    ChildView viaEms, viaFile;
    double emsRuns = trxSeconds(true, true, &viaEms);
    double fileRuns = trxSeconds(false, true, &viaFile);
    double emsBase = trxSeconds(true, false, nullptr);
    double fileBase = trxSeconds(false, false, nullptr);

    std::printf("Resident while a child runs (TRX's block, prefix included): %ld bytes (goal 2048)\n",
                viaEms.parentBytes);
    std::printf("Largest free block for the child: alone %ld, under TRX %ld (EMS) / %ld (file)\n",
                alone.freeBytes, viaEms.freeBytes, viaFile.freeBytes);
    if (alone.freeBytes > 0)
        std::printf("  under TRX the child gets %.2f %% (goal 99.5 %%); %ld bytes less in all\n",
                    100.0 * double(viaEms.freeBytes) / double(alone.freeBytes),
                    alone.freeBytes - viaEms.freeBytes);
    std::printf("Executables: TRX.EXE %ld bytes, CFGTR.EXE %ld bytes\n", fileSize(DOS_BIN_DIR "/TRX.EXE"),
                fileSize(DOS_BIN_DIR "/CFGTR.EXE"));
    std::printf("One run (swap out, EXEC of CHILD.EXE, swap back), mean of %d, DOSBox cycles=max:\n", runFiles);
    std::printf("  EMS        %6.1f ms\n", 1000.0 * (emsRuns - emsBase) / runFiles);
    std::printf("  swap file  %6.1f ms\n", 1000.0 * (fileRuns - fileBase) / runFiles);
    std::printf("One run with the check of the swap-back (TRX.EXE) against one without it (TRXNC.EXE),\n"
                "each the mean of %d (goal at fixed 3000: at most 1.15):\n",
                runFiles);
    for (const char* cycles : {"fixed 3000", "fixed 20000", "max"}) {
        for (int r = 0; r < repeats; ++r) {
            for (bool ems : {true, false}) {
                double with = oneRunMs(ems, "TRX.EXE", cycles);
                double without = oneRunMs(ems, "TRXNC.EXE", cycles);
                std::printf("  cycles=%-12s %-9s %7.1f ms against %7.1f ms: %.3f\n", cycles,
                            ems ? "EMS" : "swap file", with, without, without > 0 ? with / without : 0.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
