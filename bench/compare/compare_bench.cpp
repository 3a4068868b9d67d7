// TRX side by side with the file pickers a user would take instead, each in
// an 80 x 25 pseudo-terminal over the same directories, in one run:
//
//   compare_bench [--runs N] [--no-million] [--keep] [--dir DIR] [--only COUNT] [--peer NAME]
//                 [--short-names | --long-names] [--cpu K]
//
// For each directory size (150, 10,000, 100,000 and 1,000,000 files of 8.3
// names, then 10,000, 100,000 and 1,000,000 of long names, which TRX shows
// under short aliases), once with all processors and once pinned to one
// (taskset -c K, default 0, where helper threads cannot help), it measures the time from start to the first frame:
// the moment the whole first page is on the screen, every file name of the
// grid the program settles on (learnt from a warm-up start, which also
// warms the cache; a prompt before the menu is answered at once). Beside it
// the CPU time of all the program's threads (user and system, as the kernel
// reports it when the program has ended) and the peak resident memory;
// medians of N runs. The floor, started the same way, is compare_floor (a
// small C program): getdents64 into 256 KB buffers, one fstatat per entry
// on as many threads as TRX uses at that size, one qsort of all names (in
// the buffers, not copied), one frame. The peers are mc,
// nnn, vifm, ranger, fzf and dialog (--fselect); a missing one is skipped
// with a line; one that takes longer than 30 s at its warm-up is timed once.
//
// Two cases of TRX: a settled directory (left alone for 250 ms before the
// start) and one changed just before the start (a file made and removed in
// it, as the TRX before removes its swap file), with the directory reads
// of each (getdents64 calls, counted under strace when it is installed);
// the floor too after the same change, for what the file system costs.
//
// Then, at 150 files: the CPU of all threads and the wake-ups of 10 s of
// idle menu, and the bytes and the time from a Down key to the finished
// update. Every figure is printed with its ratio.
//
// The directories are made in a scratch directory of this run's own under
// /tmp, removed at the end unless --keep is given (its path is printed;
// --dir DIR uses such a directory again).
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

const int quietMs = 300;
const int idleSeconds = 10;
const double slowPeerMs = 30000;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// CPU seconds and wake-ups of all the live threads of pid, from the
// scheduler's own account of each.
struct Status {
    double cpuSeconds = 0;
    long wakeups = 0;  // times a thread was given a processor
    long peakKb = 0;   // VmHWM
};

Status status(pid_t pid) {
    Status s;
    std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream ss(proc + "/status");
    for (std::string line; std::getline(ss, line);)
        if (line.rfind("VmHWM:", 0) == 0) s.peakKb = std::atol(line.c_str() + 6);
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(proc + "/task", ec)) {
        std::ifstream sched(task.path() / "schedstat");
        long long ns = 0, waited = 0, slices = 0;
        if (sched >> ns >> waited >> slices) {
            s.cpuSeconds += double(ns) / 1e9;
            s.wakeups += long(slices);
        }
    }
    return s;
}

// The long names of a set: seven digits and this, so that every program
// shows the digits however it cuts a name.
const char longTail[] = " quarterly report of the northern region.txt";

