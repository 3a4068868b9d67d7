// How soon a TERM ends trx while it lists a huge directory (reading it, the
// stats, the sorts of its names, the aliases), against the floor: the same
// trx ending on TERM once the listing is done and it waits for a key. The
// goal is half a second at most. Two directories: names that fit 8.3, and
// long names that each need an alias.
//
//   signal_bench [files] [runs] [trx]    (1,000,000 files, 40 runs each;
//                                         the trx built with it)
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* trxBinary = TRX_BINARY;

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// trx in dir with the arguments; standard input is a pipe that stays open
// (so a report waits for its key), standard output /dev/null.
pid_t startTrx(const std::string& dir, const std::vector<std::string>& args, int& keys) {
    int in[2];
    if (pipe(in) != 0) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(in[0]);
        close(in[1]);
        std::vector<char*> argv{const_cast<char*>(trxBinary)};
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(trxBinary, argv.data());
        _exit(127);
    }
    close(in[0]);
    keys = in[1];
    return pid;
}

// TERM at the moment given, then the time to the end in ms.
double termToEnd(const std::string& dir, const std::vector<std::string>& args, double afterMs) {
    int keys;
    pid_t pid = startTrx(dir, args, keys);
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(afterMs));
    auto t0 = Clock::now();
    kill(pid, SIGTERM);
    int status;
    waitpid(pid, &status, 0);
    double t = ms(Clock::now() - t0);
    close(keys);
    return t;
}

void measure(const char* title, const std::string& dir, int files, int runs, bool longNames) {
    std::filesystem::create_directories(dir);
    char name[64];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, longNames ? "/long file name %07d.text" : "/F%07d.TXT", i);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
    // The whole listing: every name is searched, none matches, and the
    // report waits for its key.
    const std::vector<std::string> args{"/CX.EXE", "/FNOSUCH*.*"};
    int keys;
    auto t0 = Clock::now();
    pid_t pid = startTrx(dir, args, keys);
    if (write(keys, "x", 1) != 1) std::perror("write");
    int status;
    waitpid(pid, &status, 0);
    double whole = ms(Clock::now() - t0);
    close(keys);
    std::mt19937 random(22);
    std::uniform_real_distribution<double> moment(0.0, whole);
    std::vector<double> during, floor;
    for (int r = 0; r < runs; ++r) during.push_back(termToEnd(dir, args, moment(random)));
    for (int r = 0; r < runs / 4 + 1; ++r) floor.push_back(termToEnd(dir, args, whole + 500));
    std::sort(during.begin(), during.end());
    std::sort(floor.begin(), floor.end());
    int late = int(std::count_if(during.begin(), during.end(), [](double t) { return t > 500; }));
    std::printf("%s, %d files: the listing takes %.0f ms\n", title, files, whole);
    std::printf("  TERM while listing (%d runs): median %.0f ms, max %.0f ms, %d over 500 ms\n", runs,
                during[during.size() / 2], during.back(), late);
    std::printf("  floor, TERM after it (%d runs): median %.0f ms, max %.0f ms; max/floor %.1f\n", int(floor.size()),
                floor[floor.size() / 2], floor.back(), during.back() / floor[floor.size() / 2]);
    std::filesystem::remove_all(dir);
}

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 1000000;
    int runs = argc > 2 ? std::atoi(argv[2]) : 40;
    if (argc > 3) trxBinary = argv[3];
    char tmpl[] = "/tmp/tarvello-signal-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string root = tmpl;
    measure("8.3 names", root + "/short", files, runs, false);
    measure("long names", root + "/long", files, runs, true);
    std::filesystem::remove_all(root);
    return 0;
}
