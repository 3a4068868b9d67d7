// Drives of the simulated machine: DOS drive letters mapped to host
// directories, the current drive and each drive's current directory, and the
// translation of DOS paths to host paths that every service uses.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/dos_names.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {

struct Drive {
    std::string root;                     // host directory
    std::vector<std::string> currentDir;  // DOS names from the root, upper case
    bool fromHostCwd = false;             // current directory still to be read from the host
    // The host directory of each level from the root to the current
    // directory, once a walk found them (empty: not known). Paths through
    // the current directory start there instead of looking each level up
    // again, which lists every parent whose entries keep changing.
    mutable std::vector<std::string> currentHostDirs;
};
std::map<char, Drive> drives;
char currentDrive = 'C';

// DOS keeps a current directory of at most 63 characters (47h fills 64 bytes).
const size_t maxDirLength = 63;

char upperLetter(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

std::string joinHost(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

std::string joinDos(const std::vector<std::string>& elements) {
    std::string s;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (i) s += '\\';
        s += elements[i];
    }
    return s;
}

// Splits at "\" and "/" (DOS takes both), keeping empty elements.
std::vector<std::string> splitDos(const std::string& s) {
    std::vector<std::string> v;
    size_t start = 0;
    for (;;) {
        size_t e = s.find_first_of("\\/", start);
        if (e == std::string::npos) {
            v.push_back(s.substr(start));
            return v;
        }
        v.push_back(s.substr(start, e - start));
        start = e + 1;
    }
}

// An element as DOS stores it: upper case, name cut to 8 and extension to 3.
std::string normalElement(const std::string& e) {
    if (e == "." || e == "..") return e;
    return dosName(fcbForm(e));
}

bool isDirectory(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The working directory as the current directory of C: below the host root,
// each element under its DOS name. When that path is longer than DOS can
// hold, or an element has no DOS name, C: is rooted at the working directory.
void readHostCwd(Drive& d) {
    d.fromHostCwd = false;
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return;
    std::string cwd = buffer;
    std::vector<std::string> elements;
    std::string host = d.root;
    std::vector<std::string> hostDirs{host};
    bool ok = true;
    for (const std::string& comp : splitDos(cwd)) {
        if (comp.empty()) continue;
        auto listing = listDirectory(host);
        int i = listing ? listing->findHost(comp) : -1;
        if (i < 0) {
            ok = false;
            break;
        }
        elements.push_back(dosName(listing->fcb(uint32_t(i))));
        host = joinHost(host, comp);
        hostDirs.push_back(host);
    }
    d.currentHostDirs.clear();
    if (ok && joinDos(elements).size() <= maxDirLength) {
        d.currentDir = elements;
        d.currentHostDirs = hostDirs;
    } else {
        d.root = cwd;
        d.currentDir.clear();
    }
}

Drive* findDrive(char letter) {
    auto it = drives.find(upperLetter(letter));
    if (it == drives.end()) return nullptr;
    if (it->second.fromHostCwd) readHostCwd(it->second);
    return &it->second;
}

// Walks elements from the drive's root: "." stays, ".." goes up (the root has
// no parent), every other element must name a directory. Stops at the first
// element that fails and returns 3 with dirs holding the levels reached.
int walk(const Drive& d, const std::vector<std::string>& elements, std::vector<std::string>& dirs, size_t& reached) {
    dirs.assign(1, d.root);
    reached = 0;
    const size_t depth = d.currentDir.size();
    bool throughCurrent = elements.size() >= depth &&
                          std::equal(d.currentDir.begin(), d.currentDir.end(), elements.begin());
    if (throughCurrent && d.currentHostDirs.size() == depth + 1 && isDirectory(d.currentHostDirs.back())) {
        dirs = d.currentHostDirs;
        reached = depth;
    }
    for (; reached < elements.size(); ++reached) {
        if (throughCurrent && reached == depth && d.currentHostDirs.size() != depth + 1) d.currentHostDirs = dirs;
        const std::string& e = elements[reached];
        if (e == ".") continue;
        if (e == "..") {
            if (dirs.size() == 1) return 3;
            dirs.pop_back();
            continue;
        }
        std::string hostName;
        if (e.empty() || !findEntry(dirs.back(), e, hostName)) return 3;
        std::string next = joinHost(dirs.back(), hostName);
        if (!isDirectory(next)) return 3;
        dirs.push_back(next);
    }
    if (throughCurrent && reached == depth && d.currentHostDirs.size() != depth + 1) d.currentHostDirs = dirs;
    return 0;
}

// Drive and the elements of a DOS path from the drive's root, the last element
// (possibly empty) apart. 0, or 15 when the drive is not mounted.
int splitPath(const std::string& dosPath, char& letter, Drive*& d, std::vector<std::string>& elements,
              std::string& last) {
    std::string p = dosPath;
    letter = currentDrive;
    if (p.size() >= 2 && p[1] == ':') {
        letter = upperLetter(p[0]);
        p.erase(0, 2);
    }
    d = (letter >= 'A' && letter <= 'Z') ? findDrive(letter) : nullptr;
    if (!d) return 15;
    std::vector<std::string> parts = splitDos(p);
    last = parts.back();
    parts.pop_back();
    bool absolute = !parts.empty() && parts[0].empty();
    if (absolute) parts.erase(parts.begin());
    elements = absolute ? std::vector<std::string>() : d->currentDir;
    for (auto& e : parts) elements.push_back(normalElement(e));
    return 0;
}

bool special(const std::string& e) {
    return e.empty() || e == "." || e == ".." || e.find_first_of("*?") != std::string::npos;
}

}  // namespace

void resetDrives() {
    forgetListings();
    drives.clear();
    Drive c;
    c.root = "/";
    c.fromHostCwd = true;
    drives['C'] = c;
    currentDrive = 'C';
}

void mount(char letter, const std::string& hostDir) {
    Drive d;
    d.root = hostDir;
    while (d.root.size() > 1 && d.root.back() == '/') d.root.pop_back();
    drives[upperLetter(letter)] = d;
}

void unmountAll() { drives.clear(); }

void setCurrentDrive(char letter) { currentDrive = upperLetter(letter); }

void setCurrentDir(char letter, const std::string& dosDir) {
    Drive* d = findDrive(letter);
    if (!d) return;
    std::vector<std::string> elements;
    for (const std::string& e : splitDos(dosDir)) {
        if (e.empty() || e == ".") continue;
        if (e == "..") {
            if (!elements.empty()) elements.pop_back();
            continue;
        }
        elements.push_back(normalElement(e));
    }
    if (joinDos(elements).size() <= maxDirLength) {
        d->currentDir = elements;
        d->currentHostDirs.clear();
    }
}

int resolveDirectoryPart(const std::string& dosPath, ResolvedPath& out) {
    Drive* d;
    std::vector<std::string> elements;
    int e = splitPath(dosPath, out.drive, d, elements, out.lastElement);
    if (e) return e;
    size_t reached;
    return walk(*d, elements, out.hostDirs, reached);
}

std::string hostPath(const std::string& dosPath) {
    char letter;
    Drive* d;
    std::vector<std::string> elements;
    std::string last;
    if (splitPath(dosPath, letter, d, elements, last)) return "";
    if (!last.empty()) elements.push_back(normalElement(last));
    std::vector<std::string> dirs;
    size_t reached;
    if (walk(*d, elements, dirs, reached) == 0) return dirs.back();
    // The walk stopped at element reached. It may name a file, or one still
    // to be created; below a missing directory the rest stays as DOS would
    // store it, so that the host reports it missing. A path that leaves the
    // drive's root or holds wildcards names nothing.
    std::string host = dirs.back();
    for (size_t i = reached; i < elements.size(); ++i) {
        std::string name = elements[i];
        if (special(name)) return "";
        std::string found;
        if (i == reached && findEntry(host, name, found)) name = found;
        host = joinHost(host, name);
    }
    return host;
}

char currentDriveLetter() { return currentDrive; }

}  // namespace host

