#include "tests/dos/freedos.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/files.h"

extern char** environ;

namespace freedos {

using dos_engine::Outcome;
using dos_engine::Screen;
using dos_engine::Session;

namespace {

using clock = std::chrono::steady_clock;

// C: is one primary FAT16 partition from sector 63 of a disk of 32 cylinders,
// 16 heads and 63 sectors a track (16 MB), as a BIOS of the time made them.
const int cylinders = 32, heads = 16, sectorsPerTrack = 63;
const long diskSectors = long(cylinders) * heads * sectorsPerTrack;
const long partitionStart = sectorsPerTrack;
const std::string partitionOffset = std::to_string(partitionStart * 512);

// QUIT.COM on A:: mov al,0 / out 0F4h,al (the debug-exit port ends QEMU with
// code 1) / int 20h should the port be missing.
const char quitProgram[] = "\xB0\x00\xE6\xF4\xCD\x20";
const char* autoexec = "@ECHO OFF\r\nC:\r\nCD \\\r\nCALL T.BAT\r\nA:\\QUIT\r\n";

using test_support::readWhole;
using test_support::writeWhole;

bool fileThere(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A program on PATH, or in the system directories that a user's PATH may
// leave out (mkfs.fat and fsck.fat live in /usr/sbin).
std::string tool(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t p = 0;
    while (p <= path.size()) {
        size_t e = path.find(':', p);
        if (e == std::string::npos) e = path.size();
        std::string full = path.substr(p, e - p) + "/" + name;
        if (e > p && access(full.c_str(), X_OK) == 0) return full;
        p = e + 1;
    }
    return "";
}

std::string image() {
    const char* e = getenv("TARVELLO_FREEDOS_IMAGE");
    return e && *e ? e : FREEDOS_DEFAULT_IMAGE;
}

// The floppy with HimemX and Jemm386: TARVELLO_FREEDOS_MEM_IMAGE, or
// FDMEM.IMG beside the plain one.
std::string memImage() {
    const char* e = getenv("TARVELLO_FREEDOS_MEM_IMAGE");
    if (e && *e) return e;
    std::string plain = image();
    size_t slash = plain.rfind('/');
    return (slash == std::string::npos ? std::string() : plain.substr(0, slash + 1)) + "FDMEM.IMG";
}

// CONFIG.SYS of the floppy with memory managers for what the session asks
// for; "" for the plain floppy.
std::string memoryConfig(const Session& s) {
    if (!s.ems && !s.xms && !s.umb) return "";
    std::string jemm = s.ems && s.umb ? "DEVICE=A:\\JEMM386.EXE\r\n"
                       : s.ems        ? "DEVICE=A:\\JEMM386.EXE NORAM\r\n"
                       : s.umb        ? "DEVICE=A:\\JEMM386.EXE NOEMS\r\n"
                                      : "";
    return "SWITCHES=/N\r\nDOS=HIGH,UMB\r\nDEVICE=A:\\HIMEMX.EXE\r\n" + jemm +
           "FILES=20\r\nBUFFERS=20\r\nSHELL=A:\\COMMAND.COM /E:512 /MSG /P\r\n";
}

// The environment of the tools: mtools without a user's settings, short
// names only, no check of the disk's geometry.
std::vector<std::string> toolEnvironment() {
    std::vector<std::string> env = {"MTOOLSRC=/dev/null", "MTOOLS_NO_VFAT=1", "MTOOLS_SKIP_CHECK=1"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "MTOOLS", 6) != 0) env.push_back(*e);
    return env;
}

// Starts argv with its output (both streams) to log; returns the process id.
pid_t start(const std::vector<std::string>& args, const std::string& log) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    static std::vector<std::string> env = toolEnvironment();
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs a tool to its end; returns its exit code (-1 when it could not run)
// and its output in output.
int runTool(const std::vector<std::string>& args, std::string* output = nullptr) {
    char tmpl[] = "/tmp/trx-freedos-tool-XXXXXX";
    int fd = mkstemp(tmpl);
    if (fd < 0) return -1;
    close(fd);
    pid_t pid = start(args, tmpl);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) status = -1;
    if (output) *output = readWhole(tmpl);
    unlink(tmpl);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string onDisk(const std::string& disk) { return disk + "@@" + partitionOffset; }

// -icount for the session's cycles: "fixed N" (N instructions an emulated
// millisecond, as DOSBox counts them) is 2^shift ns an instruction, so that
// the program's own work takes the same emulated time however busy the host
// is; otherwise QEMU's rate follows the host's clock. (sleep=off, which
// skips the time the guest halts, runs the BIOS's INT 15h 86h waits short of
// the timer's ticks: a held button turns too few pages. align=on, which
// keeps the guest from running ahead of the host's clock, made runs many
// times slower on a loaded processor.)
std::string icount(const std::string& cycles) {
    const std::string fixed = "fixed ";
    if (cycles.compare(0, fixed.size(), fixed) != 0) return "shift=auto";
    long perMs = std::atol(cycles.c_str() + fixed.size());
    int shift = 0;
    while (shift < 10 && perMs > 0 && (1000000L >> (shift + 1)) >= perMs) ++shift;
    return "shift=" + std::to_string(shift);
}

// A new disk: the partition table, then FAT16 in the partition, its root
// directory with room for 1024 entries (512 is the usual): a scenario's 500
// files and the harness's own fit in C:\ as they do on DOSBox's mounts.
std::string makeDisk(const std::string& disk) {
    std::string mbr(512, '\0');
    const int lastCylinder = cylinders - 1;
    unsigned char entry[16] = {0x80,
                               1,
                               1,
                               0,
                               0x06,
                               heads - 1,
                               (unsigned char)(sectorsPerTrack | ((lastCylinder >> 8) << 6)),
                               (unsigned char)(lastCylinder & 0xFF)};
    uint32_t first = uint32_t(partitionStart), count = uint32_t(diskSectors - partitionStart);
    for (int i = 0; i < 4; ++i) {
        entry[8 + i] = (unsigned char)(first >> (8 * i));
        entry[12 + i] = (unsigned char)(count >> (8 * i));
    }
    mbr.replace(446, 16, reinterpret_cast<char*>(entry), 16);
    mbr[510] = '\x55';
    mbr[511] = '\xAA';
    {
        std::ofstream out(disk, std::ios::binary | std::ios::trunc);
        out << mbr;
    }
    if (truncate(disk.c_str(), diskSectors * 512) != 0) return "the disk image could not be made";
    std::string out;
    int rc = runTool({tool("mkfs.fat"), "-F", "16", "-n", "C_DRIVE", "-r", "1024", "--offset",
                      std::to_string(partitionStart), "-h", std::to_string(partitionStart), "-g",
                      std::to_string(heads) + "/" + std::to_string(sectorsPerTrack), disk, std::to_string(count / 2)},
                     &out);
    return rc == 0 ? "" : "mkfs.fat failed: " + out;
}

// Copies host paths (files or directories) into the root of C:.
std::string copyIn(const std::string& disk, const std::vector<std::string>& paths) {
    if (paths.empty()) return "";
    std::vector<std::string> args = {tool("mcopy"), "-s", "-o", "-i", onDisk(disk)};
    args.insert(args.end(), paths.begin(), paths.end());
    args.push_back("::/");
    std::string out;
    return runTool(args, &out) == 0 ? "" : "mcopy to C: failed: " + out;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator(dir, e)) names.push_back(entry.path().filename());
    // In the order of their names, as DOSBox lists a mounted folder.
    std::sort(names.begin(), names.end());
    return names;
}

// The directory becomes what C: holds.
std::string copyOut(const std::string& disk, const std::string& dir) {
    std::error_code e;
    for (const std::string& n : entries(dir)) std::filesystem::remove_all(dir + "/" + n, e);
    std::string listing;
    runTool({tool("mdir"), "-b", "-i", onDisk(disk), "::/"}, &listing);
    if (listing.find("::/") == std::string::npos) return "";  // an empty disk
    std::string out;
    return runTool({tool("mcopy"), "-s", "-n", "-i", onDisk(disk), "::/*", dir + "/"}, &out) == 0
               ? ""
               : "mcopy from C: failed: " + out;
}

// fsck.fat -n on the partition: "" when it is consistent, else its words.
std::string checkDisk(const std::string& disk) {
    std::string part = disk + ".part";
    {
        std::ifstream in(disk, std::ios::binary);
        in.seekg(partitionStart * 512);
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    std::string out;
    int rc = runTool({tool("fsck.fat"), "-n", part}, &out);
    unlink(part.c_str());
    if (rc == 0) return "";
    return out.empty() ? "fsck.fat could not run" : out;
}

// The QEMU machine protocol over the socket: one JSON object a line.
class Monitor {
public:
    ~Monitor() {
        if (fd_ >= 0) close(fd_);
    }
    bool connect(const std::string& path, pid_t qemu) {
        auto until = clock::now() + std::chrono::seconds(10);
        while (clock::now() < until) {
            int status;
            if (waitpid(qemu, &status, WNOHANG) == qemu) {
                exited_ = status;
                return false;
            }
            fd_ = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
                return !reply().empty() && !command("{\"execute\":\"qmp_capabilities\"}").empty();
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Sends one command; returns its answer ("" when QEMU has gone).
    std::string command(const std::string& json) {
        std::string line = json + "\n";
        if (fd_ < 0 || send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return "";
        return reply();
    }
    std::string human(const std::string& commandLine) {
        return command("{\"execute\":\"human-monitor-command\",\"arguments\":{\"command-line\":\"" + commandLine +
                       "\"}}");
    }
    int exited_ = -1;  // the wait status when QEMU ended while connecting

private:
    // The next line that is an answer (events are passed over).
    std::string reply() {
        for (;;) {
            size_t nl;
            while ((nl = buffer_.find('\n')) == std::string::npos) {
                char chunk[4096];
                ssize_t n = recv(fd_, chunk, sizeof chunk, 0);
                if (n <= 0) return "";
                buffer_.append(chunk, size_t(n));
            }
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (line.find("\"event\"") == std::string::npos) return line;
        }
    }
    int fd_ = -1;
    std::string buffer_;
};

Screen screenNow(Monitor& m, const std::string& file) {
    Screen s;
    unlink(file.c_str());
    m.command("{\"execute\":\"pmemsave\",\"arguments\":{\"val\":753664,\"size\":4000,\"filename\":\"" + file + "\"}}");
    s.cells = readWhole(file);
    return s;
}

// The guest's clock: the BIOS's tick count at 0040:006Ch (18.2 a second,
// 1800B0h a day), counted from the first reading the BIOS has set. The
// count is set again from the real-time clock at times (the BIOS, the
// kernel's clock driver): a step back other than midnight's, or one ahead
// by more than an hour, counts nothing.
class GuestClock {
public:
    // Reads the count; returns the ticks counted so far.
    long read(Monitor& m, const std::string& file) {
        unlink(file.c_str());
        m.command("{\"execute\":\"pmemsave\",\"arguments\":{\"val\":1132,\"size\":4,\"filename\":\"" + file + "\"}}");
        std::string b = readWhole(file);
        if (b.size() != 4) return ticks_;
        long now = long(uint8_t(b[0])) | long(uint8_t(b[1])) << 8 | long(uint8_t(b[2])) << 16 |
                   long(uint8_t(b[3])) << 24;
        if (now == 0 && last_ < 0) return ticks_;
        const long day = 0x1800B0, hour = day / 24;
        if (last_ >= 0) {
            long step = now >= last_ ? now - last_ : last_ > day - hour && now < hour ? now + day - last_ : 0;
            if (step < hour) ticks_ += step;
        }
        last_ = now;
        return ticks_;
    }

private:
    long last_ = -1, ticks_ = 0;
};

// The boot stopped in the kernel's disk scan: its last line is InitDisk's.
bool hungAtInitDisk(const Screen& s) {
    if (!s.valid()) return false;
    for (int r = 25; r >= 1; --r) {
        std::string row = s.row(r);
        if (row.find_first_not_of(' ') == std::string::npos) continue;
        return row.find("- InitDisk") != std::string::npos;
    }
    return false;
}

bool shows(const Screen& s, const std::string& text) {
    if (!s.valid()) return false;
    for (int r = 1; r <= 25; ++r)
        if (s.row(r).find(text) != std::string::npos) return true;
    return false;
}

}  // namespace

bool hasMemoryManagers() { return access(memImage().c_str(), R_OK) == 0; }

std::string unavailable() {
    std::string img = image();
    if (access(img.c_str(), R_OK) != 0) return "no FreeDOS image at " + img + " (set TARVELLO_FREEDOS_IMAGE)";
    if (tool("qemu-system-i386").empty()) return "qemu-system-i386 is not installed (Debian package qemu-system-x86)";
    for (const char* t : {"mkfs.fat", "fsck.fat"})
        if (tool(t).empty()) return std::string(t) + " is not installed (Debian package dosfstools)";
    if (tool("mcopy").empty()) return "mcopy is not installed (Debian package mtools)";
    return "";
}

std::string makeFloppy(const std::string& path, const std::vector<std::string>& hostFiles) {
    unlink(path.c_str());
    std::string out;
    if (runTool({tool("mkfs.fat"), "-C", path, "1440"}, &out) != 0) return "mkfs.fat failed: " + out;
    if (hostFiles.empty()) return "";
    std::vector<std::string> args = {tool("mcopy"), "-o", "-i", path};
    args.insert(args.end(), hostFiles.begin(), hostFiles.end());
    args.push_back("::/");
    return runTool(args, &out) == 0 ? "" : "mcopy to the floppy failed: " + out;
}

std::string floppyNames(const std::string& path) {
    std::string listing, names;
    runTool({tool("mdir"), "-b", "-a", "-i", path, "::/"}, &listing);
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        size_t slash = line.rfind('/');
        if (slash == std::string::npos || slash + 1 >= line.size()) continue;
        std::string name = line.substr(slash + 1);
        while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) name.pop_back();
        for (char& c : name) c = char(std::toupper(uint8_t(c)));
        names += (names.empty() ? "" : " ") + name;
    }
    return names;
}

std::string checkFloppy(const std::string& path) {
    std::string out;
    if (runTool({tool("fsck.fat"), "-n", path}, &out) == 0) return "";
    return out.empty() ? "fsck.fat could not run" : out;
}

void run(Session& s, Outcome& result) {
    const std::string base = s.dir();
    const std::string disk = base + ".c.img", floppy = base + ".a.img", qmp = base + ".qmp", debug = base + ".dbg",
                      shot = base + ".shot", log = base + ".log";
    auto fail = [&](const std::string& why) { result.failure += why + "; "; };

    // C: at the first run of the session, from everything in its directory;
    // later runs copy in what was written since.
    std::vector<std::string> in;
    if (!fileThere(disk)) {
        std::string why = makeDisk(disk);
        if (!why.empty()) return fail(why);
        for (const std::string& n : entries(base)) in.push_back(base + "/" + n);
    } else {
        for (const std::string& n : s.written_) in.push_back(base + "/" + n);
        // What an earlier run left for the harness is not this run's.
        for (const char* n : {"RC.TXT", "FINAL.BIN", "DRY"})
            runTool({tool("mdel"), "-i", onDisk(disk), std::string("::/") + n});
        for (int i = 0; i < 100; ++i) {
            char n[16];
            std::snprintf(n, sizeof n, "::/SCR%02d.BIN", i);
            if (runTool({tool("mdel"), "-i", onDisk(disk), n}) != 0) break;
        }
    }
    s.written_.clear();
    std::string why = copyIn(disk, in);
    if (!why.empty()) return fail(why);

    // A: the floppy, its AUTOEXEC.BAT calling the test's batch; with EMS,
    // XMS or upper memory the one with memory managers, its CONFIG.SYS
    // loading what the session asks for.
    std::string config = hasMemoryManagers() ? memoryConfig(s) : "";
    writeWhole(floppy, readWhole(config.empty() ? image() : memImage()));
    writeWhole(base + ".AUTOEXEC.BAT", autoexec);
    writeWhole(base + ".QUIT.COM", std::string(quitProgram, sizeof quitProgram - 1));
    std::string out;
    if (runTool({tool("mcopy"), "-o", "-i", floppy, base + ".AUTOEXEC.BAT", "::/AUTOEXEC.BAT"}, &out) != 0 ||
        runTool({tool("mcopy"), "-o", "-i", floppy, base + ".QUIT.COM", "::/QUIT.COM"}, &out) != 0)
        return fail("the floppy could not be prepared: " + out);
    if (!config.empty()) {
        writeWhole(base + ".CONFIG.SYS", config);
        if (runTool({tool("mcopy"), "-o", "-i", floppy, base + ".CONFIG.SYS", "::/CONFIG.SYS"}, &out) != 0)
            return fail("the floppy could not be prepared: " + out);
        unlink((base + ".CONFIG.SYS").c_str());
    }
    unlink((base + ".AUTOEXEC.BAT").c_str());
    unlink((base + ".QUIT.COM").c_str());

    // The machine. -no-reboot: a reset, asked for or not, ends it. -icount:
    // virtual time counted by instructions, not the host's clock (without
    // it the BIOS's disk waits at FreeDOS's InitDisk hung about one boot in
    // five on a loaded machine). -rtc clock=vm: the BIOS's waits (INT 15h
    // 86h) count the real-time clock's periodic interrupt, on the same
    // virtual time as the timer tick.
    std::vector<std::string> args = {tool("qemu-system-i386"),
                                     "-machine",
                                     "pc",
                                     "-cpu",
                                     "486",
                                     "-m",
                                     "16",
                                     "-display",
                                     "none",
                                     "-nic",
                                     "none",
                                     "-monitor",
                                     "none",
                                     "-serial",
                                     "none",
                                     "-parallel",
                                     "none",
                                     "-no-reboot",
                                     "-qmp",
                                     "unix:" + qmp + ",server=on,wait=off",
                                     "-drive",
                                     "file=" + floppy + ",if=floppy,index=0,format=raw",
                                     "-drive",
                                     "file=" + disk + ",if=ide,index=0,format=raw",
                                     "-boot",
                                     "a",
                                     "-icount",
                                     icount(s.cycles),
                                     "-rtc",
                                     "clock=vm",
                                     "-device",
                                     "isa-debug-exit,iobase=0xf4,iosize=0x04",
                                     "-debugcon",
                                     "file:" + debug};
    if (!s.floppyB.empty())
        args.insert(args.end(), {"-drive", "file=" + s.floppyB + ",if=floppy,index=1,format=raw" +
                                               (s.floppyBWritable ? "" : ",readonly=on")});
    // The run's limit and the grace after the script ran dry count the
    // guest's time; the host's clock only catches a guest that stopped
    // counting, far above any run's need. A boot that hangs in the BIOS's
    // disk wait at the kernel's InitDisk (QEMU's disk requests complete on
    // the host's time, the BIOS's timeout counts the guest's: a loaded host
    // can miss it: several of 18 boots, six machines on one processor) is
    // started again, up to three boots, the cause on stderr; the disk is as
    // that boot found it, no DOS having run. A boot passes InitDisk within
    // half a second of the guest's time; it is looked at after five.
    const long limitTicks = long(s.timeLimitSeconds) * 182 / 10, graceTicks = 28, bootTicks = 91;
    int status = -1;
    size_t step = 0;
    for (int attempt = 0;; ++attempt) {
        unlink(qmp.c_str());
        unlink(debug.c_str());
        pid_t pid = start(args, log);
        if (pid < 0) return fail("qemu-system-i386 could not be started");
        Monitor monitor;
        GuestClock guest;
        status = -1;
        step = 0;
        result.dry = result.timedOut = result.reset = false;
        result.monitorScreens.clear();
        bool connected = monitor.connect(qmp, pid);
        if (!connected) status = monitor.exited_;
        auto begin = clock::now();
        long dryAt = 0;
        long stepTicks = -1;  // the guest's clock when a wait for ticks began
        bool bootLooked = false, bootHung = false;
        std::string atLimit;
        while (status == -1) {
            if (waitpid(pid, &status, WNOHANG) == pid) break;
            status = -1;
            long ticks = connected ? guest.read(monitor, shot) : 0;
            if (connected && !bootLooked && ticks > bootTicks) {
                bootLooked = true;
                bootHung = hungAtInitDisk(screenNow(monitor, shot));
            }
            // FEED writes "D" to port E9h when its script runs out; the
            // grace starts once the monitor has taken its steps too.
            if (!result.dry && step == s.monitor.size() && readWhole(debug).find('D') != std::string::npos) {
                result.dry = true;
                dryAt = ticks;
            }
            bool graceOver = result.dry && ticks - dryAt > graceTicks;
            bool limit = bootHung || ticks > limitTicks ||
                         clock::now() - begin > std::chrono::seconds(10 * s.timeLimitSeconds);
            if (graceOver || limit) {
                if (limit && !graceOver) {
                    result.timedOut = true;
                    if (connected)
                        atLimit = "the screen at the time limit (" + std::to_string(ticks) + " ticks):\n" +
                                  screenNow(monitor, shot).dump() + monitor.human("info registers");
                }
                kill(pid, SIGTERM);
                waitpid(pid, &status, 0);
                break;
            }
            if (connected && step < s.monitor.size()) {
                const Session::MonitorStep& m = s.monitor[step];
                switch (m.kind) {
                case Session::MonitorStep::waitText:
                    if (shows(screenNow(monitor, shot), m.text)) ++step;
                    break;
                case Session::MonitorStep::sendKey:
                    monitor.human("sendkey " + m.text);
                    ++step;
                    break;
                case Session::MonitorStep::snapshot:
                    result.monitorScreens.push_back(screenNow(monitor, shot));
                    ++step;
                    break;
                case Session::MonitorStep::reset:
                    monitor.command("{\"execute\":\"system_reset\"}");
                    result.reset = true;
                    ++step;
                    break;
                case Session::MonitorStep::keysInOneGo: {
                    // QEMU queues a key behind the one still held, on the
                    // machine's clock (a stopped machine would drop them).
                    std::string keys = m.text;
                    for (size_t at = 0; at <= keys.size();) {
                        size_t nl = keys.find('\n', at);
                        if (nl == std::string::npos) nl = keys.size();
                        monitor.human("sendkey " + keys.substr(at, nl - at));
                        at = nl + 1;
                    }
                    ++step;
                    break;
                }
                case Session::MonitorStep::waitGuestTicks:
                    if (stepTicks < 0) stepTicks = ticks;
                    if (ticks - stepTicks >= std::atol(m.text.c_str())) {
                        stepTicks = -1;
                        ++step;
                    }
                    break;
                case Session::MonitorStep::ejectB:
                    monitor.human("eject -f floppy1");
                    ++step;
                    break;
                case Session::MonitorStep::insertB:
                    monitor.human("change floppy1 " + s.floppyB + " raw");
                    ++step;
                    break;
                }
                if (step < s.monitor.size() && s.monitor[step].kind != Session::MonitorStep::waitText &&
                    s.monitor[step].kind != Session::MonitorStep::waitGuestTicks)
                    continue;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (bootHung && attempt < 2) {
            std::fprintf(stderr, "%s: the boot hung at InitDisk; the machine is started again\n",
                         dos_engine::scenario.c_str());
            continue;
        }
        if (!atLimit.empty()) fail(atLimit);
        break;
    }
    unlink(shot.c_str());
    unlink(qmp.c_str());
    unlink(debug.c_str());
    unlink(floppy.c_str());
    // QUIT.COM ends the machine with code 1; a reset ends it with 0.
    bool ended = WIFEXITED(status) && (WEXITSTATUS(status) == 1 || (result.reset && WEXITSTATUS(status) == 0));
    if (!ended && !result.timedOut && !result.dry) {
        std::string text = readWhole(log);
        fail("qemu-system-i386 failed: " + text.substr(0, 400));
    }
    if (step < s.monitor.size()) fail("the machine ended before monitor step " + std::to_string(step + 1));
    unlink(log.c_str());

    why = copyOut(disk, base);
    if (!why.empty()) fail(why);
    result.diskCheck = checkDisk(disk);
    if (!result.diskCheck.empty()) fail("fsck.fat found C: inconsistent: " + result.diskCheck.substr(0, 600));
}

}  // namespace freedos
