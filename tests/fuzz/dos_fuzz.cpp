// The simulated machine's path resolution and directory search over a tree
// of hostile host names: a newline, Escape, FFh, a leading "-", blanks and
// dots where DOS has none, wildcards and "\" in host names, names differing
// only in case, long names and their aliases, a chain of 40 directories,
// links that loop, a dangling link, a directory without permissions, and
// entries that are no files: FIFOs, a socket, a link to /dev/zero.
//
// C: is the tree, D: its directory SUB. The input is a series of commands:
// an operation byte (taken modulo 5), an argument byte, a length byte and
// that many bytes of DOS path text.
//   0  hostPath of prefix + text
//   1  directory search of prefix + text with an attribute mask
//   2  open prefix + text and read from it
//   3  set the current directory of C: or D: to text, make that drive the
//      current one, and search "*.*" there
//   4  create C:\SCRATCH\text, find it and delete it again
// where the argument picks prefix, one of a fixed set of paths into the
// tree, and the mask.
//
// Properties: a DOS path never leads outside the host directory of its
// drive, neither by its spelling nor through the links of the tree; every
// name a search lists is found again by that name, as the same entry; a
// file created by a DOS name is listed once and deleted by that name.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host/machine.h"

namespace {

class FuzzFrontend : public host::Frontend {
public:
    void idle() override {}
    uint32_t nowMs() override { return 12u * 3600u * 1000u; }
    void delay(uint16_t) override {}
    [[noreturn]] void programEnd(int code) override {
        std::fprintf(stderr, "program end %d\n", code);
        abort();
    }
};

FuzzFrontend frontend;
std::string base;          // the temporary directory: drive/ and outside/
std::string driveRoot[2];  // C: and D:
std::string realRoot[2];
char currentDrive = 'C';

void fail(const char* what, const std::string& a, const std::string& b = "") {
    std::fprintf(stderr, "%s\n  [%s]\n  [%s]\n", what, a.c_str(), b.c_str());
    abort();
}

void makeFile(const std::string& path, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) fail("cannot make", path);
    std::string content(size, 'x');
    if (write(fd, content.data(), size) != ssize_t(size)) abort();
    close(fd);
}

void makeDir(const std::string& path) {
    if (mkdir(path.c_str(), 0755) != 0) fail("cannot make directory", path);
}

void makeLink(const std::string& target, const std::string& path) {
    if (symlink(target.c_str(), path.c_str()) != 0) fail("cannot make link", path);
}

void buildTree() {
    const std::string c = base + "/drive";
    makeDir(c);
    makeDir(base + "/outside");
    makeFile(base + "/outside/SECRET.TXT", 6);
    size_t size = 1;
    // clang-format off
    for (const char* name : {"A.TXT", "readme.txt", "README.TXT", "Readme.Txt", "new\nline.txt", "esc\x1b[7m.txt",
                             "\xff\xfe.dat", "-rf", "--help", "-", " blank", "blank ", "...", "..x", ".hidden",
                             "a.b.c.d", "star*.txt", "what?.txt", "back\\slash", "colon:name", "semi;colon",
                             "plus+comma,.txt", "[brackets]", "\xc3\xa9t\xc3\xa9.txt", "CON", "NUL.TXT", "LPT1",
                             "x.", "NAME.EXTENSION", "ABCDEFGHI.TXT"})
        // clang-format on
        makeFile(c + "/" + name, size++);
    makeFile(c + "/" + std::string(250, 'L') + ".txt", size++);
    for (int i = 1; i <= 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/LONGFILENAME%02d.TXT", i);
        makeFile(c + name, size++);
    }
    makeFile(c + "/RO.TXT", size++);
    chmod((c + "/RO.TXT").c_str(), 0444);

    makeDir(c + "/SUB");
    makeFile(c + "/SUB/B.TXT", size++);
    makeLink(".", c + "/SUB/SELF");
    makeLink("LOOPY", c + "/SUB/LOOPX");
    makeLink("LOOPX", c + "/SUB/LOOPY");
    makeDir(c + "/SUB/long sub directory");
    makeFile(c + "/SUB/long sub directory/C.TXT", size++);
    makeDir(c + "/SUB/x\ny");
    makeFile(c + "/SUB/x\ny/D.TXT", size++);

    std::string deep = c;
    for (int i = 0; i < 40; ++i) {
        deep += "/DEEPDIR";
        makeDir(deep);
    }
    makeFile(deep + "/END.TXT", size++);

    makeLink(".", c + "/UP");
    makeLink("SUB", c + "/TOSUB");
    makeLink("LOOPB", c + "/LOOPA");
    makeLink("LOOPA", c + "/LOOPB");
    makeLink("nowhere", c + "/DANGLE");
    makeDir(c + "/LOCKED");
    makeFile(c + "/LOCKED/F.TXT", size++);
    chmod((c + "/LOCKED").c_str(), 0);
    makeDir(c + "/SCRATCH");

    // Opened as a file, each of these would block or never end.
    if (mkfifo((c + "/FIFO").c_str(), 0644) != 0 || mkfifo((c + "/CONFIG.TR").c_str(), 0644) != 0 ||
        mkfifo((c + "/SUB/pipe name").c_str(), 0644) != 0)
        fail("cannot make a FIFO", c);
    makeLink("/dev/zero", c + "/ZERO");
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::string sock = c + "/SOCK";
    if (sock.size() < sizeof addr.sun_path) {
        std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            fail("cannot make a socket", sock);
        close(fd);
    }

    driveRoot[0] = c;
    driveRoot[1] = c + "/SUB";
    for (int i = 0; i < 2; ++i) {
        char real[PATH_MAX];
        if (!realpath(driveRoot[i].c_str(), real)) abort();
        realRoot[i] = real;
    }
}

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    return names;
}