uint8_t dosCurrentDrive() { return uint8_t(host::currentDriveLetter() - 'A'); }

int dosCurrentDir(uint8_t drive, char* dir) {
    int injected;
    if (host::injectedFailure("21:47", injected)) return injected;
    char letter = drive == 0 ? host::currentDriveLetter() : char('A' + drive - 1);
    host::Drive* d = drive <= 26 ? host::findDrive(letter) : nullptr;
    if (!d) return 15;
    std::string s = host::joinDos(d->currentDir);
    std::memcpy(dir, s.c_str(), s.size() + 1);
    return 0;
}

void dosSetCurrentDrive(uint8_t drive) {
    char letter = char('A' + drive);
    if (drive < 26 && host::findDrive(letter)) host::currentDrive = letter;
}

int dosChangeDir(const char* path) {
    int injected;
    if (host::injectedFailure("21:3B", injected)) return injected;
    char letter;
    host::Drive* d;
    std::vector<std::string> elements;
    std::string last;
    if (host::splitPath(path, letter, d, elements, last)) return 3;
    if (!last.empty()) elements.push_back(host::normalElement(last));
    std::vector<std::string> dirs;
    size_t reached;
    if (host::walk(*d, elements, dirs, reached)) return 3;
    std::vector<std::string> now;
    for (const std::string& e : elements) {
        if (e == ".") continue;
        if (e == "..") {
            now.pop_back();
            continue;
        }
        now.push_back(e);
    }
    if (host::joinDos(now).size() > host::maxDirLength) return 3;
    d->currentDir = now;
    return 0;
}
