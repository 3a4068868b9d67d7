// File services of the simulated machine: handles, create/open/read/write/
// seek/close, attributes, delete, duplicate and free disk space, with DOS's
// rules and error numbers over host files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "platform/dos.h"
#include "platform/host/dos_names.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {
// DOS gives a program 20 handles; 0 to 4 are the standard devices.
enum { firstHandle = 5, handleLimit = 20 };
std::map<uint16_t, int> handles;

// Hidden and system bits have no host equivalent: they are remembered per
// file (device and inode), so that the directory search shows them.
std::map<std::pair<dev_t, ino_t>, uint8_t> remembered;

struct FreeSpace {
    uint16_t sectorsPerCluster, freeClusters, bytesPerSector;
};
std::map<char, FreeSpace> freeSpaceSet;
// The drive of each open handle, so that writes use up a free space a test set.
std::map<uint16_t, char> handleDrive;

char driveOf(const char* name) {
    return (name[0] && name[1] == ':') ? char(toupper(static_cast<unsigned char>(name[0]))) : currentDriveLetter();
}

// A write on a drive whose free space a test set takes whole clusters from
// it; what does not fit is not written, and DOS reports the short count
// without an error, as on a full disk.
uint16_t fitToFreeSpace(uint16_t handle, int fd, uint16_t count, uint64_t& allocated, FreeSpace*& space) {
    space = nullptr;
    auto d = handleDrive.find(handle);
    if (d == handleDrive.end()) return count;
    auto f = freeSpaceSet.find(d->second);
    if (f == freeSpaceSet.end()) return count;
    uint64_t cluster = uint64_t(f->second.sectorsPerCluster) * f->second.bytesPerSector;
    struct stat st;
    off_t pos = lseek(fd, 0, SEEK_CUR);
    if (cluster == 0 || pos < 0 || fstat(fd, &st) != 0) return count;
    space = &f->second;
    allocated = (uint64_t(st.st_size) + cluster - 1) / cluster * cluster;
    uint64_t room = allocated + uint64_t(f->second.freeClusters) * cluster;
    if (uint64_t(pos) + count > room) count = uint16_t(room > uint64_t(pos) ? room - uint64_t(pos) : 0);
    return count;
}

void useFreeSpace(int fd, uint64_t allocated, FreeSpace* space) {
    if (!space) return;
    uint64_t cluster = uint64_t(space->sectorsPerCluster) * space->bytesPerSector;
    struct stat st;
    if (fstat(fd, &st) != 0) return;
    uint64_t now = (uint64_t(st.st_size) + cluster - 1) / cluster * cluster;
    if (now > allocated) {
        uint64_t used = (now - allocated) / cluster;
        space->freeClusters = uint16_t(used >= space->freeClusters ? 0 : space->freeClusters - used);
    }
}

int dosError(int e) {
    switch (e) {
    case ENOENT:
        return 2;
    case ENOTDIR:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    default:
        return 5;
    }
}

int newHandle(int fd, uint16_t& handle) {
    for (uint16_t h = firstHandle; h < handleLimit; ++h) {
        if (!handles.count(h)) {
            handles[h] = fd;
            handle = h;
            return 0;
        }
    }
    close(fd);
    return 4;
}

// Where each handle opened by name was opened: its directory, kept open, and
// its name there (and the path, for the kept listings). A file is known by
// what the name in that directory holds, even after the directory moved.
struct OpenName {
    int dirFd = -1;
    std::string base, path;
};
std::map<uint16_t, OpenName> openNames;

void keepName(uint16_t handle, const std::string& p) {
    size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
    OpenName n;
    n.dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (n.dirFd < 0) return;
    n.base = p.substr(cut + 1);
    n.path = p;
    openNames[handle] = n;
}

void forgetName(uint16_t handle) {
    auto it = openNames.find(handle);
    if (it == openNames.end()) return;
    close(it->second.dirFd);
    openNames.erase(it);
}

int fdOf(uint16_t handle) {
    auto it = handles.find(handle);
    return it == handles.end() ? -1 : it->second;
}

