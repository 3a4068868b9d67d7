// File services of the simulated machine.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "platform/dos.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {
// DOS handles 5 and up map to host descriptors.
std::map<uint16_t, int> handles;

int dosError(int e) {
    switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return 5;
    default: return 5;
    }
}

uint16_t newHandle(int fd) {
    uint16_t h = 5;
    while (handles.count(h)) ++h;
    handles[h] = fd;
    return h;
}
}  // namespace

void resetFiles() {
    for (auto& h : handles) close(h.second);
    handles.clear();
}

uint8_t hostAttributes(const std::string& hostFile) {
    struct stat st;
    if (stat(hostFile.c_str(), &st) != 0) return 0;
    if (S_ISDIR(st.st_mode)) return attrDirectory;
    uint8_t a = attrArchive;
    if (!(st.st_mode & S_IWUSR)) a |= attrReadOnly;
    return a;
}

}  // namespace host

using namespace host;

int dosOpen(const char* name, uint8_t mode, uint16_t& handle) {
    int injected;
    if (injectedFailure("21:3D", injected)) return injected;
    std::string p = hostPath(name);
    if (p.empty()) return 3;
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return dosError(errno);
    if (S_ISDIR(st.st_mode)) return 5;
    int flags = (mode & 3) == openRead ? O_RDONLY : (mode & 3) == openWrite ? O_WRONLY : O_RDWR;
    int fd = open(p.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return dosError(errno);
    handle = newHandle(fd);
    return 0;
}

int dosClose(uint16_t handle) {
    int injected;
    if (injectedFailure("21:3E", injected)) return injected;
    auto it = handles.find(handle);
    if (it == handles.end()) return 6;
    close(it->second);
    handles.erase(it);
    return 0;
}

int dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    int injected;
    if (injectedFailure("21:3F", injected)) return injected;
    auto it = handles.find(handle);
    if (it == handles.end()) return 6;
    ssize_t n = read(it->second, buffer, count);
    if (n < 0) return 5;
    done = uint16_t(n);
    return 0;
}
