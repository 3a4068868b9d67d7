// Drives of the simulated machine: DOS drive letters mapped to host
// directories, the current drive and each drive's current directory, and the
// translation of DOS paths to host paths.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {
struct Drive {
    std::string root;        // host directory
    std::string currentDir;  // DOS form without the leading "\", upper case
};
std::map<char, Drive> drives;
char currentDrive = 'C';

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}
}  // namespace

void resetDrives() {
    drives.clear();
    Drive c;
    c.root = "/";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) {
        std::string d = cwd;
        for (auto& ch : d)
            if (ch == '/') ch = '\\';
        while (!d.empty() && d[0] == '\\') d.erase(0, 1);
        c.currentDir = upper(d);
    }
    drives['C'] = c;
    currentDrive = 'C';
}

void mount(char letter, const std::string& hostDir) {
    letter = char(toupper(letter));
    drives[letter] = Drive{hostDir, ""};
}

void unmountAll() { drives.clear(); }

void setCurrentDrive(char letter) { currentDrive = char(toupper(letter)); }

void setCurrentDir(char letter, const std::string& dosDir) {
    letter = char(toupper(letter));
    auto it = drives.find(letter);
    if (it == drives.end()) return;
    std::string d = dosDir;
    while (!d.empty() && d[0] == '\\') d.erase(0, 1);
    while (!d.empty() && d.back() == '\\') d.pop_back();
    it->second.currentDir = upper(d);
}

// Finds the host entry of dir whose DOS name is name (case-insensitive).
bool findHostEntry(const std::string& dir, const std::string& name, std::string& hostName);

std::string hostPath(const std::string& dosPath) {
    std::string p = dosPath;
    char letter = currentDrive;
    if (p.size() >= 2 && p[1] == ':') {
        letter = char(toupper(p[0]));
        p.erase(0, 2);
    }
    auto it = drives.find(letter);
    if (it == drives.end()) return "";
    std::string dos;
    if (!p.empty() && p[0] == '\\')
        dos = p.substr(1);
    else
        dos = it->second.currentDir.empty() ? p : it->second.currentDir + "\\" + p;
    // Walk the components, resolving "." and ".." and matching names.
    std::string host = it->second.root;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= dos.size()) {
        size_t e = dos.find('\\', start);
        if (e == std::string::npos) e = dos.size();
        std::string comp = dos.substr(start, e - start);
        if (comp == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!comp.empty() && comp != ".") {
            parts.push_back(comp);
        }
        start = e + 1;
    }
    for (auto& comp : parts) {
        std::string name;
        if (!findHostEntry(host, comp, name)) name = comp;  // not there: keep as written
        if (host.empty() || host.back() != '/') host += '/';
        host += name;
    }
    return host;
}

char currentDriveLetter() { return currentDrive; }

bool driveMounted(char letter) { return drives.count(char(toupper(letter))) != 0; }

std::string driveCurrentDir(char letter) {
    auto it = drives.find(char(toupper(letter)));
    return it == drives.end() ? "" : it->second.currentDir;
}

}  // namespace host

uint8_t dosCurrentDrive() { return uint8_t(host::currentDriveLetter() - 'A'); }

int dosCurrentDir(uint8_t drive, char* dir) {
    char letter = drive == 0 ? host::currentDriveLetter() : char('A' + drive - 1);
    if (!host::driveMounted(letter)) return 15;
    std::string d = host::driveCurrentDir(letter);
    if (d.size() > 63) d.resize(63);
    std::memcpy(dir, d.c_str(), d.size() + 1);
    return 0;
}
