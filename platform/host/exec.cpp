// EXEC (4Bh 00h) on the simulated machine: the DOS program name is resolved
// on the drives and the host program is started directly with posix_spawn
// (never through a shell), with the command tail split into arguments, in the
// host directory of the current DOS directory. While it runs it owns the
// memory above the program; afterwards the machine takes what the child asked
// of it (keys left in the buffer, memory kept) from a request file.
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/ems.h"
#include "platform/xms.h"
#include "platform/host/dos_names.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/memory.h"

extern char** environ;

namespace host {

namespace {
// Memory a child needs besides its segment prefix: a .COM program gets 64 KB.
enum : uint16_t { childMinimumParagraphs = 0x1000 };
// How long a child is given to end after a request passed on to it.
long childKillGraceMs = 5000;

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

bool isFile(const std::string& p, struct stat& st) { return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode); }

bool isDir(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string parentOf(const std::string& p) {
    size_t cut = p.find_last_of('/');
    return cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
}

// The host program for a DOS name: the file itself or, for a name ending in
// .EXE or .COM that has no such host file, the host file without it.
int resolveProgram(const std::string& dosName, std::string& program) {
    if (dosName.empty()) return 2;
    std::string p = hostPath(dosName);
    if (p.empty()) return 3;
    struct stat st;
    if (!isFile(p, st)) {
        std::string ext = dosName.size() > 4 ? upper(dosName.substr(dosName.size() - 4)) : "";
        std::string bare = ext == ".EXE" || ext == ".COM" ? hostPath(dosName.substr(0, dosName.size() - 4)) : "";
        if (bare.empty() || !isFile(bare, st)) return isDir(parentOf(p)) ? 2 : 3;
        p = bare;
    }
    if (!(st.st_mode & 0111)) return 11;
    program = p;
    return 0;
}

bool driveMounted(char letter) {
    char dir[64];
    return dosCurrentDir(uint8_t(std::toupper(static_cast<unsigned char>(letter)) - 'A' + 1), dir) == 0;
}

// The host directory of the current DOS directory.
std::string currentHostDir() {
    char dir[64];
    if (dosCurrentDir(0, dir) != 0) return "";
    return hostPath(std::string(1, currentDriveLetter()) + ":\\" + dir);
}

bool isDosName(const std::string& word) {
    return !word.empty() && word.find_first_of("/\\:*?") == std::string::npos && dosName(fcbForm(word)) == word;
}

// A DOS path whose last element is a name that the directory search listed
// in its directory: the host path of the file that name stood for then (the
// file the user chose, also where its alias has since gone to another file;
// when that file is gone, the child fails on its name as on a deleted file).
bool listedHostPath(const std::string& dosPath, std::string& host) {
    ResolvedPath r;
    std::string name;
    if (resolveDirectoryPart(dosPath, r) != 0 || !isDosName(r.lastElement) ||
        !listedHostName(r.hostDirs.back(), r.lastElement, name))
        return false;
    const std::string& dir = r.hostDirs.back();
    host = dir.back() == '/' ? dir + name : dir + "/" + name;
    return true;
}

// A bare word that is the DOS name of an entry in the current directory
// under another host name (an alias such as LONGFI~1.TXT, or the upper-case
// form of a lower-case name): that host name, which the child can open; of
// a name the search listed, the one it stood for then. Every other word as
// it stands.
std::string hostNameOfBareWord(const std::string& word) {
    if (!isDosName(word)) return word;  // not a DOS name as DOS writes it
    std::string dir = currentHostDir(), found;
    if (dir.empty()) return word;
    if (listedHostName(dir, word, found) || findEntry(dir, word, found)) return found;
    return word;
}

// An argument that is a DOS path on a mounted drive (with a drive letter, or
// with a "\" and no "/") reaches the host program as the host path, a bare
// word that names an entry of the current directory as its host name; every
// other argument, and a path that names nothing, as it stands.
std::string hostArgument(const std::string& arg) {
    bool withDrive = arg.size() >= 2 && arg[1] == ':' && std::isalpha(static_cast<unsigned char>(arg[0])) &&
                     driveMounted(arg[0]);
    bool dosPath = arg.find('/') == std::string::npos && arg.find('\\') != std::string::npos;
    if (!withDrive && !dosPath) return hostNameOfBareWord(arg);
    std::string host;
    if (listedHostPath(arg, host)) return host;
    host = hostPath(arg);
    return host.empty() ? arg : host;
}

long msSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// Waits for the child's end. A request to end the program (TERM, HUP) that
// comes meanwhile is passed on to the child, and a child that has not ended
// the grace later (5 s) is killed; the program itself ends once its image is
// back. A child that stops (Ctrl-Z) stops the program too, so that the shell
// gets its prompt back; once continued the child is continued as well. The
// wait wakes when the child ends (through a process descriptor, where the
// kernel has them), when a signal arrives, and at least every 100 ms.
void waitForChild(pid_t pid) {
    int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    int passedOn = 0;
    timespec passedAt{};
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG | WUNTRACED);
        if (r == pid && WIFSTOPPED(status)) {
            if (frontend()) frontend()->childStopped(WSTOPSIG(status));
            kill(pid, SIGCONT);
            continue;
        }
        if (r == pid || (r < 0 && errno != EINTR)) break;
        int sig = frontend() ? frontend()->endRequest() : 0;
        if (sig && !passedOn) {
            // A stopped child must run to act on it.
            kill(pid, sig);
            kill(pid, SIGCONT);
            passedOn = sig;
            clock_gettime(CLOCK_MONOTONIC, &passedAt);
        }
        long waitMs = pidfd >= 0 ? 100 : 20;
        if (passedOn) {
            long left = childKillGraceMs - msSince(passedAt);
            if (left <= 0) {
                kill(pid, SIGKILL);
                while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
                }
                break;
            }
            if (left < waitMs) waitMs = left;
        }
        pollfd p{pidfd, POLLIN, 0};
        poll(pidfd >= 0 ? &p : nullptr, pidfd >= 0 ? 1 : 0, int(waitMs));
    }
    if (pidfd >= 0) close(pidfd);
}