void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0755);
        for (const std::string& n : entriesOf(path)) removeTree(path + "/" + n);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// The drive a DOS path names: 0 for C:, 1 for D:, -1 for any other.
int driveOf(const std::string& dosPath) {
    char letter = dosPath.size() >= 2 && dosPath[1] == ':' ? upper(dosPath[0]) : currentDrive;
    return letter == 'C' ? 0 : letter == 'D' ? 1 : -1;
}

bool within(const std::string& path, const std::string& root) {
    return path == root || (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The host path of a DOS path lies in its drive's directory: by its
// spelling (no "." or ".." or empty element below the root) and, where it
// exists, once every link of the directories on the way is followed (a link
// to a file, such as ZERO, may point anywhere).
void checkHostPath(const std::string& dosPath, const std::string& host) {
    if (host.empty()) return;
    int drive = driveOf(dosPath);
    if (drive < 0) fail("a host path for a drive not mounted", dosPath, host);
    const std::string& root = driveRoot[drive];
    if (!within(host, root)) fail("a path leaves its drive", dosPath, host);
    std::string rest = host.substr(root.size());
    size_t at = 0;
    while (at < rest.size()) {
        size_t next = rest.find('/', at + 1);
        if (next == std::string::npos) next = rest.size();
        std::string element = rest.substr(at + 1, next - at - 1);
        if (element.empty() || element == "." || element == "..")
            fail("a path with an element that moves", dosPath, host);
        at = next;
    }
    struct stat st;
    std::string dir = host;
    if (host != root && !(stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) dir.erase(dir.rfind('/'));
    char real[PATH_MAX];
    if (realpath(dir.c_str(), real) && !within(real, realRoot[drive]))
        fail("a path leads out of its drive through a link", dosPath, real);
}

std::string hostPathChecked(const std::string& dosPath) {
    std::string host = host::hostPath(dosPath);
    checkHostPath(dosPath, host);
    return host;
}

// The directory part of a search path, as the search takes it: the drive,
// then everything up to the last "\" or "/".
std::string directoryPart(const std::string& path) {
    size_t start = path.size() >= 2 && path[1] == ':' ? 2 : 0;
    size_t last = path.find_last_of("\\/");
    if (last == std::string::npos || last < start) return path.substr(0, start);
    return path.substr(0, last + 1);
}

void search(const std::string& path, uint8_t mask) {
    SearchRecord r;
    std::memset(&r, 0xA5, sizeof r);
    int e = dosFindFirst(path.c_str(), mask, r);
    const std::string dir = directoryPart(path);
    for (int count = 0; e == 0 && count < 300; ++count) {
        if (r.name.len < 1 || r.name.len > 12) fail("a listed name of a bad length", path);
        std::string name(r.name.ch, size_t(r.name.len));
        SearchRecord again;
        std::memset(&again, 0x5A, sizeof again);
        const std::string byName = dir + name;
        int e2 = dosFindFirst(byName.c_str(), mask, again);
        if (e2 != 0) fail("a listed name is not found by its name", path, byName + " error " + std::to_string(e2));
        if (std::string(again.name.ch, size_t(again.name.len)) != name || again.attr != r.attr || again.size != r.size)
            fail("a listed name finds another entry", path, byName);
        std::string host = hostPathChecked(byName);
        struct stat st;
        if (host.empty() || stat(host.c_str(), &st) != 0) fail("a listed name has no host file", byName, host);
        if (name != "." && name != ".." && ((st.st_mode & S_IFMT) == S_IFDIR) != ((r.attr & attrDirectory) != 0))
            fail("a listed name's host file is of another kind", byName, host);
        e = dosFindNext(r);
    }
    if (e != 0 && e != 2 && e != 3 && e != 15 && e != 18)
        fail("a search error DOS does not give", path, std::to_string(e));
}

void openAndRead(const std::string& path) {
    hostPathChecked(path);
    uint16_t handle;
    if (dosOpen(path.c_str(), openRead, handle) != 0) return;
    char buffer[64];
    uint16_t done;
    dosRead(handle, buffer, sizeof buffer, done);
    if (done > sizeof buffer) abort();
    dosClose(handle);
}

void createFindDelete(const std::string& text) {
    // Only names within SCRATCH: the rest of the tree stays as it is.
    if (text.find_first_of("\\/:") != std::string::npos || text.find('\0') != std::string::npos) return;
    const std::string path = "C:\\SCRATCH\\" + text;
    hostPathChecked(path);
    uint16_t handle;
    int e = dosCreate(path.c_str(), 0, handle);
    if (e == 0) {
        dosClose(handle);
        // SCRATCH lies below the root: "." and ".." come first.
        std::vector<std::string> listed;
        SearchRecord r;
        for (int f = dosFindFirst("C:\\SCRATCH\\*.*", attrAny, r); f == 0 && listed.size() < 4; f = dosFindNext(r))
            listed.push_back(std::string(r.name.ch, size_t(r.name.len)));
        if (listed.size() != 3 || listed[0] != "." || listed[1] != "..")
            fail("a created file is not listed once", path, std::to_string(listed.size()));
        const std::string& name = listed[2];
        SearchRecord again;
        if (dosFindFirst(("C:\\SCRATCH\\" + name).c_str(), attrAny, again) != 0)
            fail("a created file is not found by its listed name", path, name);
        int d = dosDelete(path.c_str());
        if (d != 0) fail("a created file is not deleted by its name", path, std::to_string(d));
    }
    if (entriesOf(base).size() != 2 || entriesOf(base + "/outside").size() != 1) fail("a file outside the drive", path);
    for (const std::string& n : entriesOf(driveRoot[0] + "/SCRATCH")) {
        if (e == 0) fail("a deleted file is still there", path, n);
        removeTree(driveRoot[0] + "/SCRATCH/" + n);
    }
}

const char* const prefixes[] = {
    "",
    "C:\\",
    "D:\\",
    "C:\\SUB\\",
    "C:\\DEEPDIR\\DEEPDIR\\DEEPDIR\\DEEPDIR\\DEEPDIR\\DEEPDIR\\DEEPDIR\\DEEPDIR\\",
    "C:\\UP\\UP\\UP\\",
    "C:\\LOCKED\\",
    "C:\\TOSUB\\SELF\\",
    "D:",
    "C:..\\",
    "E:\\",
    "C:\\LONGFI~1.TXT\\",
    "D:\\LONGSU~1\\",
    "D:\\..\\",
    "c:/sub/self/./",
};
const size_t prefixCount = sizeof prefixes / sizeof prefixes[0];
const uint8_t masks[] = {attrAny, 0, attrDirectory, attrHidden, attrVolume, attrHidden | attrSystem | attrDirectory};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char d[] = "/tmp/trx-dos-fuzz-XXXXXX";
    if (!mkdtemp(d)) abort();
    base = d;
    buildTree();
    atexit([] { removeTree(base); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    host::reset();
    host::unmountAll();
    host::mount('C', driveRoot[0]);
    host::mount('D', driveRoot[1]);
    host::setCurrentDrive('C');
    currentDrive = 'C';
    host::setFrontend(&frontend);

    size_t at = 0;
    while (at + 3 <= size) {
        uint8_t op = data[at] % 5, arg = data[at + 1];
        size_t len = data[at + 2];
        at += 3;
        if (len > size - at) len = size - at;
        std::string text(reinterpret_cast<const char*>(data + at), len);
        at += len;
        // DOS paths are zero-terminated.
        size_t zero = text.find('\0');
        if (zero != std::string::npos) text.erase(zero);
        const std::string path = prefixes[arg % prefixCount] + text;
        switch (op) {
        case 0:
            hostPathChecked(path);
            break;
        case 1:
            search(path, masks[arg / prefixCount % sizeof masks]);
            break;
        case 2:
            openAndRead(path);
            break;
        case 3: {
            char letter = arg & 1 ? 'D' : 'C';
            host::setCurrentDir(letter, text);
            host::setCurrentDrive(letter);
            currentDrive = letter;
            char dir[64];
            std::memset(dir, 0x5A, sizeof dir);
            if (dosCurrentDir(0, dir) != 0) fail("no current directory", text);
            if (std::memchr(dir, 0, sizeof dir) == nullptr) fail("a current directory of more than 63", text);
            search("*.*", attrAny);
            break;
        }
        case 4:
            createFindDelete(text);
            break;
        }
    }
    return 0;
}