// The directory that holds p must exist, else DOS reports 3.
bool parentExists(const std::string& p) {
    size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The last element of a DOS path, upper case.
std::string lastElement(const char* name) {
    std::string s = name;
    size_t cut = s.find_last_of("\\:");
    if (cut != std::string::npos) s = s.substr(cut + 1);
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

void remember(const struct stat& st, uint8_t attr) {
    uint8_t bits = attr & (attrHidden | attrSystem);
    auto key = std::make_pair(st.st_dev, st.st_ino);
    if (bits)
        remembered[key] = bits;
    else
        remembered.erase(key);
}

bool readOnly(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

// The directory entry of a renamed file on the disk too.
void syncDirectoryOf(const std::string& p) {
    size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
}  // namespace

void resetFiles() {
    holdDirectoryOf("", false);
    for (auto& h : handles) close(h.second);
    handles.clear();
    for (auto& n : openNames) close(n.second.dirFd);
    openNames.clear();
    remembered.clear();
    freeSpaceSet.clear();
    handleDrive.clear();
}

uint8_t attributesOf(const struct stat& st) {
    if (S_ISDIR(st.st_mode)) return attrDirectory;
    uint8_t a = attrArchive;
    if (readOnly(st)) a |= attrReadOnly;
    auto it = remembered.find(std::make_pair(st.st_dev, st.st_ino));
    if (it != remembered.end()) a |= it->second;
    return a;
}

void setFreeSpace(char letter, uint16_t sectorsPerCluster, uint16_t freeClusters, uint16_t bytesPerSector) {
    freeSpaceSet[char(toupper(letter))] = FreeSpace{sectorsPerCluster, freeClusters, bytesPerSector};
}

}  // namespace host

using namespace host;

namespace {
bool isEmsDevice(const char* name) { return lastElement(name) == "EMMXXXX0"; }

// Takes the sharing lock of an open mode on a descriptor: 0 or 32.
int takeSharing(int fd, uint8_t mode) {
    uint8_t sharing = mode & 0x70;
    if (sharing && flock(fd, (sharing == 0x10 ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) return 32;
    return 0;
}
}  // namespace

int dosOpen(const char* name, uint8_t mode, uint16_t& handle) {
    int injected;
    if (injectedFailure("21:3D", injected)) return injected;
    if ((mode & 7) > openReadWrite || (mode & 0x70) > 0x40) return 12;
    // A device name is found in every directory; the EMS driver's exists only
    // while a driver is installed.
    if (isEmsDevice(name)) {
        if (!emsInstalled()) return 2;
        int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (fd < 0) return 4;
        return newHandle(fd, handle);
    }
    std::string p = hostPath(name);
    if (p.empty()) return 3;
    struct stat st;
    if (stat(p.c_str(), &st) != 0) return parentExists(p) ? dosError(errno) : 3;
    // DOS has files and directories only: a FIFO, a socket or a device
    // (/dev/zero behind a link, say) is refused as a directory is.
    if (!S_ISREG(st.st_mode)) return 5;
    // The DOS read-only attribute refuses writing, whoever the host user is.
    if ((mode & 3) != openRead && readOnly(st)) return 5;
    int flags = (mode & 3) == openRead ? O_RDONLY : (mode & 3) == openWrite ? O_WRONLY : O_RDWR;
    // A handle private to the program (80h, not inherited) is for a file of
    // its own: never opened through a link, and only a plain file of one
    // link that this user owns.
    bool privateOpen = (mode & 0x80) != 0;
    // Opened without blocking, and looked at again once open: the name may
    // have been given to a FIFO in between.
    int fd = open(p.c_str(), flags | O_NONBLOCK | O_CLOEXEC | (privateOpen ? O_NOFOLLOW : 0));
    if (fd < 0) return errno == ELOOP ? 5 : dosError(errno);
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        (privateOpen && (opened.st_nlink != 1 || opened.st_uid != geteuid()))) {
        close(fd);
        return 5;
    }
    // The sharing modes as SHARE keeps them, between the programs on this
    // host: deny all holds the file alone, deny write, deny read and deny
    // none share it, and each fails with 32 while the other kind holds it.
    // Compatibility mode takes part in no sharing.
    if (takeSharing(fd, mode) != 0) {
        close(fd);
        return 32;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int result = newHandle(fd, handle);
    if (result == 0) {
        handleDrive[handle] = driveOf(name);
        keepName(handle, p);
    }
    return result;
}

namespace {
// The host path and the mode of a file to be created with the DOS
// attributes. Files that DOS marks hidden or system (the swap file) are the
// program's own: only their owner may read them. 0 or DOS's error.
int creation(const char* name, uint8_t attr, std::string& p, mode_t& perm) {
    if (attr & (attrVolume | attrDirectory)) return 5;
    p = hostPath(name);
    if (p.empty() || !parentExists(p)) return 3;
    perm = (attr & (attrHidden | attrSystem)) ? 0600 : 0666;
    if (attr & attrReadOnly) perm &= mode_t(~0222);
    return 0;
}

// The step both creates begin with: the host path and permissions of the
// name, then an exclusive create (never through a link) that keeps the kept
// listing up to date. fd is -1, errno set, when the create failed.
int createExclusive(const char* name, uint8_t attr, std::string& p, mode_t& perm, int& fd) {
    if (int e = creation(name, attr, p, perm)) return e;
    DirChange change = beginChange(p);
    fd = open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
    if (fd >= 0) endChange(change, true);
    return 0;
}

int handOut(int fd, const char* name, const std::string& p, uint16_t& handle) {
    int result = newHandle(fd, handle);
    if (result == 0) {
        handleDrive[handle] = driveOf(name);
        keepName(handle, p);
    }
    return result;
}
}  // namespace

int dosCreate(const char* name, uint8_t attr, uint16_t& handle) {
    int injected;
    if (injectedFailure("21:3C", injected)) return injected;
    std::string p;
    mode_t perm;
    int fd;
    // A new file is made with O_EXCL; an existing one is truncated, but only a
    // plain file that is not read-only, and never through a link.
    if (int e = createExclusive(name, attr, p, perm, fd)) return e;
    bool privateFile = (attr & (attrHidden | attrSystem)) != 0;
    if (fd < 0 && errno == EEXIST) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0) return dosError(errno);
        if (!S_ISREG(st.st_mode) || readOnly(st)) return 5;
        // Without blocking: a FIFO put under the name meanwhile is refused below.
        fd = open(p.c_str(), O_RDWR | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return dosError(errno);
        struct stat now;
        if (fstat(fd, &now) != 0 || now.st_ino != st.st_ino || !S_ISREG(now.st_mode)) {
            close(fd);
            return 5;
        }
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (privateFile) fchmod(fd, 0600);
        if (attr & attrReadOnly) fchmod(fd, now.st_mode & 07555);
    } else if (fd < 0) {
        return dosError(errno);
    }
    struct stat st;
    if (fstat(fd, &st) == 0) remember(st, attr);
    return handOut(fd, name, p, handle);
}

int dosCreateNew(const char* name, uint8_t attr, uint16_t& handle) {
    int injected;
    if (injectedFailure("21:5B", injected)) return injected;
    std::string p;
    mode_t perm;
    int fd;
    // Whatever holds the name, a link (even a dangling one) included, makes
    // the create fail: the new file is always this program's own.
    if (int e = createExclusive(name, attr, p, perm, fd)) return e;
    if (fd < 0) return errno == EEXIST ? 80 : dosError(errno);
    bool privateFile = (attr & (attrHidden | attrSystem)) != 0;
    // The umask may have taken bits away; a private file gets its mode back.
    // Then what the descriptor holds is checked, not the name: a plain file
    // of one link, owned by this user, private when asked.
    if (privateFile) fchmod(fd, perm);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != geteuid() ||
        (privateFile && (st.st_mode & 07777) != perm)) {
        close(fd);
        return 5;
    }
    remember(st, attr);
    return handOut(fd, name, p, handle);
}

namespace {
// Writes the bytes whole: 0, -1 when the disk is full (or a file size
// limit reached), else DOS's error.
int writeWhole(int fd, const void* head, uint16_t count) {
    const char* b = static_cast<const char*>(head);
    size_t done = 0;
    while (done < count) {
        ssize_t n = write(fd, b + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))) return -1;
        if (n < 0) return 5;
        done += size_t(n);
    }
    return 0;
}

// Gives the unnamed file of fd the name p: refused with EEXIST while the name
// holds anything.
int linkUnnamed(int fd, const std::string& p) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, self, AT_FDCWD, p.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    // Without /proc: the descriptor itself, where this user may.
    return linkat(fd, "", AT_FDCWD, p.c_str(), AT_EMPTY_PATH);
}
}  // namespace