void honourRequests(int fd, uint16_t& keep) {
    std::string text;
    char buf[4096];
    if (lseek(fd, 0, SEEK_SET) != 0) return;
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string what;
        if (!(ls >> what)) continue;
        if (what == "cd") {
            // What CD (and a drive change) in a DOS child leaves behind.
            std::string path;
            if (!(ls >> path)) continue;
            if (path.size() >= 2 && path[1] == ':')
                dosSetCurrentDrive(uint8_t(std::toupper(static_cast<unsigned char>(path[0])) - 'A'));
            dosChangeDir(path.c_str());
            continue;
        }
        unsigned long value = 0;
        if (!(ls >> value)) continue;
        if (what == "key")
            pushKey(uint16_t(value));
        else if (what == "emsfree")
            emsFree(uint16_t(value));
        else if (what == "emswrite")
            zeroEmsPageStart(uint16_t(value));
        else if (what == "xmsfree")
            xmsFree(uint16_t(value));
        else if (what == "xmswrite")
            zeroXmsBlockStart(uint16_t(value));
        else if (what == "keep")
            keep = uint16_t(value > 0xFFFF ? 0xFFFF : value);
    }
}
}  // namespace

void setChildKillGraceMs(long ms) { childKillGraceMs = ms; }

}  // namespace host

using namespace host;

bool execFindsProgram(const char* name) {
    std::string program;
    int e = resolveProgram(name, program);
    return e == 0 || e == 11;  // 11: a file that is no program still exists
}

int dosExec(FarPtr path, FarPtr paramBlock) {
    int injected;
    if (injectedFailure("21:4B", injected)) return injected;
    std::string dosName;
    for (uint16_t i = 0; i < 128; ++i) {
        char c = char(*resolveFar(path.seg, uint16_t(path.off + i), 1));
        if (!c) break;
        dosName += c;
    }
    const unsigned char* block = resolveFar(paramBlock.seg, paramBlock.off, 14);
    FarPtr tailAt{uint16_t(block[2] | (block[3] << 8)), uint16_t(block[4] | (block[5] << 8))};
    const unsigned char* tail = resolveFar(tailAt.seg, tailAt.off, 128);
    std::string tailText(reinterpret_cast<const char*>(tail + 1), tail[0] > 126 ? 126 : tail[0]);

    endStartListings();
    // From here on the memory above the program is the child's: EXEC may
    // load part of a program before it finds that it cannot run it.
    if (!giveMemoryToChild(childMinimumParagraphs)) return 8;
    std::string program;
    if (int e = resolveProgram(dosName, program)) {
        takeMemoryFromChild(0);
        return e;
    }

    std::vector<std::string> args{program};
    std::istringstream words(tailText);
    for (std::string w; words >> w;) args.push_back(hostArgument(w));
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // What the child asks of the machine (keys to leave, memory to keep) goes
    // to a private file named in its environment: an anonymous file that the
    // child inherits, so no directory (that the machine may list) holds it.
    int rfd = memfd_create("tarvello-requests", MFD_CLOEXEC);
    if (rfd < 0) {
        takeMemoryFromChild(0);
        return 8;
    }
    std::string requests = "/proc/self/fd/" + std::to_string(rfd);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TARVELLO_MACHINE_", 17) != 0) env.push_back(*e);
    env.push_back("TARVELLO_MACHINE_REQUESTS=" + requests);
    env.push_back("TARVELLO_MACHINE_PROGRAM=" + dosName);
    env.push_back("TARVELLO_MACHINE_TAIL=" + tailText);
    env.push_back(std::string("TARVELLO_MACHINE_VECTORS=") + (vectorsAreGivenBack() ? "system" : "program"));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    std::string cwd = currentHostDir();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!cwd.empty() && isDir(cwd)) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // Onto itself: the child keeps the descriptor open across its exec.
    posix_spawn_file_actions_adddup2(&actions, rfd, rfd);

    if (frontend()) frontend()->beforeChild();
    std::fflush(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc == 0) waitForChild(pid);
    if (frontend()) frontend()->afterChild();
    uint16_t keep = 0;
    if (rc == 0) honourRequests(rfd, keep);
    close(rfd);
    takeMemoryFromChild(keep);
    if (rc != 0) return rc == ENOENT ? 2 : rc == ENOMEM ? 8 : 11;
    return 0;
}
