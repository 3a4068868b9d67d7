// The DOS build measured in DOSBox:
//   - the bytes of TRX that stay in memory while a child runs (its shrunk
//     block, segment prefix included, as the child finds it through its
//     parent's memory control block), and everything the child loses to TRX;
//   - the largest free block the child gets with and without TRX in between,
//     and the emulated time of one run at cycles=fixed 3000 (a 286/386SX-class
//     speed), on five machines: EMS (moved by 57h), EMS through its page
//     frame (EMSF.COM makes the driver one of EMS 3.2), XMS only, XMS with
//     upper memory, and neither (the swap file);
//   - the sizes of TRX.EXE and CFGTR.EXE;
//   - the time of one run with EMS, XMS and the swap file, at DOSBox's
//     cycles=max and at fixed cycles (3000 and 20000), each against
//     TRXNC.EXE, the same TRX built without the check of the swap-back:
//     what the check costs at each speed.
// A run's time is emulated time: every child notes when it starts (the BIOS
// ticks and the PIT's clocks since the last tick, the PIT in mode 2), and
// one run is the time from the first child's start to the last's over the
// runs between them: swap back, the menu again, the next Enter, swap out,
// EXEC. At fixed cycles it does not depend on the host's speed or load.
//
//   dos_bench [repeats] [--trx PATH]
//     repeats: each timed figure once more per repeat (default 1)
//     --trx PATH: another build of TRX.EXE timed beside this one on each
//                 machine of the first table (a build before a change)
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/dos/engine.h"
#include "tests/support/child_log.h"

using dos_engine::Outcome;
using dos_engine::Session;

namespace {

struct ChildView {
    long freeBytes = -1;
    long parentBytes = -1;
};

long numberAfter(const std::string& line, const std::string& field) {
    size_t at = line.find(" " + field + "=");
    return at == std::string::npos ? -1 : std::stol(line.substr(at + field.size() + 2));
}

// The lines of CHILD.LOG of the children that noted their start (/CLOCK).
std::vector<std::string> clockedLines(const Session& s) {
    std::vector<std::string> lines;
    for (const std::string& line : child_log::dosLines(s.readFile("CHILD.LOG")))
        if (line.find(" ticks=") != std::string::npos) lines.push_back(line);
    return lines;
}

ChildView firstChild(const std::vector<std::string>& lines) {
    ChildView v;
    if (lines.empty()) return v;
    v.freeBytes = numberAfter(lines[0], "free");
    v.parentBytes = numberAfter(lines[0], "parent");
    return v;
}

// The PIT's clocks a second; a BIOS tick is 65,536 of them.
const double pitHz = 1193182.0;

// The emulated ms from the first child's start to the last's, over the runs
// between them; -1 without two starts.
double emulatedMsPerRun(const std::vector<std::string>& lines) {
    if (lines.size() < 2) return -1;
    auto clocks = [](const std::string& l) {
        return double(numberAfter(l, "ticks")) * 65536.0 + double(numberAfter(l, "pit"));
    };
    return 1000.0 * (clocks(lines.back()) - clocks(lines.front())) / pitHz / double(lines.size() - 1);
}

const int runFiles = 20;

// The memory drivers DOSBox is started with; frame: EMSF.COM makes the EMS
// driver one of 3.2, so that TRX moves the region through the page frame.
struct Drivers {
    const char* name;
    bool ems, xms, umb, frame;
};
const Drivers withEms = {"EMS (57h)", true, false, false, false};
const Drivers emsFrame = {"EMS (frame)", true, false, false, true};
const Drivers xmsOnly = {"XMS only", false, true, false, false};
const Drivers xmsUmb = {"XMS + UMB", false, true, true, false};
const Drivers neither = {"neither (file)", false, false, false, false};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void setUp(Session& s, const Drivers& m) {
    s.ems = m.ems;
    s.xms = m.xms;
    s.umb = m.umb;
    if (m.frame) s.before.push_back("EMSF 3");
}

// TRX (or another build of it: exe, from path) on runFiles files, all of
// them marked and run once; each child notes its start and, with fill,
// fills its largest free block as a real child may (else it leaves the
// memory as it found it). cycles: DOSBox's setting, "" for max. The
// emulated ms of one run; view receives what the first child saw.
double oneRunMs(const Drivers& m, bool fill, const std::string& exe, const std::string& cycles,
                ChildView* view = nullptr, const std::string& path = "") {
    Session s;
    setUp(s, m);
    s.cycles = cycles;
    s.timeLimitSeconds = 120;
    // The PIT in mode 2 before TRX starts: one reprogramming, whose lost
    // part of a tick falls before every start that is measured.
    s.before.insert(s.before.begin(), "CHILD /PIT2 /NOFILL");
    if (exe != "TRX.EXE") s.writeFile(exe, slurp(path.empty() ? DOS_BIN_DIR "/" + exe : path));
    for (int i = 0; i < runFiles; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.TXT", i);
        s.writeFile(name, "x");
    }
    s.key('M');
    s.key(dos_engine::keyEnter);
    for (int i = 0; i < runFiles; ++i) s.key(dos_engine::pauseMark);
    s.key(dos_engine::keyEscape);
    Outcome r = s.run(exe, std::string("/F*.TXT /CCHILD.EXE /2/CLOCK") + (fill ? "" : " /2/NOFILL"));
    if (!r.failure.empty() || r.exitCode != 0)
        std::printf("  (run failed: exit %d %s)\n", r.exitCode, r.failure.c_str());
    std::vector<std::string> lines = clockedLines(s);
    if (lines.size() != size_t(runFiles)) std::printf("  (%zu runs of %d)\n", lines.size(), runFiles);
    if (view) *view = firstChild(lines);
    return emulatedMsPerRun(lines);
}

// The child alone, started as TRX is (through RUN.EXE).
ChildView alone(const Drivers& m) {
    Session s;
    setUp(s, m);
    Outcome r = s.run("CHILD.EXE", "/CLOCK alone");
    if (r.exitCode != 0) std::printf("  (direct run failed)\n");
    return firstChild(clockedLines(s));
}

long fileSize(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int repeats = 1;
    std::string other;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--trx" && i + 1 < argc)
            other = argv[++i];
        else
            repeats = std::atoi(argv[i]);
    }
    if (repeats < 1) repeats = 1;
    std::string why = dos_engine::unavailable();
    if (!why.empty()) {
        std::printf("skipped: %s\n", why.c_str());
        return 0;
    }
    std::printf("DOS build in DOSBox (16 MB; EMS with its page frame at E000h, XMS, upper memory)\n\n");