int dosCreateWhole(const char* name, uint8_t attr, const void* head, uint16_t count, uint8_t mode, uint16_t& handle) {
    int injected;
    if (injectedFailure("21:5B", injected)) return injected;
    if ((mode & 7) > openReadWrite || (mode & 0x70) > 0x40) return 12;
    std::string p;
    mode_t perm;
    if (int e = creation(name, attr, p, perm)) return e;
    size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
    // The file is made without a name, so that nothing else can open it
    // before it is whole and held in its sharing; where the file system has
    // no unnamed files (or one cannot be linked: no /proc) it gets a name of
    // this process's own beside it first.
    for (bool unnamed : {true, false}) {
        std::string temp;
        int fd;
        if (unnamed) {
            fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, perm);
            if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) continue;
        } else {
            temp = dir + "/.trx-" + std::to_string(getpid()) + "-" + p.substr(cut + 1);
            unlink(temp.c_str());
            fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, perm);
        }
        if (fd < 0) return dosError(errno);
        auto fail = [&](int e) {
            if (!temp.empty()) unlink(temp.c_str());
            close(fd);
            return e;
        };
        fchmod(fd, perm);
        if (takeSharing(fd, mode) != 0) return fail(32);
        if (int e = writeWhole(fd, head, count)) return fail(e);
        DirChange change = beginChange(p);
        int linked = temp.empty() ? linkUnnamed(fd, p) : link(temp.c_str(), p.c_str());
        if (linked != 0 && errno == EEXIST) return fail(80);
        if (linked != 0 && unnamed && (errno == ENOENT || errno == EPERM)) {
            close(fd);
            continue;
        }
        if (linked != 0) return fail(dosError(errno));
        endChange(change, true);
        if (!temp.empty()) unlink(temp.c_str());
        struct stat st;
        if (fstat(fd, &st) == 0) remember(st, attr);
        return handOut(fd, name, p, handle);
    }
    return 5;
}

