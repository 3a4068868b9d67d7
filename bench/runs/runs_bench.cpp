// Marked files run back to back: the real trx in a pseudo-terminal runs a
// trivial child (runs_child: one line appended to a log) for each of N
// marked files, against N fork+exec+wait of the same child with the same
// arguments from this program, in turns within the same run.
//
//   runs_bench [N ...] [--rounds R]   (default N = 10 100 300, R = 5)
//
// Each trx round: the menu over N files, M marks them all, Enter runs them;
// the time is taken from the Enter to the menu back on the screen, the
// driver's over its N runs. Goal: trx at most 1.5x the driver's time for
// the same N.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/pty_terminal.h"

extern char** environ;

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

long lines(const std::string& path) {
    std::ifstream f(path);
    long n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
}

std::string name(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "f%05d.txt", i);
    return b;
}

// N marked runs in trx; milliseconds from the Enter that starts them to the
// menu back on the screen as it was before the marks, or -1 when they did
// not all come within a minute.
double trxRuns(const std::string& dir, const std::string& log, int n) {
    fs::remove(log);
    e2e::PtyTerminal t;
    t.start({e2e::buildDir() + "/trx", "/F*.TXT", "/CRUN", "/PN", "/!CSTOP"}, dir, {"RUNS_LOG=" + log});
    std::string first = name(0);
    for (char& c : first) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!t.waitForText(first, 10000)) return -1;  // the menu is up
    t.settle(50);
    const std::string menu = t.text();
    t.send("m");
    t.settle(50);
    struct stat st;
    // The child is given each file's host path: the log's size says how
    // many runs have come.
    off_t line = off_t(dir.size() + 1 + name(0).size() + 1);
    auto t0 = Clock::now();
    t.send("\r");
    double ms = -1;
    bool all = false;
    size_t checked = 0;
    while (msSince(t0) < 60000) {
        t.readSome(1);
        if (!all) {
            if (stat(log.c_str(), &st) != 0 || st.st_size < off_t(n) * line) continue;
            all = true;
        }
        if (t.bytesReceived == checked) continue;
        checked = t.bytesReceived;
        if (t.text() == menu) {
            ms = msSince(t0);
            break;
        }
    }
    if (ms < 0 && std::getenv("RUNS_DEBUG"))
        std::printf("menu before:\n%s\nscreen now:\n%s\n", menu.c_str(), t.text().c_str());
    bool counted = lines(log) == n;
    t.send("\x1b");
    t.waitExit(5000);
    return counted ? ms : -1;
}

// N fork+exec+wait of the same child with the same arguments and environment.
double driverRuns(const std::string& dir, const std::string& log, int n) {
    fs::remove(log);
    std::string program = dir + "/run";
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "RUNS_LOG=", 9) != 0) env.push_back(*e);
    env.push_back("RUNS_LOG=" + log);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    auto t0 = Clock::now();
    for (int i = 0; i < n; ++i) {
        std::string arg = dir + "/" + name(i);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(arg.c_str()), nullptr};
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) == 0) execve(argv[0], argv, envp.data());
            _exit(127);
        }
        int status;
        while (waitpid(pid, &status, 0) < 0) {
        }
    }
    double ms = msSince(t0);
    return lines(log) == n ? ms : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::atoi(argv[i]) > 0)
            counts.push_back(std::min(std::atoi(argv[i]), 30000));
    }
    if (counts.empty()) counts = {10, 100, 300};
    std::printf("Marked runs of a trivial child: trx against fork+exec from a driver (%d rounds, medians)\n", rounds);
    std::printf("%8s %12s %12s %8s %10s\n", "runs", "trx ms", "driver ms", "ratio", "ratio range");
    int failed = 0;
    for (int n : counts) {
        char tmpl[] = "/tmp/tarvello-runs-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            return 1;
        }
        std::string dir = tmpl;
        for (int i = 0; i < n; ++i) std::ofstream(dir + "/" + name(i)) << "x";
        fs::copy_file(e2e::buildDir() + "/runs_child", dir + "/run");
        std::string log = dir + "/log";
        std::vector<double> trx, driver, ratio;
        for (int r = 0; r < rounds; ++r) {
            double d = driverRuns(dir, log, n);
            double t = trxRuns(dir, log, n);
            if (t < 0 || d < 0) {
                ++failed;
                continue;
            }
            trx.push_back(t);
            driver.push_back(d);
            ratio.push_back(t / d);
        }
        if (!ratio.empty()) {
            double lo = *std::min_element(ratio.begin(), ratio.end());
            double hi = *std::max_element(ratio.begin(), ratio.end());
            std::printf("%8d %12.1f %12.1f %8.2f %5.2f-%.2f\n", n, median(trx), median(driver), median(ratio), lo, hi);
        } else {
            std::printf("%8d  no round finished\n", n);
        }
        std::fflush(stdout);
        fs::remove_all(dir);
    }
    return failed ? 1 : 0;
}
