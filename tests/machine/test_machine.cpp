#include "tests/machine/test_machine.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "common/filelist.h"
#include "configurator/configurator.h"
#include "menu/startup.h"
#include "platform/host/coverage.h"
#include "settings/settings.h"

namespace fs = std::filesystem;

namespace testing_machine {

// ---- Script ---------------------------------------------------------------

Script& Script::key(uint8_t ch) {
    Step s{Step::Key};
    s.keys.push_back(ch);
    steps.push_back(s);
    return *this;
}
Script& Script::ext(uint8_t scan) {
    Step s{Step::Key};
    s.keys.push_back(uint16_t(scan << 8));
    steps.push_back(s);
    return *this;
}
Script& Script::type(const std::string& text) {
    for (unsigned char c : text) key(c);
    return *this;
}
Script& Script::line(const std::string& text) { return type(text).key(13); }
Script& Script::together(const std::vector<uint16_t>& biosKeys) {
    Step s{Step::KeysTogether};
    s.keys = biosKeys;
    steps.push_back(s);
    return *this;
}
Script& Script::mouseTo(int column, int row) {
    Step s{Step::MouseMove};
    s.column = column;
    s.row = row;
    steps.push_back(s);
    return *this;
}
Script& Script::press(uint16_t buttons) {
    Step s{Step::MouseDown};
    s.buttons = buttons;
    steps.push_back(s);
    return *this;
}
Script& Script::release() {
    steps.push_back(Step{Step::MouseUp});
    return *this;
}
Script& Script::click(uint16_t buttons, int column, int row) { return mouseTo(column, row).press(buttons).release(); }
Script& Script::wait(uint32_t ms) {
    Step s{Step::Wait};
    s.ms = ms;
    steps.push_back(s);
    return *this;
}
Script& Script::snapshot() {
    steps.push_back(Step{Step::Snapshot});
    return *this;
}
Script& Script::call(std::function<void()> f) {
    Step s{Step::Call};
    s.call = std::move(f);
    steps.push_back(s);
    return *this;
}
Script& Script::probe(std::function<int()> f) {
    Step s{Step::Probe};
    s.probe = std::move(f);
    steps.push_back(s);
    return *this;
}

// ---- Screens --------------------------------------------------------------

std::string ScreenText::row(int r) const {
    std::string s(80, ' ');
    for (int c = 0; c < 80; ++c) s[size_t(c)] = char(host::cellChar(screen.cells[r - 1][c]));
    return s;
}
std::string ScreenText::attrs(int r) const {
    std::string s(80, 0);
    for (int c = 0; c < 80; ++c) s[size_t(c)] = char(host::cellAttr(screen.cells[r - 1][c]));
    return s;
}
uint8_t ScreenText::ch(int column, int row) const { return host::cellChar(screen.cells[row - 1][column - 1]); }
uint8_t ScreenText::attr(int column, int row) const { return host::cellAttr(screen.cells[row - 1][column - 1]); }
std::string ScreenText::dump() const {
    std::string s;
    for (int r = 1; r <= 25; ++r) {
        char n[8];
        std::snprintf(n, sizeof n, "%2d|", r);
        s += n + row(r) + "|\n";
    }
    return s;
}

std::string padded(const std::string& text) {
    if (text.size() > 80) {
        ADD_FAILURE() << "the expected text of a row is " << text.size() << " characters, over the 80 of a row: \""
                      << text << "\"";
        return text;
    }
    return text + std::string(80 - text.size(), ' ');
}

std::string attrRuns(std::initializer_list<std::pair<int, uint8_t>> runs) {
    std::string a;
    for (auto& r : runs) a.append(size_t(r.first), char(r.second));
    return a;
}

void expectRow(const ScreenText& s, int r, const std::string& text, const std::string& attrs) {
    SCOPED_TRACE("row " + std::to_string(r));
    EXPECT_EQ(s.row(r), padded(text));
    std::string got = s.attrs(r);
    if (got == attrs) return;
    std::string diff;
    if (attrs.size() != got.size()) diff = " the expected attributes are " + std::to_string(attrs.size()) + ", not 80;";
    for (size_t c = 0; c < got.size() && c < attrs.size(); ++c)
        if (got[c] != attrs[c]) {
            char b[48];
            std::snprintf(b, sizeof b, " col %zu: %02X not %02X;", c + 1, uint8_t(got[c]), uint8_t(attrs[c]));
            diff += b;
        }
    ADD_FAILURE() << "attributes differ:" << diff << "\n" << s.dump();
}

// ---- Configuration --------------------------------------------------------

void Config::alsoSetUp(std::function<void()> step) {
    std::function<void()> before = std::move(setUp);
    setUp = [before, step] {
        if (before) before();
        step();
    };
}

// ---- The scripted front end (runs in the program's process) ---------------

namespace {

struct Outcome {
    bool dry = false;
    bool timedOut = false;
    std::vector<host::Screen> snapshots;
    std::vector<int> probes;
    std::string lineOutput;
};

class ScriptedFrontend : public host::Frontend {
public:
    ScriptedFrontend(const Script& s, const Config& c, int fd) : steps_(s.steps), config_(c), fd_(fd) {
        now_ = c.startMs;
    }