int dosClose(uint16_t handle) {
    int injected;
    if (injectedFailure("21:3E", injected)) return injected;
    auto it = handles.find(handle);
    if (it == handles.end()) return 6;
    close(it->second);
    handles.erase(it);
    handleDrive.erase(handle);
    forgetName(handle);
    return 0;
}

namespace host {

namespace {
// The file the handle's name holds now, against the handle's own.
bool nameHolds(uint16_t handle, struct stat& now) {
    auto n = openNames.find(handle);
    int fd = fdOf(handle);
    struct stat own;
    return n != openNames.end() && fd >= 0 && fstat(fd, &own) == 0 &&
           fstatat(n->second.dirFd, n->second.base.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
           now.st_dev == own.st_dev && now.st_ino == own.st_ino;
}
}  // namespace

bool handleHoldsItsName(uint16_t handle) {
    struct stat now;
    return nameHolds(handle, now);
}

void abandonHandle(uint16_t handle) {
    // Nothing on the host writes through a descriptor at its close: it may
    // go, and the handle is free again as DOS's table slot is.
    auto it = handles.find(handle);
    if (it == handles.end()) return;
    close(it->second);
    handles.erase(it);
    handleDrive.erase(handle);
    forgetName(handle);
}

void removeOpenFile(uint16_t handle) {
    struct stat now;
    auto n = openNames.find(handle);
    if (n != openNames.end() && nameHolds(handle, now)) {
        DirChange change = beginChange(n->second.path);
        if (unlinkat(n->second.dirFd, n->second.base.c_str(), 0) == 0) {
            endChange(change, false);
            remember(now, 0);
        }
    }
    dosClose(handle);
}

}  // namespace host

int dosRemoveHeld(uint16_t handle, const char* name, const SearchRecord&) {
    (void)name;
    int fd = fdOf(handle);
    if (fd < 0) return 6;
    // Held alone while it is removed: another program that looks at it or
    // takes it back meanwhile is refused, and so is one that holds it now.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        dosClose(handle);
        return 32;
    }
    removeOpenFile(handle);
    return 0;
}

int dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    int injected;
    if (injectedFailure("21:3F", injected)) return injected;
    workStep();
    int fd = fdOf(handle);
    if (fd < 0) return 6;
    ssize_t n = read(fd, buffer, count);
    if (n < 0) return 5;
    done = uint16_t(n);
    return 0;
}

int dosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    done = 0;
    int injected;
    if (injectedFailure("21:40", injected)) return injected;
    int fd = fdOf(handle);
    if (fd < 0) return 6;
    if (count == 0) {
        off_t pos = lseek(fd, 0, SEEK_CUR);
        if (pos < 0 || ftruncate(fd, pos) != 0) return 5;
        return 0;
    }
    uint64_t allocated = 0;
    FreeSpace* space;
    count = fitToFreeSpace(handle, fd, count, allocated, space);
    if (count == 0) return 0;
    ssize_t n = write(fd, buffer, count);
    // A host disk that is full (or a file size limit) is what DOS reports
    // for a full disk: the short count, without an error.
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) n = 0;
    if (n < 0) return 5;
    done = uint16_t(n);
    useFreeSpace(fd, allocated, space);
    return 0;
}

int dosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
    int injected;
    if (injectedFailure("21:42", injected)) return injected;
    if (origin > seekEnd) return 1;
    int fd = fdOf(handle);
    if (fd < 0) return 6;
    int whence = origin == seekStart ? SEEK_SET : origin == seekCurrent ? SEEK_CUR : SEEK_END;
    off_t pos = lseek(fd, off_t(offset), whence);
    if (pos < 0) return 1;
    position = uint32_t(pos);
    return 0;
}

int dosSetAttributes(const char* name, uint8_t attr) {
    int injected;
    if (injectedFailure("21:43", injected)) return injected;
    if (attr & (attrVolume | attrDirectory)) return 5;
    std::string p = hostPath(name);
    if (p.empty()) return 3;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return parentExists(p) ? 2 : 3;
    if (!S_ISREG(st.st_mode)) return 5;
    mode_t m = st.st_mode & 07777;
    m = (attr & attrReadOnly) ? (m & mode_t(~0222)) : (m | S_IWUSR);
    if (chmod(p.c_str(), m) != 0) return dosError(errno);
    remember(st, attr);
    return 0;
}

int dosDelete(const char* name) {
    int injected;
    if (injectedFailure("21:41", injected)) return injected;
    std::string p = hostPath(name);
    if (p.empty()) return 3;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) return parentExists(p) ? 2 : 3;
    if (S_ISDIR(st.st_mode) || readOnly(st)) return 5;
    DirChange change = beginChange(p);
    if (unlink(p.c_str()) != 0) return dosError(errno);
    endChange(change, false);
    remember(st, 0);
    return 0;
}

