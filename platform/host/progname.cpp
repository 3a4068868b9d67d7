// The program's own file name: the host file of the running executable (or the
// one a test names) written as a DOS path on the drive that holds it.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host/machine.h"
#include "platform/runtime.h"

namespace host {

namespace {
std::string programFile;

std::string realPath(const std::string& p) {
    char buf[PATH_MAX];
    if (!realpath(p.c_str(), buf)) return "";
    return buf;
}

// The DOS name of the host entry hostName in the DOS directory dosDir
// ("C:\WORK"), found by listing the directory; empty when there is none.
std::string dosNameOf(const std::string& dosDir, const std::string& hostDir, const std::string& hostName) {
    std::string pattern = dosDir + "\\*.*";
    SearchRecord r;
    std::string wanted = realPath(hostDir + "/" + hostName);
    for (int e = dosFindFirst(pattern.c_str(), attrAny, r); e == 0; e = dosFindNext(r)) {
        std::string name(r.name.ch, r.name.len);
        if (name == "." || name == "..") continue;
        if (realPath(hostPath(dosDir + "\\" + name)) == wanted) return name;
    }
    return "";
}
}  // namespace

void setProgramFile(const std::string& hostFile) { programFile = hostFile; }

}  // namespace host

int programFileName(char* dosPath, int max) {
    if (max < 1) return 0;
    dosPath[0] = 0;
    std::string file = host::realPath(host::programFile.empty() ? "/proc/self/exe" : host::programFile);
    if (file.empty()) return 0;
    // The drive whose root is the longest leading part of the file's path.
    char letter = 0;
    std::string root;
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string r = host::hostPath(std::string(1, l) + ":\\");
        if (r.empty()) continue;
        r = host::realPath(r);
        if (r.empty()) continue;
        std::string prefix = r == "/" ? r : r + "/";
        if (file.compare(0, prefix.size(), prefix) == 0 && prefix.size() > root.size()) {
            letter = l;
            root = prefix;
        }
    }
    if (!letter) return 0;
    std::string dos = std::string(1, letter) + ":";
    std::string hostDir = root.size() > 1 ? root.substr(0, root.size() - 1) : "";
    std::string rest = file.substr(root.size());
    size_t start = 0;
    while (start < rest.size()) {
        size_t e = rest.find('/', start);
        if (e == std::string::npos) e = rest.size();
        std::string comp = rest.substr(start, e - start);
        std::string name = host::dosNameOf(dos, hostDir.empty() ? "/" : hostDir, comp);
        if (name.empty()) return 0;
        dos += "\\" + name;
        hostDir += "/" + comp;
        start = e + 1;
    }
    if (int(dos.size()) >= max) return 0;
    std::memcpy(dosPath, dos.c_str(), dos.size() + 1);
    return int(dos.size());
}