    void pump() override {
        process(false);
        if (index_ >= steps_.size() && ++exhaustedPumps_ > 2000000) finish(0, true, false);
        // A program that polls without ever finding itself idle (a loop over
        // the mouse alone) still lets time pass, so that waits end.
        if (++busyPumps_ >= 1000) {
            busyPumps_ = 0;
            now_ += config_.tickMs;
            process(false);
        }
    }
    void idle() override {
        busyPumps_ = 0;
        if (index_ >= steps_.size()) finish(0, true, false);
        now_ += config_.tickMs;
        process(true);
    }
    uint32_t nowMs() override { return now_; }
    void delay(uint16_t ms) override {
        now_ += ms;
        process(false);
    }
    void screenChanged() override {
        if (config_.onScreenChanged && host::fullScreen()) config_.onScreenChanged();
    }
    void lineText(const char* s, int n, uint8_t) override { outcome_.lineOutput.append(s, size_t(n)); }
    [[noreturn]] void programEnd(int code) override {
        if (config_.atEnd) config_.atEnd();
        finish(code, false, false);
    }

    [[noreturn]] void finish(int code, bool dry, bool timedOut) {
        outcome_.dry = dry;
        outcome_.timedOut = timedOut;
        std::string out;
        auto put32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
        put32(uint32_t(code));
        put32(dry);
        put32(timedOut);
        put32(now_ - config_.startMs);
        put32(uint32_t(outcome_.lineOutput.size()));
        out += outcome_.lineOutput;
        put32(uint32_t(outcome_.snapshots.size()));
        for (auto& s : outcome_.snapshots) out.append(reinterpret_cast<const char*>(&s), sizeof s);
        out.append(reinterpret_cast<const char*>(&host::screen()), sizeof(host::Screen));
        put32(uint32_t(outcome_.probes.size()));
        for (int v : outcome_.probes) put32(uint32_t(v));
        const char* p = out.data();
        size_t left = out.size();
        while (left > 0) {
            ssize_t w = ::write(fd_, p, left);
            if (w <= 0) break;
            p += w;
            left -= size_t(w);
        }
        ::close(fd_);
        std::fflush(nullptr);
        dumpCoverage();
        _exit(code & 0xFF);
    }

private:
    void process(bool idleNow) {
        host::MouseState& m = host::mouse();
        while (index_ < steps_.size()) {
            const Step& s = steps_[index_];
            switch (s.kind) {
            case Step::Wait:
                if (!waiting_) {
                    waiting_ = true;
                    waitUntil_ = now_ + s.ms;
                }
                if (now_ < waitUntil_) return;
                waiting_ = false;
                ++index_;
                continue;
            case Step::Key:
            case Step::KeysTogether:
                if (!idleNow) return;
                for (uint16_t k : s.keys) host::pushKey(k);
                ++index_;
                return;
            case Step::MouseMove:
                if (!idleNow) return;
                m.x = uint16_t((s.column - 1) * 8);
                m.y = uint16_t((s.row - 1) * 8);
                ++index_;
                continue;
            case Step::MouseDown:
                if (!idleNow) return;
                m.buttons = s.buttons;
                readsAtPress_ = m.reads;
                ++index_;
                return;
            case Step::MouseUp:
                if (m.reads <= readsAtPress_) return;
                m.buttons = 0;
                ++index_;
                continue;
            case Step::Snapshot:
                if (!idleNow) return;
                outcome_.snapshots.push_back(host::screen());
                ++index_;
                continue;
            case Step::Call:
                if (!idleNow) return;
                s.call();
                ++index_;
                continue;
            case Step::Probe:
                if (!idleNow) return;
                outcome_.probes.push_back(s.probe());
                ++index_;
                continue;
            }
        }
    }