int dosReplaceFile(const char* from, const char* to) {
    int injected;
    if (injectedFailure("21:56", injected)) return injected;
    std::string f = hostPath(from), t = hostPath(to);
    if (f.empty() || t.empty()) return 3;
    struct stat fromSt, toSt;
    if (lstat(f.c_str(), &fromSt) != 0) return parentExists(f) ? 2 : 3;
    if (!S_ISREG(fromSt.st_mode)) return 5;
    bool replacing = lstat(t.c_str(), &toSt) == 0;
    // Through a link the file it points to is replaced; the link stays.
    if (replacing && S_ISLNK(toSt.st_mode)) {
        char target[PATH_MAX];
        if (!realpath(t.c_str(), target) || lstat(target, &toSt) != 0) return 5;
        t = target;
    }
    if (replacing && (!S_ISREG(toSt.st_mode) || readOnly(toSt))) return 5;
    if (!replacing && !parentExists(t)) return 3;
    // The new file keeps what the old one was to its owner (a private 0600
    // stays private) and is on the disk before it takes the old one's place.
    int fd = open(f.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return dosError(errno);
    if (replacing) fchmod(fd, toSt.st_mode & 07777);
    bool synced = fsync(fd) == 0;
    close(fd);
    if (!synced) return 5;
    // The kept listing loses the old name and, where none was replaced,
    // gains the new one.
    DirChange gone = beginChange(f), made = beginChange(t);
    if (rename(f.c_str(), t.c_str()) != 0) return errno == EXDEV ? 17 : dosError(errno);
    syncDirectoryOf(t);
    endChange(gone, false);
    if (replacing)
        remember(toSt, 0);
    else
        endChange(made, true);
    return 0;
}

int dosCanReplace(const char* to) {
    std::string t = hostPath(to);
    if (t.empty()) return 3;
    struct stat st;
    if (lstat(t.c_str(), &st) != 0) return parentExists(t) ? 0 : 3;
    // Through a link the file it points to is what is replaced.
    if (S_ISLNK(st.st_mode)) {
        char target[PATH_MAX];
        if (!realpath(t.c_str(), target) || lstat(target, &st) != 0) return 5;
    }
    return !S_ISREG(st.st_mode) || readOnly(st) ? 5 : 0;
}

namespace {
int heldDirectory = -1;
}  // namespace

void holdDirectoryOf(const char* name, bool hold) {
    if (!hold) {
        if (heldDirectory >= 0) close(heldDirectory);
        heldDirectory = -1;
        return;
    }
    if (heldDirectory >= 0) return;
    std::string p = hostPath(name);
    size_t cut = p.find_last_of('/');
    std::string dir = cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
    int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // nothing to hold: what follows reports the directory
    // Another instance holds it only while it puts its file in place and
    // tells how that went: a short wait, in steps an end signal can end.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        workStep();
        usleep(5000);
    }
    heldDirectory = fd;
}

int dosDuplicate(uint16_t handle, uint16_t& duplicate) {
    int injected;
    if (injectedFailure("21:45", injected)) return injected;
    int fd = fdOf(handle);
    if (fd < 0) return 6;
    int d = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (d < 0) return 4;
    int result = newHandle(d, duplicate);
    if (result == 0 && handleDrive.count(handle)) handleDrive[duplicate] = handleDrive[handle];
    return result;
}

bool dosFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters, uint16_t& bytesPerSector) {
    int injected;
    if (injectedFailure("21:36", injected)) return false;
    char letter = drive == 0 ? currentDriveLetter() : char('A' + drive - 1);
    char probe[64];
    if (drive > 26 || dosCurrentDir(uint8_t(letter - 'A' + 1), probe) != 0) return false;
    auto it = freeSpaceSet.find(letter);
    uint64_t spc, clusters, bps;
    if (it != freeSpaceSet.end()) {
        spc = it->second.sectorsPerCluster;
        clusters = it->second.freeClusters;
        bps = it->second.bytesPerSector;
    } else {
        // The drive's current directory, where a file without a directory
        // goes: below the drive's root it may lie on another file system.
        struct statvfs vfs;
        std::string here = hostPath(std::string(1, letter) + ":\\" + probe);
        std::string root = hostPath(std::string(1, letter) + ":\\");
        bool measured = !here.empty() && statvfs(here.c_str(), &vfs) == 0;
        if (!measured && statvfs(root.c_str(), &vfs) != 0) return false;
        bps = 512;
        uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
        spc = unit / 512 ? unit / 512 : 1;
        if (spc > 64) spc = 64;
        uint64_t bytes = uint64_t(vfs.f_bavail) * unit;
        clusters = bytes / (spc * bps);
        if (clusters > 0xFFFF) clusters = 0xFFFF;
        // As DOS reports a large disk: the three factors multiply to a
        // 32-bit signed number. A test's own factors are reported as set
        // (DOSBox reports more than 2 GB on a large mount).
        uint64_t perCluster = spc * bps;
        if (perCluster && perCluster * clusters > 0x7FFFFFFFull) clusters = 0x7FFFFFFFull / perCluster;
    }
    // A file size limit is as much room as any file can take: past it a
    // write is refused as on a full disk.
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && spc * bps != 0) {
        uint64_t fit = uint64_t(limit.rlim_cur) / (spc * bps);
        if (fit < clusters) clusters = fit;
    }
    sectorsPerCluster = uint16_t(spc);
    freeClusters = uint16_t(clusters);
    bytesPerSector = uint16_t(bps);
    return true;
}
