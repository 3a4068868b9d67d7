// TRX side by side with the file pickers a user would take instead, each in
// an 80 x 25 pseudo-terminal over the same directories, in one run:
//
//   compare_bench [--runs N] [--no-million] [--keep] [--only COUNT]
//
// For each directory size (150, 10,000, 100,000 and 1,000,000 files) it
// measures the time from start to the first full frame (the last byte before
// the output stays quiet for 300 ms; median of N runs after one warm-up, so
// the cache is warm), the peak resident memory of the program once it shows
// its frame, the CPU and the wake-ups of 10 s of idle menu, and the bytes and
// the time from a Down key to the finished update. The floor, started the
// same way, is compare_floor (a small C program): readdir and one stat per
// entry, then one frame. The peers are mc, nnn, vifm, ranger, fzf and dialog
// (--fselect); a missing one is skipped with a line. Every figure is printed
// with its ratio to the best peer (and to the floor for the scans). Between
// two starts the directory is left alone for 250 ms, so that each start
// finds it as one that nobody has just changed.
//
// The directories live in /tmp/tarvello-compare and are removed at the end
// unless --keep is given (then the next run uses them again).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const char* const benchRoot = "/tmp/tarvello-compare";
const int quietMs = 300;
const int idleSeconds = 10;

struct Status {
    double cpuSeconds = 0;
    long wakeups = 0;   // times the program was given a processor
    long peakKb = 0;    // VmHWM
};

