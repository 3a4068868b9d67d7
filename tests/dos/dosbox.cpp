#include "tests/dos/dosbox.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace dosbox {

namespace {

const char* programs[] = {"TRX.EXE", "CFGTR.EXE", "CHILD.EXE", "RUN.EXE", "FEED.EXE"};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void spit(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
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

std::string config(const std::string& dir, bool ems) {
    std::string c =
        "[sdl]\nfullscreen=false\noutput=surface\n"
        "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
        "[render]\nframeskip=0\n"
        "[cpu]\ncore=normal\ncycles=max\n"
        "[mixer]\nnosound=true\n"
        "[speaker]\npcspeaker=false\ntandy=off\n"
        "[midi]\nmpu401=none\nmididevice=none\n"
        "[dos]\nxms=false\numb=false\nems=";
    c += ems ? "true\n" : "false\n";
    c += "[autoexec]\nmount c \"" + dir + "\"\nc:\nT.BAT\n";
    return c;
}

// Starts DOSBox headless on the configuration; returns its process id.
pid_t startDosbox(const std::string& conf, const std::string& log) {
    std::string exe = dosboxPath();
    std::vector<std::string> args = {exe, "-conf", conf, "-noconsole", "-exit"};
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

std::string binDir() { return DOS_BIN_DIR; }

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

Session::Session() {
    char tmpl[] = "/tmp/trx-dosbox-XXXXXX";
    char* d = mkdtemp(tmpl);
    dir_ = d ? d : "";
}

Session::~Session() {
    if (dir_.empty() || getenv("TRX_KEEP_DOSBOX_DIRS")) return;
    std::string cmd = "rm -rf '" + dir_ + "'";
    if (std::system(cmd.c_str()) != 0) {
    }
}

void Session::writeFile(const std::string& name, const std::string& content) {
    spit(dir_ + "/" + name, content);
}

std::string Session::readFile(const std::string& name) const { return slurp(dir_ + "/" + name); }

bool Session::exists(const std::string& name) const { return fileThere(dir_ + "/" + name); }

void Session::type(const std::string& text) {
    for (unsigned char c : text) keys.push_back(c == ' ' ? keySpace : uint16_t(c));
}

void Session::line(const std::string& text) {
    type(text);
    keys.push_back(keyEnter);
}

Outcome Session::run(const std::string& program, const std::string& tail) {
    Outcome result;
    for (const char* p : programs) {
        std::string from = binDir() + "/" + p;
        if (fileThere(from)) spit(dir_ + "/" + p, slurp(from));
    }
    std::string script;
    for (uint16_t k : keys) {
        script += char(k & 0xFF);
        script += char(k >> 8);
    }
    spit(dir_ + "/KEYS.BIN", script);
    std::string batch = "@echo off\r\nFEED KEYS.BIN\r\n";
    for (auto& b : before) batch += b + "\r\n";
    batch += "RUN RC.TXT " + program + (tail.empty() ? "" : " " + tail) + "\r\n";
    for (auto& a : after) batch += a + "\r\n";
    batch += "FEED /DUMP FINAL.BIN\r\nexit\r\n";
    spit(dir_ + "/T.BAT", batch);
    std::string conf = dir_ + "/../" + dir_.substr(dir_.rfind('/') + 1) + ".conf";
    spit(conf, config(dir_, ems));

    pid_t pid = startDosbox(conf, conf + ".log");
    if (pid < 0) {
        unlink(conf.c_str());
        result.failure = "dosbox could not be started";
        return result;
    }
    await(pid, dir_ + "/DRY", timeLimitSeconds, result);
    unlink(conf.c_str());
    unlink((conf + ".log").c_str());

    std::string rc = readFile("RC.TXT");
    if (!rc.empty() && rc[0] >= '0' && rc[0] <= '9') result.exitCode = atoi(rc.c_str());
    for (int i = 0; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "SCR%02d.BIN", i);
        if (!exists(name)) break;
        Screen s;
        s.cells = readFile(name);
        result.snapshots.push_back(s);
    }
    result.finalScreen.cells = readFile("FINAL.BIN");
    if (result.dry) result.failure += "the key script ran out while a program waited; ";
    if (result.timedOut) result.failure += "dosbox did not end in time; ";
    return result;
}

std::string unavailable() {
    if (dosboxPath().empty()) return "dosbox is not installed (Debian package dosbox)";
    if (!fileThere(binDir() + "/FEED.EXE") || !fileThere(binDir() + "/TRX.EXE"))
        return "the DOS programs are not built in " + binDir();
    static std::string verdict = [] {
        Session s;
        Outcome r = s.run("CHILD.EXE", "probe");
        if (r.exitCode == 0) return std::string();
        return std::string("dosbox does not run here (") + (r.failure.empty() ? "no result" : r.failure) + ")";
    }();
    return verdict;
}

}  // namespace dosbox