    std::vector<Step> steps_;
    Config config_;
    int fd_;
    size_t index_ = 0;
    uint32_t now_ = 0;
    bool waiting_ = false;
    uint32_t waitUntil_ = 0;
    unsigned readsAtPress_ = 0;
    unsigned long exhaustedPumps_ = 0;
    unsigned busyPumps_ = 0;
    Outcome outcome_;
};

ScriptedFrontend* live = nullptr;

void onAlarm(int) {
    if (live) live->finish(0, false, true);
    _exit(0xFE);
}

}  // namespace

// ---- Machine --------------------------------------------------------------

std::string Machine::mount(char letter) {
    std::string dir = root_.path + "/drive_" + char(toupper(letter));
    fs::create_directories(dir);
    mountAt(letter, dir);
    return dir;
}

void Machine::mountAt(char letter, const std::string& hostDir) { mounts_.push_back({char(toupper(letter)), hostDir}); }

void Machine::setCurrent(char letter, const std::string& dosDir) {
    currentDrive_ = char(toupper(letter));
    currentDirs_.push_back({currentDrive_, dosDir});
}

std::string Machine::hostDir(char letter) const {
    std::string dir;
    for (auto& m : mounts_)
        if (m.first == toupper(letter)) dir = m.second;
    return dir;
}

void Machine::writeFile(char letter, const std::string& relPath, const std::string& content) {
    fs::path p = fs::path(hostDir(letter)) / relPath;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << content;
}

std::string Machine::readFile(char letter, const std::string& relPath) const {
    std::ifstream f(fs::path(hostDir(letter)) / relPath, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Machine::exists(char letter, const std::string& relPath) const {
    return fs::exists(fs::path(hostDir(letter)) / relPath);
}

RunResult Machine::run(ProgramMain program, const std::string& commandLine) {
    RunResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.failure = "pipe failed";
        return result;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        host::reset();
        freshCoreState();
        for (auto& m : mounts_) host::mount(m.first, m.second);
        host::setCurrentDrive(currentDrive_);
        for (auto& d : currentDirs_) host::setCurrentDir(d.first, d.second);
        // The shell's blank before the first word, as DOS passes the tail.
        host::setCommandTail(commandLine.empty() ? commandLine : " " + commandLine);
        host::mouse().installed = config.mouse;
        static ScriptedFrontend* fe;
        fe = new ScriptedFrontend(script, config, fds[1]);
        live = fe;
        host::setFrontend(fe);
        signal(SIGALRM, onAlarm);
        alarm(unsigned(config.timeLimitSeconds));
        if (config.setUp) config.setUp();
        host::programStarts();
        program();
        fe->programEnd(0);
    }
    ::close(fds[1]);
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        result.crashed = true;
        result.failure = std::string("the program died of signal ") + strsignal(WTERMSIG(status));
        return result;
    }
    size_t pos = 0;
    auto get32 = [&](uint32_t& v) {
        if (pos + 4 > data.size()) return false;
        std::memcpy(&v, data.data() + pos, 4);
        pos += 4;
        return true;
    };
    uint32_t code, dry, timedOut, ms, len, count;
    if (!get32(code) || !get32(dry) || !get32(timedOut) || !get32(ms) || !get32(len)) {
        result.crashed = true;
        result.failure = "the program ended without a report (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        return result;
    }
    result.exitCode = int(code & 0xFF);
    result.dry = dry != 0;
    result.timedOut = timedOut != 0;
    result.simulatedMs = ms;
    result.lineOutput = data.substr(pos, len);
    pos += len;
    get32(count);
    for (uint32_t i = 0; i < count && pos + sizeof(host::Screen) <= data.size(); ++i) {
        ScreenText t;
        std::memcpy(&t.screen, data.data() + pos, sizeof(host::Screen));
        pos += sizeof(host::Screen);
        result.snapshots.push_back(t);
    }
    if (pos + sizeof(host::Screen) <= data.size()) {
        std::memcpy(&result.finalScreen.screen, data.data() + pos, sizeof(host::Screen));
        pos += sizeof(host::Screen);
    }
    uint32_t probes = 0;
    if (get32(probes))
        for (uint32_t i = 0; i < probes; ++i) {
            uint32_t v;
            if (!get32(v)) break;
            result.probes.push_back(int(v));
        }
    if (result.dry) result.failure = "the script ran dry while the program waited for input";
    if (result.timedOut) result.failure = "the run took longer than " + std::to_string(config.timeLimitSeconds) + " s";
    if (!result.failure.empty()) result.failure += "\nscreen at the end:\n" + result.finalScreen.dump();
    return result;
}

RunResult Machine::runTrx(const std::string& commandLine) { return run(trxMain, commandLine); }
RunResult Machine::runCfgtr(const std::string& commandLine) { return run(cfgtrMain, commandLine); }

// ---- The machine in the test's own process --------------------------------

namespace {
class DirectFrontend : public host::Frontend {
public:
    void idle() override { now_ += 10; }
    uint32_t nowMs() override { return now_; }
    void delay(uint16_t ms) override { now_ += ms; }
    [[noreturn]] void programEnd(int code) override { throw code; }
private:
    uint32_t now_ = 12 * 3600 * 1000;
};
DirectFrontend direct;
}  // namespace

void freshCoreState() {
    std::memset(&settings, 0, sizeof settings);
    std::memset(&fileList, 0, sizeof fileList);
}

void directMachine(const std::vector<std::pair<char, std::string>>& mounts, char current,
                   const std::vector<std::pair<char, std::string>>& currentDirs) {
    host::reset();
    if (!mounts.empty()) host::unmountAll();
    for (auto& m : mounts) host::mount(m.first, m.second);
    host::setCurrentDrive(current);
    for (auto& d : currentDirs) host::setCurrentDir(d.first, d.second);
    host::setFrontend(&direct);
    freshCoreState();
}

}  // namespace testing_machine
