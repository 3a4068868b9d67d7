#include "tests/dos/engine.h"

#include "tests/dos/freedos.h"
#include "tests/support/files.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace dos_engine {

namespace {

const char* programs[] = {"TRX.EXE", "CFGTR.EXE", "CHILD.EXE", "RUN.EXE", "FEED.EXE", "SCREEN.COM", "EMSF.COM"};

using test_support::readWhole;
using test_support::writeWhole;

// DOSBox-X's settings come from the environment (ctest sets them).
std::string setting(const char* name) {
    const char* v = getenv(name);
    return v ? v : "";
}

bool fileThere(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string dosboxPath() {
    for (const char* p : {"/usr/bin/dosbox", "/usr/local/bin/dosbox", "/usr/games/dosbox"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

std::string config(const std::string& dir, const Session& s) {
    bool x = engine() == Engine::dosboxX;
    std::string c = "[sdl]\nfullscreen=false\noutput=surface\n"
                    "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
                    "[render]\nframeskip=0\n"
                    "[cpu]\ncore=" +
                    (s.core.empty() ? std::string("normal") : s.core) +
                    "\ncycles=" + (s.cycles.empty() ? std::string("max") : s.cycles) + "\n";
    if (x && !s.cpu.empty()) c += "cputype=" + s.cpu + "\n";
    c += "[mixer]\nnosound=true\n"
         "[speaker]\npcspeaker=false\ntandy=off\n"
         "[midi]\nmpu401=none\nmididevice=none\n"
         "[dos]\n";
    c += std::string(s.xms || s.umb ? "xms=true\n" : "xms=false\n") + (s.umb ? "umb=true\n" : "umb=false\n");
    c += s.ems ? "ems=true\n" : "ems=false\n";
    if (x && !s.dosVersion.empty()) c += "ver=" + s.dosVersion + "\n";
    // DOSBox-X's shell empties the keyboard before and after each command
    // unless told not to; DOS's COMMAND.COM leaves type-ahead alone.
    if (x) c += "command shell flush keyboard buffer=false\n";
    // DOSBox-X: the drive is the folder "drive" of the emulator's files,
    // with the volume label that DOSBox 0.74 gives a mounted folder.
    std::string size = s.mountSize.empty() ? "" : " -size " + s.mountSize;
    if (x)
        c += "[autoexec]\nmount c drive -label C_DRIVE" + size + "\nc:\nT.BAT\n";
    else
        c += "[autoexec]\nmount c \"" + dir + "\"" + size + "\nc:\nT.BAT\n";
    return c;
}

// Starts the engine headless on the configuration; returns its process id.
pid_t startEngine(const std::string& conf, const std::string& log, const std::string& dir, int limitSeconds) {
    std::string exe = dosboxPath();
    std::vector<std::string> args = {exe, "-conf", conf, "-noconsole", "-exit"};
    if (engine() == Engine::dosboxX) {
        exe = setting("TRX_DOSX_NODE");
        args = {exe, setting("TRX_DOSX_RUNNER"), setting("TRX_DOSX_MODULES"), conf, dir, std::to_string(limitSeconds)};
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // No window and no sound; DOSBox keeps its own settings file under HOME,
    // which must be writable.
    std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    const char* home = getenv("HOME");
    if (!home || access(home, W_OK) != 0) env.push_back("HOME=/tmp");
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (v.rfind("SDL_", 0) == 0 || v.rfind("DISPLAY=", 0) == 0) continue;
        if (v.rfind("HOME=", 0) == 0 && (!home || access(home, W_OK) != 0)) continue;
        env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for the process; when dryFile appears it gets a short grace period
// (the program may still end on its own), and past the limit it is killed.
void await(pid_t pid, const std::string& dryFile, int limitSeconds, Outcome& run) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    clock::time_point dryAt{};
    for (;;) {
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        auto now = clock::now();
        if (!run.dry && fileThere(dryFile)) {
            run.dry = true;
            dryAt = now;
        }
        bool graceOver = run.dry && now - dryAt > std::chrono::milliseconds(1500);
        bool limit = now - start > std::chrono::seconds(limitSeconds);
        if (graceOver || limit) {
            if (limit && !graceOver) run.timedOut = true;
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits for the DOSBox-X runner, which ends the emulator itself (dosboxx.js);
// past the limit and a margin it is killed. Its exit code 3: time limit.
// Returns false when the runner died without a word of its own (a signal,
// or an exit code it does not give): the run may be made again.
bool awaitRunner(pid_t pid, int limitSeconds, const std::string& log, Outcome& run) {
    using clock = std::chrono::steady_clock;
    auto start = clock::now();
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid) break;
        if (clock::now() - start > std::chrono::seconds(limitSeconds + 60)) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.timedOut = true;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
        run.timedOut = true;
        return true;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
    std::string text = readWhole(log);
    size_t at = text.find("dosboxx: ");
    std::string how = WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                          : "exit code " + std::to_string(WEXITSTATUS(status));
    run.failure += "dosbox-x failed (" + how +
                   "): " + (at == std::string::npos ? text.substr(0, 400) : text.substr(at, 400)) + "; ";
    return at != std::string::npos;
}

std::string binDir() { return DOS_BIN_DIR; }

// The name of this run: the scenario and how many runs it has made.
std::string runName() {
    static std::string last;
    static int count = 0;
    if (scenario != last) {
        last = scenario;
        count = 0;
    }
    return scenario + "." + std::to_string(count++);
}

bool probing = false;

// Keeps the screens of a run for the comparison of the engines.
void keepScreens(const Outcome& r, bool shellWrote, bool own) {
    std::string dir = screensDir(engine());
    if (probing || scenario.empty() || dir.empty()) return;
    if (own) {  // the engine's own screens: not kept, the run still counted
        runName();
        return;
    }
    std::string cmd = "mkdir -p '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) return;
    std::string base = dir + "/" + runName();
    for (size_t i = 0; i < r.snapshots.size(); ++i) writeWhole(base + ".s" + std::to_string(i), r.snapshots[i].cells);
    // After batch lines of the test's own the shell may have written on the
    // final screen: ".shell" tells the comparison.
    writeWhole(base + (shellWrote ? ".final.shell" : ".final"), r.finalScreen.cells);
}

}  // namespace

std::string Screen::row(int r) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += char(ch(c, r));
    return s;
}

std::string Screen::attrs(int r) const {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += char(attr(c, r));
    return s;
}

std::string Screen::dump() const {
    if (!valid()) return "(no screen)\n";
    std::string s;
    for (int r = 1; r <= 25; ++r) s += row(r) + "\n";
    return s;
}

Session::Session() { tmp_.keep = getenv("TRX_KEEP_DOSBOX_DIRS") != nullptr; }

// FreeDOS's disk image lies beside the directory.
Session::~Session() {
    if (!tmp_.keep) unlink((dir_ + ".c.img").c_str());
}

void Session::writeFile(const std::string& name, const std::string& content) {
    writeWhole(dir_ + "/" + name, content);
    written_.push_back(name);
}

std::string Session::readFile(const std::string& name) const { return readWhole(dir_ + "/" + name); }

bool Session::exists(const std::string& name) const { return fileThere(dir_ + "/" + name); }

void Session::type(const std::string& text) {
    for (unsigned char c : text) keys.push_back(c == ' ' ? keySpace : uint16_t(c));
}

void Session::mouseTo(int column, int row) {
    keys.push_back(mouseMoveMark);
    keys.push_back(uint16_t((column - 1) * 8 + 7));
    keys.push_back(uint16_t((row - 1) * 8 + 7));
}

void Session::line(const std::string& text) {
    type(text);
    keys.push_back(keyEnter);
}

Outcome Session::run(const std::string& program, const std::string& tail) {
    Outcome result;
    // A session runs again on the same directory: what the last run reported
    // through files is not this run's.
    for (const char* f : {"DRY", "RC.TXT"}) unlink((dir_ + "/" + f).c_str());
    for (const char* p : programs) {
        std::string from = binDir() + "/" + p;
        if (fileThere(from)) writeFile(p, readWhole(from));
    }
    std::string script;
    for (uint16_t k : keys) {
        script += char(k & 0xFF);
        script += char(k >> 8);
    }
    writeFile("KEYS.BIN", script);
    bool x = engine() == Engine::dosboxX;
    // Before the 386 the test tools cannot run: the program alone, its exit
    // code from ERRORLEVEL, the screen from SCREEN.COM.
    bool before386 = x && (cpu == "8086" || cpu == "286");
    std::string batch = "@echo off\r\n";
    std::string line = program + (tail.empty() ? "" : " " + tail) + "\r\n";
    if (before386) {
        batch += "SCREEN\r\n" + line;
        // The shell opens a redirection even when IF is false: one ECHO
        // for each code, reached by GOTO from the highest code down.
        for (int code = 255; code >= 0; --code)
            batch += "IF ERRORLEVEL " + std::to_string(code) + " GOTO E" + std::to_string(code) + "\r\n";
        for (int code = 0; code < 256; ++code)
            batch += ":E" + std::to_string(code) + "\r\nECHO " + std::to_string(code) + " >RC.TXT\r\nGOTO DONE\r\n";
        batch += ":DONE\r\nSCREEN FINAL.BIN\r\n";
    } else {
        const char* mouseSwitch[] = {"", "/NOMOUSE ", "/NODRIVER ", "/ENGINE "};
        // On QEMU the BIOS's INT 15h 86h waits lose timer periods against
        // the tick count when the host is late to wake the halted guest:
        // FEED waits by the ticks the script's own waits count.
        const char* ticks = engine() == Engine::freedos ? "/TICKS " : "";
        batch += std::string("FEED ") + ticks + mouseSwitch[int(mouse)] + "KEYS.BIN\r\n";
        for (auto& b : before) batch += b + "\r\n";
        batch += viaShell ? line : "C:\\RUN C:\\RC.TXT " + line;
        for (auto& a : after) batch += a + "\r\n";
        batch += "FEED /DUMP FINAL.BIN\r\n";
    }
    // DOSBox-X's shell stays when the batch ends: END tells the runner.
    // FreeDOS's AUTOEXEC.BAT ends the machine after the batch.
    if (engine() == Engine::freedos) {
        writeFile("T.BAT", batch);
        freedos::run(*this, result);
        return collect(result);
    }
    batch += x ? "ECHO END>END\r\n" : "exit\r\n";
    writeFile("T.BAT", batch);
    std::string conf = dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + ".conf";
    writeWhole(conf, config(dir_, *this));

    // The guest's clock on DOSBox follows the host's: the limit is the
    // host's time, set far above any run's need to catch a hang only.
    const int wallLimit = 4 * timeLimitSeconds;
    for (int attempt = 0;; ++attempt) {
        pid_t pid = startEngine(conf, conf + ".log", dir_, wallLimit);
        if (pid < 0) {
            unlink(conf.c_str());
            result.failure = std::string(engineName()) + " could not be started";
            return result;
        }
        if (!x) {
            await(pid, dir_ + "/DRY", wallLimit, result);
            break;
        }
        // A runner that died without a word before it wrote anything back
        // is made again once, the cause on stderr.
        Outcome tried;
        if (awaitRunner(pid, wallLimit, conf + ".log", tried) || attempt > 0) {
            result = tried;
            break;
        }
        std::fprintf(stderr, "%s: %s the run is made again\n", scenario.c_str(), tried.failure.c_str());
    }
    unlink(conf.c_str());
    unlink((conf + ".log").c_str());
    return collect(result);
}

// The results that the run left in the directory.
Outcome Session::collect(Outcome& result) {
    result.dry = result.dry || exists("DRY");

    std::string rc = readFile("RC.TXT");
    if (!rc.empty() && rc[0] >= '0' && rc[0] <= '9') {
        result.exitCode = atoi(rc.c_str());
        size_t blank = rc.find(' ');
        if (blank != std::string::npos && rc[blank + 1] >= '0' && rc[blank + 1] <= '9')
            result.endType = atoi(rc.c_str() + blank + 1);
    }
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SCR%02d.BIN", i);
        if (!exists(name)) break;
        Screen s;
        s.cells = readFile(name);
        if (s.cells.size() == 4002) {
            s.cursorShape = uint8_t(s.cells[4000]) | uint8_t(s.cells[4001]) << 8;
            s.cells.resize(4000);
        }
        result.snapshots.push_back(s);
    }
    result.finalScreen.cells = readFile("FINAL.BIN");
    if (result.dry) result.failure += "the key script ran out while a program waited; ";
    if (result.timedOut) result.failure += std::string(engineName()) + " did not end in time; ";
    keepScreens(result, !after.empty(), ownScreens);
    return result;
}

Engine engine() {
    const char* e = getenv("TRX_DOS_ENGINE");
    if (e && std::strcmp(e, "dosbox-x") == 0) return Engine::dosboxX;
    if (e && std::strcmp(e, "freedos") == 0) return Engine::freedos;
    return Engine::dosbox;
}

const char* engineName(Engine e) {
    return e == Engine::dosboxX ? "dosbox-x" : e == Engine::freedos ? "freedos" : "dosbox";
}
const char* engineName() { return engineName(engine()); }

bool hasEms() { return engine() != Engine::freedos || freedos::hasMemoryManagers(); }
bool hasXms() { return engine() != Engine::freedos || freedos::hasMemoryManagers(); }
bool hasOwnMouseDriver() { return engine() != Engine::freedos; }
std::string shellPath() { return engine() == Engine::freedos ? "A:\\COMMAND.COM" : "Z:\\COMMAND.COM"; }

std::string scenario;

void skipRun() {
    if (!scenario.empty()) runName();
}

std::string screensDir(Engine e) {
    std::string dir = setting("TRX_DOS_SCREENS");
    if (dir.empty()) return "";
    return dir + "/" + engineName(e);
}

std::string unavailable() {
    if (!fileThere(binDir() + "/FEED.EXE") || !fileThere(binDir() + "/TRX.EXE"))
        return "the DOS programs are not built in " + binDir();
    if (engine() == Engine::dosboxX) {
        std::string node = setting("TRX_DOSX_NODE"), modules = setting("TRX_DOSX_MODULES");
        if (modules.empty() || setting("TRX_DOSX_RUNNER").empty())
            return "TRX_DOSX_MODULES and TRX_DOSX_RUNNER are not set (ctest sets them)";
        if (node.empty() || access(node.c_str(), X_OK) != 0)
            return "Node.js is not installed (Debian package nodejs; scripts/install-deps installs it)";
        std::string why = readWhole(modules + "/unavailable.txt");
        if (!why.empty()) return why.substr(0, why.find('\n'));
        if (!fileThere(modules + "/node_modules/emulators/package.json"))
            return "the npm package emulators is not installed in " + modules;
    } else if (engine() == Engine::freedos) {
        std::string why = freedos::unavailable();
        if (!why.empty()) return why;
    } else if (dosboxPath().empty()) {
        return "dosbox is not installed (Debian package dosbox)";
    }
    static std::string verdict = [] {
        Session s;
        probing = true;
        Outcome r = s.run("CHILD.EXE", "probe");
        probing = false;
        // An engine that ran but did not end in time is there: a hang is
        // the tests' failure, not a reason to skip them.
        if (r.exitCode == 0 || r.timedOut) return std::string();
        return std::string(engineName()) + " does not run here (" + (r.failure.empty() ? "no result" : r.failure) + ")";
    }();
    return verdict;
}

}  // namespace dos_engine