bool digits(const std::string& s, size_t from, size_t to) {
    if (to > s.size() || from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// The file names on the emulated screen: the 8.3 names (F, seven digits,
// .TXT), the digits of a long name shown as such ("0001234 quar..."), and
// the short aliases TRX shows for long names ("000123~1.TXT").
std::set<std::string> namesOn(const e2e::PtyTerminal& t) {
    std::set<std::string> names;
    std::string s = t.text();
    for (size_t at = s.find("F0"); at != std::string::npos; at = s.find("F0", at + 1))
        if (at + 12 <= s.size() && s.compare(at + 8, 4, ".TXT") == 0 && digits(s, at + 1, at + 8))
            names.insert(s.substr(at, 12));
    for (size_t at = s.find(" quar"); at != std::string::npos; at = s.find(" quar", at + 1))
        if (at >= 7 && digits(s, at - 7, at) && (at == 7 || !digits(s, at - 8, at - 7)))
            names.insert(s.substr(at - 7, 7) + " quar");
    for (size_t at = s.find('~'); at != std::string::npos; at = s.find('~', at + 1)) {
        size_t from = at;
        while (from > 0 && at - from < 7 && (digits(s, from - 1, from) || (s[from - 1] >= 'A' && s[from - 1] <= 'Z')))
            --from;
        size_t to = at + 1;
        while (to < s.size() && digits(s, to, to + 1)) ++to;
        if (from < at && to > at + 1 && s.compare(to, 4, ".TXT") == 0) names.insert(s.substr(from, to + 4 - from));
    }
    return names;
}

bool allShown(const e2e::PtyTerminal& t, const std::set<std::string>& page) {
    if (page.empty()) return false;
    std::set<std::string> now = namesOn(t);
    return std::includes(now.begin(), now.end(), page.begin(), page.end());
}

// A prompt before the menu (TRX's line for a list cut at 500 files) is
// answered at once, as a user in a hurry would.
void answerPrompt(e2e::PtyTerminal& t, bool& answered) {
    if (!answered && t.contains("[Press any key to continue]")) {
        t.send(" ");
        answered = true;
    }
}

struct Program {
    std::string name;
    std::vector<std::string> argv;  // "{dir}" is replaced by the directory
    std::string quit;               // keys that end it in order; empty: it is killed
    std::vector<std::string> env;
    bool changed = false;  // the directory is changed just before each start
};

std::string oneCpu = "0";  // the processor of the one-processor runs

std::vector<std::string> command(const Program& p, const std::string& dir, bool one) {
    std::vector<std::string> v;
    if (one) v = {"/usr/bin/taskset", "-c", oneCpu};
    for (std::string a : p.argv) {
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

void finish(e2e::PtyTerminal& t, const Program& p) {
    if (!p.quit.empty()) {
        t.send(p.quit);
        if (t.waitExit(3000) >= 0) return;
    }
    t.signal(SIGKILL);
    t.waitExit(3000);
}

// Before a start: the directory left alone, or changed just now.
void prepare(const Program& p, const std::string& dir) {
    if (!p.changed) {
        usleep(250 * 1000);
        return;
    }
    std::string touched = dir + "/changed-just-now";
    int fd = ::open(touched.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    ::unlink(touched.c_str());
}

// One start of p in dir: the time to the whole first page, the CPU of all
// threads and the peak memory.
struct Start {
    double ms = -1;
    double cpuMs = 0;
    long peakKb = 0;
};

// The warm-up start: the page the program settles on (the names shown once
// its output has been quiet for 300 ms), and its time.
std::set<std::string> settledPage(const Program& p, const std::string& dir, bool one, double limitMs, double& ms) {
    prepare(p, dir);
    e2e::PtyTerminal t;
    auto start = Clock::now();
    t.start(command(p, dir, one), dir, envIn(p, dir));
    size_t seen = 0;
    auto lastChange = Clock::now();
    bool answered = false;
    ms = -1;
    while (msSince(start) < limitMs) {
        t.readSome(5);
        answerPrompt(t, answered);
        if (t.bytesReceived != seen) {
            seen = t.bytesReceived;
            lastChange = Clock::now();
            ms = msSince(start);
        }
        if (msSince(lastChange) >= quietMs && !namesOn(t).empty()) break;
    }
    std::set<std::string> page = namesOn(t);
    if (page.empty() && std::getenv("COMPARE_DEBUG")) std::printf("%s shows:\n%s\n", p.name.c_str(), t.text().c_str());
    finish(t, p);
    return page;
}

Start startOnce(const Program& p, const std::string& dir, bool one, const std::set<std::string>& page, double limitMs) {
    prepare(p, dir);
    e2e::PtyTerminal t;
    auto start = Clock::now();
    t.start(command(p, dir, one), dir, envIn(p, dir));
    Start s;
    bool answered = false;
    size_t checked = 0;
    while (msSince(start) < limitMs) {
        t.readSome(1);
        answerPrompt(t, answered);
        if (t.bytesReceived == checked) continue;
        checked = t.bytesReceived;
        if (allShown(t, page)) {
            s.ms = msSince(start);
            break;
        }
    }
    s.peakKb = status(t.pid()).peakKb;
    finish(t, p);
    s.cpuMs = 1000.0 * (double(t.usage.ru_utime.tv_sec + t.usage.ru_stime.tv_sec) +
                        double(t.usage.ru_utime.tv_usec + t.usage.ru_stime.tv_usec) / 1e6);
    return s;
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The programs in turn, run after run (so that a change of the machine's
// speed meets all of them alike), after one warm-up each: the medians.
std::vector<Start> measureStarts(const std::vector<const Program*>& programs, const std::string& dir, bool one,
                                 int runs, double limitMs) {
    std::vector<std::set<std::string>> pages;
    std::vector<bool> slow;
    for (const Program* p : programs) {
        double ms;
        pages.push_back(settledPage(*p, dir, one, limitMs, ms));
        slow.push_back(ms > slowPeerMs || ms < 0);
    }
    std::vector<std::vector<double>> ms(programs.size()), cpu(programs.size()), kb(programs.size());
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < programs.size(); ++k) {
            if (slow[k] && i > 0) continue;
            Start s = startOnce(*programs[k], dir, one, pages[k], limitMs);
            if (s.ms < 0) continue;
            ms[k].push_back(s.ms);
            cpu[k].push_back(s.cpuMs);
            kb[k].push_back(double(s.peakKb));
        }
    std::vector<Start> result;
    for (size_t k = 0; k < programs.size(); ++k)
        result.push_back(Start{median(ms[k]), median(cpu[k]), long(median(kb[k]))});
    return result;
}

// The getdents64 calls of one start of p, counted under strace; -1 without it.
long directoryReads(const Program& p, const std::string& dir, const std::string& scratch, double limitMs) {
    if (access("/usr/bin/strace", X_OK) != 0) return -1;
    std::string out = scratch + "/strace.out";
    Program traced = p;
    traced.argv.insert(traced.argv.begin(),
                       {"/usr/bin/strace", "-f", "-qq", "-c", "-e", "trace=getdents64", "-o", out});
    double ms;
    settledPage(traced, dir, false, limitMs, ms);
    std::ifstream in(out);
    long calls = -1;
    for (std::string line; std::getline(in, line);)
        if (line.find("getdents64") != std::string::npos) {
            std::vector<std::string> f;
            for (size_t at = 0; (at = line.find_first_not_of(' ', at)) != std::string::npos;) {
                size_t end = line.find(' ', at);
                f.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
                at = end;
            }
            if (f.size() >= 5) calls = std::atol(f[3].c_str());
        }
    fs::remove(out);
    return calls;
}

struct Idle {
    double cpuPercent = 0, wakeupsPerSecond = 0;
};

// Reads until the output has stayed quiet for quiet ms (once names are
// shown, when frame); the time of the last byte from start.
double lastByte(e2e::PtyTerminal& t, int quiet, Clock::time_point start, bool frame = false, int limitMs = 20000) {
    size_t seen = t.bytesReceived;
    auto lastChange = Clock::now();
    double last = 0;
    bool answered = false;
    for (;;) {
        if (msSince(start) > limitMs) break;
        if (msSince(lastChange) >= quiet && (!frame || (last > 0 && !namesOn(t).empty()))) break;
        t.readSome(5);
        if (frame) answerPrompt(t, answered);
        if (t.bytesReceived != seen) {
            seen = t.bytesReceived;
            lastChange = Clock::now();
            last = msSince(start);
        }
    }
    return last;
}

Idle measureIdle(const Program& p, const std::string& dir) {
    e2e::PtyTerminal t;
    auto start = Clock::now();
    t.start(command(p, dir, false), dir, envIn(p, dir));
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
    t.start(command(p, dir, false), dir, envIn(p, dir));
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

// A directory of count files in root, with names of 8.3 form (F0001234.TXT)
// or long ones ("0001234 quarterly report of the northern region.txt");
// made once, and used again while its marker says it is complete.
std::string makeDirectory(const std::string& root, long count, bool longNames) {
    std::string base = root + (longNames ? "/L" : "/D") + std::to_string(count);
    std::string dir = base, marker = base + ".done";
    if (fs::exists(marker)) return dir;
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto t0 = Clock::now();
    char name[128];
    for (long i = 0; i < count; ++i) {
        if (longNames)
            std::snprintf(name, sizeof name, "/%07ld%s", i, longTail);
        else
            std::snprintf(name, sizeof name, "/F%07ld.TXT", i);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) close(fd);
    }
    std::ofstream(dir + "/CONFIG.TR") << (longNames ? "/0*.*" : "/F*.*") << "\r\n/CSHOW.EXE\r\n/!CSTOP\r\n";
    std::ofstream(marker) << count << "\n";
    std::printf("  (made %ld files in %.1f s)\n", count, std::chrono::duration<double>(Clock::now() - t0).count());
    std::fflush(stdout);
    return dir;
}

bool installed(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

std::string ratio(double a, double b) {
    if (b <= 0 || a < 0) return "  -  ";
    char s[32];
    std::snprintf(s, sizeof s, "%5.2f", a / b);
    return s;
}

// The threads TRX scans a directory of n entries with: itself and a helper
// for each other processor it may run on, at most three, from 2,048 entries.
int trxThreads(long n, bool one) {
    if (n < 2048 || one) return 1;
    cpu_set_t cpus;
    int count = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    return count > 4 ? 4 : count;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5;
    bool million = true, keep = false;
    long only = 0;
    int kinds = 3;  // 1: 8.3 names, 2: long names
    std::string onlyPeer, root;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--no-million") == 0)
            million = false;
        else if (std::strcmp(argv[i], "--keep") == 0)
            keep = true;
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            root = argv[++i];
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--peer") == 0 && i + 1 < argc)
            onlyPeer = argv[++i];
        else if (std::strcmp(argv[i], "--short-names") == 0)
            kinds = 1;
        else if (std::strcmp(argv[i], "--long-names") == 0)
            kinds = 2;
        else if (std::strcmp(argv[i], "--cpu") == 0 && i + 1 < argc)
            oneCpu = argv[++i];
    }
    if (runs < 1) runs = 1;
    bool ownRoot = root.empty();
    if (ownRoot) {
        char tmpl[] = "/tmp/tarvello-compare-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            return 1;
        }
        root = tmpl;
    }
    if (!fs::is_directory(root)) {
        std::fprintf(stderr, "compare_bench: %s is no directory\n", root.c_str());
        return 2;
    }

    std::string build = e2e::buildDir();
    std::string home = root + "/home";
    fs::create_directories(home + "/.config");
    fs::create_directories(home + "/.local/share");
    // The peers with a home of their own, so that no user setting takes part.
    std::vector<std::string> peerEnv = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                        "XDG_DATA_HOME=" + home + "/.local/share"};
    Program trx{"TRX", {build + "/trx"}, "\x1b", {}};
    Program trxChanged = trx;
    trxChanged.name = "TRX, changed";
    trxChanged.changed = true;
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
                "after one warm-up; directories in %s\n",
                runs, root.c_str());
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
    // Each size with 8.3 names, then the large ones with long names.
    std::vector<std::pair<long, bool>> sets;
    for (bool longNames : {false, true})
        for (long n : sizes)
            if ((kinds & (longNames ? 2 : 1)) && (!longNames || n >= 10000 || only)) sets.push_back({n, longNames});
    std::map<long, double> trxMs, floorMs;
    std::map<long, std::string> dirs;
    for (auto [n, longNames] : sets) {
        std::string dir = makeDirectory(root, n, longNames);
        if (!longNames) dirs[n] = dir;
        // A small directory starts in milliseconds, where the noise of a
        // shared machine weighs more: more runs.
        int r = n <= 1000 ? std::max(runs, 15) : runs;
        double limitMs = n >= 1000000 ? 120000 : 60000;
        for (bool one : {false, true}) {
            int threads = trxThreads(n, one);
            Program floor{"floor", {build + "/compare_floor", ".", std::to_string(threads)}, "", {}};
            // The floor after the same change: what the file system itself
            // costs a start right after it.
            Program floorChanged = floor;
            floorChanged.name = "floor, changed";
            floorChanged.changed = true;
            std::printf("\nStart to the whole first page, %ld files, %s names, %s (ms; CPU ms of all threads; peak RSS "
                        "MB)\n",
                        n, longNames ? "long" : "8.3",
                        one ? ("one processor (taskset -c " + oneCpu + ")").c_str() : "all processors");
            std::vector<const Program*> programs = {&floor, &trx, &trxChanged, &floorChanged};
            for (const Program& p : present) programs.push_back(&p);
            std::vector<Start> starts = measureStarts(programs, dir, one, r, limitMs);
            Start f = starts[0], t = starts[1], c = starts[2], fc = starts[3];
            if (!one && !longNames) {
                floorMs[n] = f.ms;
                trxMs[n] = t.ms;
            }
            double bestMs = 0, leanKb = 0;
            std::string bestName, leanName;
            for (size_t k = 0; k < programs.size(); ++k) {
                const Start& s = starts[k];
                std::string name = programs[k]->name;
                if (k == 0) name += " (" + std::to_string(threads) + (threads == 1 ? " thread)" : " threads)");
                if (s.ms < 0) {
                    std::printf("  %-18s no whole first page within %.0f s\n", name.c_str(), limitMs / 1000);
                    continue;
                }
                std::printf("  %-18s %9.1f ms  %9.1f ms  %6.1f MB\n", name.c_str(), s.ms, s.cpuMs, s.peakKb / 1024.0);
                if (k < 4) continue;
                if (bestName.empty() || s.ms < bestMs) bestMs = s.ms, bestName = name;
                if (s.peakKb > 0 && (leanKb == 0 || s.peakKb < leanKb)) leanKb = double(s.peakKb), leanName = name;
            }
            std::printf("  TRX / floor, time:            %s  (%.1f / %.1f ms)\n", ratio(t.ms, f.ms).c_str(), t.ms,
                        f.ms);
            std::printf("  TRX / floor, CPU:             %s  (%.1f / %.1f ms)\n", ratio(t.cpuMs, f.cpuMs).c_str(),
                        t.cpuMs, f.cpuMs);
            if (!bestName.empty())
                std::printf("  TRX / best peer (%s), time: %s  (%.1f / %.1f ms)\n", bestName.c_str(),
                            ratio(t.ms, bestMs).c_str(), t.ms, bestMs);
            for (size_t k = 4; k < programs.size(); ++k)
                if (starts[k].ms >= 0)
                    std::printf("  TRX / %s: time %s, peak RSS %s  (%.1f / %.1f ms; %.1f / %.1f MB)\n",
                                programs[k]->name.c_str(), ratio(t.ms, starts[k].ms).c_str(),
                                ratio(double(t.peakKb), double(starts[k].peakKb)).c_str(), t.ms, starts[k].ms,
                                t.peakKb / 1024.0, starts[k].peakKb / 1024.0);
            if (!leanName.empty())
                std::printf("  TRX / leanest peer (%s), peak RSS: %s  (%.1f / %.1f MB)\n", leanName.c_str(),
                            ratio(double(t.peakKb), leanKb).c_str(), t.peakKb / 1024.0, leanKb / 1024.0);
            std::printf("  TRX changed just before / settled, time: %s  (%.1f / %.1f ms); the floor's: %s\n",
                        ratio(c.ms, t.ms).c_str(), c.ms, t.ms, ratio(fc.ms, f.ms).c_str());
            if (!one) {
                long settledReads = directoryReads(trx, dir, root, limitMs);
                long changedReads = directoryReads(trxChanged, dir, root, limitMs);
                if (settledReads >= 0)
                    std::printf("  TRX changed just before / settled, directory reads: %s  (%ld / %ld)\n",
                                ratio(double(changedReads), double(settledReads)).c_str(), changedReads, settledReads);
            }
            std::fflush(stdout);
        }
    }

    if (!only && (kinds & 1)) {
        std::printf("\nScan cost per entry beyond 150 files, all processors: (start(N) - start(150)) / N\n");
        for (long n : sizes) {
            if (n == 150) continue;
            double us = (trxMs[n] - trxMs[150]) * 1000.0 / double(n);
            double fus = (floorMs[n] - floorMs[150]) * 1000.0 / double(n);
            std::printf("  %8ld files: TRX %.3f us, floor %.3f us per entry\n", n, us, fus);
        }

        std::printf("\nIdle, menu shown, %d s, 150 files (%% of one core, all threads; wake-ups per second)\n",
                    idleSeconds);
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
    }

    if (keep)
        std::printf("\nDirectories kept in %s (--dir %s uses them again)\n", root.c_str(), root.c_str());
    else if (ownRoot)
        fs::remove_all(root);
    return 0;
}