Status status(pid_t pid) {
    Status s;
    std::ifstream st("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(st)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close != std::string::npos) {
        std::vector<std::string> f;
        size_t at = close + 2;
        while (at < text.size()) {
            size_t sp = text.find(' ', at);
            if (sp == std::string::npos) sp = text.size();
            f.push_back(text.substr(at, sp - at));
            at = sp + 1;
        }
        if (f.size() > 12)
            s.cpuSeconds = (std::atof(f[11].c_str()) + std::atof(f[12].c_str())) / double(sysconf(_SC_CLK_TCK));
    }
    std::ifstream ss("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(ss, line);)
        if (line.rfind("VmHWM:", 0) == 0) s.peakKb = std::atol(line.c_str() + 6);
    // The scheduler's own account, more exact than the clock ticks above:
    // nanoseconds on a processor, and how many times the program ran.
    std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = 0, waited = 0, slices = 0;
    if (sched >> ns >> waited >> slices) {
        s.cpuSeconds = double(ns) / 1e9;
        s.wakeups = long(slices);
    }
    return s;
}

// Whether the emulated screen shows a file name of the directory (every file
// the benchmark makes is called F, seven digits and .TXT).
bool namesShown(const e2e::PtyTerminal& t) {
    std::string s = t.text();
    for (size_t at = s.find("F0"); at != std::string::npos; at = s.find("F0", at + 1))
        if (at + 12 <= s.size() && s.compare(at + 8, 4, ".TXT") == 0 &&
            s.find_first_not_of("0123456789", at + 1) == at + 8)
            return true;
    return false;
}

// Reads until the output has stayed quiet for quiet ms; the time of the last
// byte from start, in ms. With a frame asked for, quiet counts only once the
// screen shows file names: a program may draw its frame first and the
// listing much later. Past 500 files TRX says so in one line and waits for a
// key before its menu: the key is given as soon as the line shows, and the
// frame is the menu's.
double lastByte(e2e::PtyTerminal& t, int quiet, Clock::time_point start, bool frame = false,
                int limitMs = 20000) {
    size_t seen = t.bytesReceived;
    auto lastChange = Clock::now();
    double last = 0;
    bool noticeAnswered = false;
    for (;;) {
        auto now = Clock::now();
        if (now - start > std::chrono::milliseconds(limitMs)) break;
        if (frame && !noticeAnswered && t.text().find("the first 500 are listed") != std::string::npos) {
            t.send(" ");
            noticeAnswered = true;
        }
        if (now - lastChange >= std::chrono::milliseconds(quiet) && (!frame || (last > 0 && namesShown(t))))
            break;
        t.readSome(5);
        if (t.bytesReceived != seen) {
            seen = t.bytesReceived;
            lastChange = Clock::now();
            last = std::chrono::duration<double, std::milli>(lastChange - start).count();
        }
    }
    return last;
}

struct Program {
    std::string name;
    std::vector<std::string> argv;  // "{dir}" is replaced by the directory
    std::string quit;               // keys that end it in order; empty: it is killed
    std::vector<std::string> env;
};

std::vector<std::string> withDir(const std::vector<std::string>& argv, const std::string& dir) {
    std::vector<std::string> v;
    for (std::string a : argv) {
        size_t at = a.find("{dir}");
        if (at != std::string::npos) a.replace(at, 5, dir);
        v.push_back(a);
    }
    return v;
}

// The program's environment: its own settings and PWD, which some take for
// the directory they start in.
std::vector<std::string> envIn(const Program& p, const std::string& dir) {
    std::vector<std::string> e = p.env;
    e.push_back("PWD=" + dir);
    return e;
}

// One start of p in dir: the time to its first full frame and its peak memory.
struct Start {
    double ms = 0;
    long peakKb = 0;
};

void finish(e2e::PtyTerminal& t, const Program& p) {
    if (!p.quit.empty()) {
        t.send(p.quit);
        if (t.waitExit(3000) >= 0) return;
    }
    t.signal(SIGKILL);
    t.waitExit(3000);
}

Start startOnce(const Program& p, const std::string& dir) {
    e2e::PtyTerminal t;
    auto start = Clock::now();
    t.start(withDir(p.argv, dir), dir, envIn(p, dir));
    Start s;
    s.ms = lastByte(t, quietMs, start, true);
    s.peakKb = status(t.pid()).peakKb;
    if (!namesShown(t) && std::getenv("COMPARE_DEBUG")) std::printf("%s shows:\n%s\n", p.name.c_str(), t.text().c_str());
    finish(t, p);
    // TRX's swap file came and went: the directory settles before the next
    // start, as one that nobody has just changed.
    usleep(250 * 1000);
    return s;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The programs in turn, run after run (so that a change of the machine's
// speed meets all of them alike), after one warm-up each: the medians.
std::vector<Start> measureStarts(const std::vector<const Program*>& programs, const std::string& dir, int runs) {
    for (const Program* p : programs) startOnce(*p, dir);  // the cache holds the directory
    std::vector<std::vector<double>> ms(programs.size()), kb(programs.size());
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < programs.size(); ++k) {
            Start s = startOnce(*programs[k], dir);
            ms[k].push_back(s.ms);
            kb[k].push_back(double(s.peakKb));
        }
    std::vector<Start> result;
    for (size_t k = 0; k < programs.size(); ++k) result.push_back(Start{median(ms[k]), long(median(kb[k]))});
    return result;
}

struct Idle {
    double cpuPercent = 0, wakeupsPerSecond = 0;
};

Idle measureIdle(const Program& p, const std::string& dir) {
    e2e::PtyTerminal t;
    auto start = Clock::now();
    t.start(withDir(p.argv, dir), dir, envIn(p, dir));
    lastByte(t, quietMs, start, true);
    Status before = status(t.pid());
    auto idleStart = Clock::now();
    t.settle(idleSeconds * 1000);
    double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
    Status after = status(t.pid());
    finish(t, p);
    return Idle{100.0 * (after.cpuSeconds - before.cpuSeconds) / wall, double(after.wakeups - before.wakeups) / wall};
}

struct Key {
    double bytes = 0, ms = 0;
    bool changed = false;
};

Key measureKey(const Program& p, const std::string& dir) {
    e2e::PtyTerminal t;
    auto start = Clock::now();
    t.start(withDir(p.argv, dir), dir, envIn(p, dir));
    lastByte(t, quietMs, start, true);
    std::vector<double> times;
    size_t total = 0;
    for (int i = 0; i < 40; ++i) {
        size_t before = t.bytesReceived;
        auto sent = Clock::now();
        t.send(i % 2 ? "\x1b[A" : "\x1b[B");
        double ms = lastByte(t, 60, sent);
        if (t.bytesReceived == before) continue;
        total += t.bytesReceived - before;
        times.push_back(ms);
    }
    finish(t, p);
    Key k;
    if (times.empty()) return k;
    k.changed = true;
    k.bytes = double(total) / double(times.size());
    k.ms = median(times);
    return k;
}

// A directory of count files with names of 8.3 form; made once, and used
// again while its marker says it is complete.
std::string makeDirectory(long count) {
    std::string dir = std::string(benchRoot) + "/D" + std::to_string(count);
    std::string marker = std::string(benchRoot) + "/D" + std::to_string(count) + ".done";
    if (fs::exists(marker)) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto t0 = Clock::now();
    char name[64];
    for (long i = 0; i < count; ++i) {
        std::snprintf(name, sizeof name, "/F%07ld.TXT", i);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) close(fd);
    }
    std::ofstream(dir + "/CONFIG.TR") << "/F*.*\r\n/CSHOW.EXE\r\n/!CSTOP\r\n";
    std::ofstream(marker) << count << "\n";
    std::printf("  (made %ld files in %.1f s)\n", count,
                std::chrono::duration<double>(Clock::now() - t0).count());
    std::fflush(stdout);
    return dir;
}

bool installed(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string ratio(double a, double b) {
    if (b <= 0) return "  -  ";
    char s[32];
    std::snprintf(s, sizeof s, "%5.2f", a / b);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool million = true, keep = false;
    long only = 0;
    std::string onlyPeer;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-million") == 0) million = false;
        else if (std::strcmp(argv[i], "--keep") == 0) keep = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc) onlyPeer = argv[++i];
    }
    if (runs < 1) runs = 1;

    std::string build = e2e::buildDir();
    std::string home = std::string(benchRoot) + "/home";
    fs::create_directories(home);
    // The peers with a home of their own, so that no user setting takes part.
    std::vector<std::string> peerEnv = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share"};
    Program floor{"floor", {build + "/compare_floor", "."}, "", {}};
    Program trx{"TRX", {build + "/trx"}, "\x1b", {}};
    Program trxSaver{"TRX", {build + "/trx", "/F*.*", "/CSHOW.EXE", "/S600", "/!CSHOW.EXE"}, "\x1b", {}};
    std::vector<Program> peers = {
        {"mc", {"/usr/bin/mc", "--nosubshell"}, "", peerEnv},
        {"nnn", {"/usr/bin/nnn"}, "", peerEnv},
        {"vifm", {"/usr/bin/vifm", "{dir}", "{dir}"}, "", peerEnv},
        {"ranger", {"/usr/bin/ranger"}, "", peerEnv},
        {"fzf", {"/usr/bin/fzf"}, "", peerEnv},
        {"dialog", {"/usr/bin/dialog", "--fselect", "{dir}/", "20", "76"}, "", peerEnv},
    };
    std::vector<Program> present;
    std::printf("TRX beside the terminal pickers: 80 x 25 pseudo-terminal, xterm-256color, %d runs (median) "
                "after one warm-up\n",
                runs);
    for (const Program& p : peers) {
        if (!onlyPeer.empty() && p.name != onlyPeer) continue;
        if (installed(p.argv[0]))
            present.push_back(p);
        else
            std::printf("  %s: not installed, skipped\n", p.name.c_str());
    }

    std::vector<long> sizes = {150, 10000, 100000};
    if (million) sizes.push_back(1000000);
    if (only) sizes = {only};
    std::map<long, double> trxMs, floorMs;
    std::map<long, long> trxKb;
    std::map<long, std::string> dirs;
    for (long n : sizes) {
        dirs[n] = makeDirectory(n);
        const std::string& dir = dirs[n];
        std::printf("\nStart to first full frame, %ld files (ms; peak RSS in MB)\n", n);
        // A small directory starts in milliseconds, where the noise of a
        // shared machine weighs more: more runs.
        int r = n <= 1000 ? std::max(runs, 15) : runs;
        std::vector<const Program*> programs = {&floor, &trx};
        if (n <= 100000)  // the peers only up to 100,000 files
            for (const Program& p : present) programs.push_back(&p);
        std::vector<Start> starts = measureStarts(programs, dir, r);
        Start f = starts[0], t = starts[1];
        floorMs[n] = f.ms;
        trxMs[n] = t.ms;
        trxKb[n] = t.peakKb;
        double bestMs = 0, leanKb = 0;
        std::string bestName, leanName;
        std::map<std::string, Start> peer;
        for (size_t k = 0; k < programs.size(); ++k) {
            const Start& s = starts[k];
            const std::string& name = programs[k]->name;
            std::printf("  %-8s %9.1f ms  %6.1f MB\n", name.c_str(), s.ms, s.peakKb / 1024.0);
            if (k < 2) continue;
            peer[name] = s;
            if (s.ms > 0 && (bestMs == 0 || s.ms < bestMs)) bestMs = s.ms, bestName = name;
            if (s.peakKb > 0 && (leanKb == 0 || s.peakKb < leanKb)) leanKb = double(s.peakKb), leanName = name;
        }
        std::printf("  TRX / floor, time:           %s  (%.1f / %.1f ms)\n", ratio(t.ms, f.ms).c_str(), t.ms, f.ms);
        if (!bestName.empty())
            std::printf("  TRX / best peer (%s), time: %s  (%.1f / %.1f ms)\n", bestName.c_str(),
                        ratio(t.ms, bestMs).c_str(), t.ms, bestMs);
        if (peer.count("nnn"))
            std::printf("  TRX / nnn, time:             %s  (%.1f / %.1f ms)\n", ratio(t.ms, peer["nnn"].ms).c_str(),
                        t.ms, peer["nnn"].ms);
        if (!leanName.empty())
            std::printf("  TRX / leanest peer (%s), peak RSS: %s  (%.1f / %.1f MB)\n", leanName.c_str(),
                        ratio(double(t.peakKb), leanKb).c_str(), t.peakKb / 1024.0, leanKb / 1024.0);
        std::fflush(stdout);
    }

    if (only) {
        if (!keep) fs::remove_all(benchRoot);
        return 0;
    }
    std::printf("\nScan cost per entry beyond 150 files: (start(N) - start(150)) / N\n");
    std::vector<double> perEntry;
    for (long n : sizes) {
        if (n == 150) continue;
        double us = (trxMs[n] - trxMs[150]) * 1000.0 / double(n);
        double fus = (floorMs[n] - floorMs[150]) * 1000.0 / double(n);
        perEntry.push_back(us);
        std::printf("  %8ld files: TRX %.3f us, floor %.3f us per entry\n", n, us, fus);
    }
    if (!perEntry.empty()) {
        double mean = 0;
        for (double v : perEntry) mean += v;
        mean /= double(perEntry.size());
        double spread = 0;
        for (double v : perEntry) spread = std::max(spread, std::abs(v - mean) / mean);
        std::printf("  largest deviation from the mean: %.1f %%\n", 100.0 * spread);
    }

    std::printf("\nIdle, menu shown, %d s, 150 files (%% of one core; wake-ups per second)\n", idleSeconds);
    const std::string& small = dirs[150];
    Idle off = measureIdle(trx, small);
    Idle on = measureIdle(trxSaver, small);
    std::printf("  %-16s %7.3f %%  %6.2f /s\n", "TRX, saver off", off.cpuPercent, off.wakeupsPerSecond);
    std::printf("  %-16s %7.3f %%  %6.2f /s\n", "TRX, saver on", on.cpuPercent, on.wakeupsPerSecond);
    for (const Program& p : present) {
        Idle i = measureIdle(p, small);
        std::printf("  %-16s %7.3f %%  %6.2f /s\n", p.name.c_str(), i.cpuPercent, i.wakeupsPerSecond);
        std::fflush(stdout);
    }

    std::printf("\nOne Down/Up key, 150 files (bytes sent; key to finished update, median)\n");
    Key tk = measureKey(trx, small);
    std::printf("  %-8s %6.0f B  %6.2f ms\n", "TRX", tk.bytes, tk.ms);
    for (const Program& p : present) {
        Key k = measureKey(p, small);
        if (!k.changed)
            std::printf("  %-8s no screen change\n", p.name.c_str());
        else
            std::printf("  %-8s %6.0f B  %6.2f ms   TRX / %s: bytes %s, time %s\n", p.name.c_str(), k.bytes, k.ms,
                        p.name.c_str(), ratio(tk.bytes, k.bytes).c_str(), ratio(tk.ms, k.ms).c_str());
        std::fflush(stdout);
    }

    if (!keep) fs::remove_all(benchRoot);
    return 0;
}
