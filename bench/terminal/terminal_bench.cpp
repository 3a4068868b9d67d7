// Measures the terminal front end on the real trx in a pseudo-terminal.
//
//   terminal_bench [seconds]   (default 10: the length of the idle test)
//
// Goals: under 1% of one core while the menu waits, under 200 bytes for
// one Down key, under 5 ms from a key to the finished screen update.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"

using Clock = std::chrono::steady_clock;

namespace {

double cpuSeconds(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = s.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < s.size()) {
        size_t sp = s.find(' ', at);
        if (sp == std::string::npos) sp = s.size();
        fields.push_back(s.substr(at, sp - at));
        at = sp + 1;
    }
    // Fields 14 and 15 of the file (utime, stime), counted after the name.
    if (fields.size() < 13) return 0;
    return (std::atof(fields[11].c_str()) + std::atof(fields[12].c_str())) / double(sysconf(_SC_CLK_TCK));
}

// Reads until nothing has arrived for quietMs; returns the bytes and the
// time from start to the last byte.
size_t drain(e2e::PtyTerminal& t, int quietMs, double& lastByteMs, Clock::time_point start) {
    size_t before = t.bytesReceived;
    size_t seen = before;
    auto lastChange = Clock::now();
    lastByteMs = 0;
    while (Clock::now() - lastChange < std::chrono::milliseconds(quietMs)) {
        t.readSome(1);
        if (t.bytesReceived != seen) {
            seen = t.bytesReceived;
            lastChange = Clock::now();
            lastByteMs = std::chrono::duration<double, std::milli>(lastChange - start).count();
        }
    }
    return seen - before;
}

struct KeyCost {
    size_t bytes = 0;
    double medianMs = 0, worstMs = 0;
    int updates = 0;
};

KeyCost measureKeys(e2e::PtyTerminal& t, const std::string& first, const std::string& second, int rounds) {
    KeyCost k;
    std::vector<double> times;
    size_t total = 0;
    for (int i = 0; i < rounds; ++i) {
        auto start = Clock::now();
        t.send(i % 2 ? second : first);
        double ms;
        size_t n = drain(t, 60, ms, start);
        if (n == 0) continue;
        total += n;
        times.push_back(ms);
    }
    k.updates = int(times.size());
    if (times.empty()) return k;
    std::sort(times.begin(), times.end());
    k.bytes = total / times.size();
    k.medianMs = times[times.size() / 2];
    k.worstMs = times.back();
    return k;
}

}  // namespace

int main(int argc, char** argv) {
    int idleSeconds = argc > 1 ? std::atoi(argv[1]) : 10;
    std::string build = e2e::buildDir();
    // A directory name that is its own DOS name.
    std::string dir = "/tmp/TRXBENCH";
    std::system(("rm -rf " + dir).c_str());
    ::mkdir(dir.c_str(), 0755);
    for (int i = 0; i < 150; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/FILE%03d.TXT", i);
        std::ofstream(dir + name) << "x\r\n";
    }
    std::ofstream(dir + "/CONFIG.TR") << "/F*.TXT\r\n/CSHOW.EXE\r\n/!CSTOP\r\n";

    std::printf("Terminal front end, trx in an 80 x 25 pseudo-terminal (xterm-256color)\n");
    for (const char* colours : {"TERM=xterm-256color", "COLORTERM=truecolor"}) {
        e2e::PtyTerminal t;
        auto start = Clock::now();
        t.start({build + "/trx"}, dir, {colours});
        double pageMs;
        size_t page = drain(t, 300, pageMs, start);
        std::printf("\n[%s]\n", colours);
        std::printf("  first page:            %zu bytes, finished %.1f ms after start\n", page, pageMs);
        KeyCost down = measureKeys(t, "\x1b[B", "\x1b[A", 40);
        if (down.updates)
            std::printf("  one Down/Up key:       %zu bytes, key to finished update %.2f ms median, %.2f ms worst"
                        " (%d updates)\n",
                        down.bytes, down.medianMs, down.worstMs, down.updates);
        else
            std::printf("  one Down/Up key:       no screen change\n");
        if (std::string(colours) == "TERM=xterm-256color") {
            double before = cpuSeconds(t.pid());
            auto idleStart = Clock::now();
            t.settle(idleSeconds * 1000);
            double wall = std::chrono::duration<double>(Clock::now() - idleStart).count();
            double used = cpuSeconds(t.pid()) - before;
            std::printf("  waiting %d s:           %.3f s CPU = %.2f%% of one core\n", idleSeconds, used,
                        100.0 * used / wall);
        }
        // Escape ends the program; the terminal is given back as it ends.
        size_t mark = t.received.size();
        auto escape = Clock::now();
        t.send("\x1b");
        while (t.received.find("\x1b[?1049l", mark) == std::string::npos &&
               Clock::now() - escape < std::chrono::seconds(2))
            t.readSome(1);
        std::printf("  Escape to terminal given back: %.1f ms (a lone Escape waits 10 ms for more)\n",
                    std::chrono::duration<double, std::milli>(Clock::now() - escape).count());
        t.waitExit(2000);
    }

    // The same key path on the front end's own probe, which redraws one row
    // for every key: the cost of a small update on its own.
    {
        e2e::PtyTerminal t;
        t.start({build + "/terminal_probe", "screen"}, dir);
        double ms;
        drain(t, 300, ms, Clock::now());
        KeyCost k = measureKeys(t, "\x1b[B", "\x1b[A", 40);
        std::printf("\n[probe, one row changed per key]\n");
        std::printf("  one key:               %zu bytes, key to finished update %.2f ms median, %.2f ms worst\n",
                    k.bytes, k.medianMs, k.worstMs);
        t.send("\x1b");
        t.waitExit(2000);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
