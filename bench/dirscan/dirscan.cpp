// Times the file-list build over one directory of many host files: every
// entry found by 4Eh/4Fh, 500 of them stored. Two directories are measured:
// one of names that fit 8.3, and one of long names that all need a short
// alias from the same prefix (the aliasing's worst case). Each is scanned
// fresh (the listing is taken) and again once the directory has settled (the
// kept listing is used), and names in it are looked up through hostPath.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "menu/file_scan.h"
#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/runtime.h"
#include "settings/settings.h"

namespace {

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void makeFiles(const std::string& dir, int count, bool longNames) {
    char name[64];
    for (int i = 0; i < count; ++i) {
        if (longNames)
            std::snprintf(name, sizeof name, "/long file name %06d.text", i);
        else
            std::snprintf(name, sizeof name, "/F%06d.DAT", i);
        int fd = open((dir + name).c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        if (fd >= 0) close(fd);
    }
}

// One build of the file list over D:, the way the menu does it at start-up;
// returns the number of entries the search reported. A machine reset also
// forgets the kept listings, so the scans of a settled directory keep the
// machine as it is.
long scanOnce(double& elapsed, bool resetMachine = true) {
    if (resetMachine) {
        host::reset();
        host::unmountAll();
        host::mount('D', std::getenv("BENCH_DIR"));
        host::setCurrentDrive('D');
    }
    std::memset(&settings, 0, sizeof settings);
    std::memset(&fileList, 0, sizeof fileList);
    heapRelease(0);  // the arrays of the previous scan
    reserveFileList();
    auto t0 = std::chrono::steady_clock::now();
    buildFileList();
    elapsed = seconds(std::chrono::steady_clock::now() - t0);
    // Count what the search reports, outside the timed build.
    long found = 0;
    SearchRecord r;
    for (int e = dosFindFirst("D:\\*.*", attrAny, r); e == 0; e = dosFindNext(r)) ++found;
    return found;
}

// Names in the directory looked up as for an open: each resolves its element.
void lookups(const char* title, int count, bool longNames, int n) {
    char name[64];
    auto t0 = std::chrono::steady_clock::now();
    size_t total = 0;
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, longNames ? "D:\\LONGFI~%d.TEX" : "D:\\F%06d.DAT",
                      longNames ? 1 + i % 9 : i * 7 % count);
        total += host::hostPath(name).size();
    }
    double t = seconds(std::chrono::steady_clock::now() - t0);
    std::printf("%s %.2f us per lookup (%d lookups)\n", title, t * 1e6 / n, n);
    (void)total;
}

void measure(const char* title, const std::string& dir, int count, bool longNames) {
    std::filesystem::create_directories(dir);
    setenv("BENCH_DIR", dir.c_str(), 1);
    auto t0 = std::chrono::steady_clock::now();
    makeFiles(dir, count, longNames);
    double made = seconds(std::chrono::steady_clock::now() - t0);
    std::printf("%s: %d files created in %.3f s\n", title, count, made);

    double t;
    long found = scanOnce(t);
    std::printf("  fresh scan:   %.1f ms total, %.2f us per entry (%ld found, %d stored)\n", t * 1e3,
                t * 1e6 / double(found), found, int(fileList.fileCount));
    lookups("  hostPath, fresh directory:  ", count, longNames, 20);
    sleep(3);  // let the directory's time stamps settle, so its listing is kept
    scanOnce(t, false);
    scanOnce(t, false);
    std::printf("  settled scan: %.1f ms total, %.2f us per entry\n", t * 1e3, t * 1e6 / double(found));
    lookups("  hostPath, settled directory:", count, longNames, 10000);
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    char tmpl[] = "/tmp/tarvello-dirscan-XXXXXX";
    if (!mkdtemp(tmpl)) {
        std::perror("mkdtemp");
        return 1;
    }
    std::string root = tmpl;
    measure("8.3 names", root + "/short", count, false);
    std::filesystem::remove_all(root + "/short");
    measure("long names", root + "/long", count, true);
    std::filesystem::remove_all(root);
    return 0;
}