    std::printf("The child's largest free block, and one run in emulated time (swap back, menu, Enter,\n"
                "swap out, EXEC of CHILD.EXE, which does nothing: from the first child's start to the\n"
                "last's over %d runs) at cycles=fixed 3000%s:\n",
                runFiles - 1, other.empty() ? "" : ", and the same with the other TRX");
    std::printf("  %-15s %9s %10s %7s %9s %10s%s\n", "machine", "alone", "under TRX", "lost", "share", "one run",
                other.empty() ? "" : "      other");
    ChildView viaEms;
    double xmsMs = 0, emsMs = 0;
    for (const Drivers* m : {&withEms, &emsFrame, &xmsOnly, &xmsUmb, &neither}) {
        for (int r = 0; r < repeats; ++r) {
            ChildView a = alone(*m), under;
            double ms = oneRunMs(*m, false, "TRX.EXE", "fixed 3000", &under);
            if (m == &withEms) {
                viaEms = under;
                emsMs = ms;
            }
            if (m == &xmsOnly) xmsMs = ms;
            std::printf("  %-15s %9ld %10ld %7ld %8.2f%% %7.2f ms", m->name, a.freeBytes, under.freeBytes,
                        a.freeBytes - under.freeBytes, 100.0 * double(under.freeBytes) / double(a.freeBytes), ms);
            if (!other.empty())
                std::printf(" %7.2f ms", oneRunMs(*m, false, "TRXOTHER.EXE", "fixed 3000", nullptr, other));
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    std::printf("  EMS (57h) / XMS only: %.3f (goal at most 1)\n", xmsMs > 0 ? emsMs / xmsMs : 0.0);
    std::printf("  goals: with a UMB at most 512 bytes lost\n\n");

    std::printf("Resident while a child runs without a UMB (TRX's block, prefix included): %ld bytes (goal 2048)\n",
                viaEms.parentBytes);
    std::printf("Executables: TRX.EXE %ld bytes, CFGTR.EXE %ld bytes\n", fileSize(DOS_BIN_DIR "/TRX.EXE"),
                fileSize(DOS_BIN_DIR "/CFGTR.EXE"));
    std::printf("One run with the check of the swap-back (TRX.EXE) against one without it (TRXNC.EXE),\n"
                "each over %d runs, the child filling its largest free block (goal at fixed 3000: at\n"
                "most 1.15):\n",
                runFiles - 1);
    for (const char* cycles : {"fixed 3000", "fixed 20000", "max"}) {
        for (int r = 0; r < repeats; ++r) {
            for (const Drivers* m : {&withEms, &xmsOnly, &neither}) {
                double with = oneRunMs(*m, true, "TRX.EXE", cycles);
                double without = oneRunMs(*m, true, "TRXNC.EXE", cycles);
                std::printf("  cycles=%-12s %-14s %7.2f ms against %7.2f ms: %.3f\n", cycles, m->name, with, without,
                            without > 0 ? with / without : 0.0);
                std::fflush(stdout);
            }
        }
    }
    return 0;
}
