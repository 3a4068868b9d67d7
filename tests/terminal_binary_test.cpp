// The trx executable as a shell runs it: arguments become the DOS command
// tail, line output goes to standard output, keys come from standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/settings_expected.h"
#include "tests/support/temp_dir.h"
#include "tests/support/screens.h"

namespace fs = std::filesystem;

namespace {

// Waits up to 10 s for the program to end, then kills it; exitCode is set
// only for a normal end.
void waitForExit(pid_t pid, int& exitCode) {
    int status = 0;
    for (int i = 0; i < 1000; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) exitCode = WEXITSTATUS(status);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

struct Spawned {
    int exitCode = -1;  // -1 when it did not end by itself
    std::string out, err;
};

using test_support::readWhole;

// Runs trx (or another program) with cwd dir, input on standard input and
// standard output and error sent to files; kills it after ten seconds.
Spawned runTrx(const std::string& dir, const std::vector<std::string>& args, const std::string& input,
               const std::string& program = TRX_BINARY) {
    Spawned result;
    char outName[] = "/tmp/trx-out-XXXXXX", errName[] = "/tmp/trx-err-XXXXXX";
    int outFd = mkstemp(outName), errFd = mkstemp(errName);
    if (outFd < 0 || errFd < 0) return result;
    int in[2];
    if (pipe(in) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        close(in[0]);
        close(in[1]);
        close(outFd);
        close(errFd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    close(in[1]);  // the input ends after what was given
    waitForExit(pid, result.exitCode);
    close(outFd);
    close(errFd);
    result.out = readWhole(outName);
    result.err = readWhole(errName);
    unlink(outName);
    unlink(errName);
    return result;
}

class TerminalBinary : public ::testing::Test {
protected:
    // A short upper-case name, so that the directory is its own DOS name.
    test_support::TempDir tmp_{"/tmp/TRXXXXXX"};
    const std::string dir_ = tmp_.path;
};

std::string usageText() {
    const std::vector<std::string>& lines = settings_expected::usageLines;
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

TEST_F(TerminalBinary, UsageAndVersionScreensOnStandardOutput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"/?", {"/?"}, usageText()},
        {"no parameters, no CONFIG.TR", {}, usageText()},
        {"/ver", {"/ver"}, screens::joined("trx-version", "\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Spawned r = runTrx(dir_, c.args, "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

// Standard output a file: nobody sees a question there, so the report's
// line (without it) goes to standard error, nothing is waited for, and the
// exit code is the report's.
TEST_F(TerminalBinary, FatalReportsToAFileGoToStandardErrorAndSetTheExitCode) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool configDirectory;
        std::string out;
        int exitCode;
    };
    const Case cases[] = {
        {"no command", {"/FX"}, false, "Command Not specified\n", 133},
        {"nothing matches", {"/CX.EXE", "/FNOSUCH.*"}, false, "No files found\n", 18},
        {"CONFIG.TR is a directory", {}, true, "File access denied\n", 5},
        // Arguments are joined by blanks into one tail and split again into words.
        {"arguments holding blanks", {"/CX.EXE /FNOSUCH.*"}, false, "No files found\n", 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ + "/CONFIG.TR");
        if (c.configDirectory) fs::create_directory(dir_ + "/CONFIG.TR");
        for (const char* input : {"x", ""}) {
            Spawned r = runTrx(dir_, c.args, input);
            EXPECT_EQ(r.exitCode, c.exitCode);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, c.out);
        }
    }
}

// A configuration file that is no file (a FIFO nobody writes to, a device,
// a socket) is reported like a directory of that name; the program never
// waits on it.
TEST_F(TerminalBinary, AConfigurationFileThatIsNoFileIsReportedAndNeverBlocks) {
    int sock = -1;
    auto makeSocket = [&sock](const std::string& path) {
        sock = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        listen(sock, 1);
    };
    struct Case {
        const char* what;
        const char* name;
        std::vector<std::string> args;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"a FIFO", "CONFIG.TR", {}, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"a link to /dev/zero",
         "CONFIG.TR",
         {},
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
        {"a link to /dev/null",
         "CONFIG.TR",
         {},
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/null", p.c_str()), 0); }},
        {"a socket", "CONFIG.TR", {}, makeSocket},
        {"a FIFO named by /@",
         "MENU.TR",
         {"/@MENU", "/CX.EXE"},
         [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0644), 0); }},
        {"/dev/zero named by /@",
         "MENU.TR",
         {"/@MENU", "/CX.EXE"},
         [](const std::string& p) { ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_);
        fs::create_directory(dir_);
        c.make(dir_ + "/" + c.name);
        Spawned r = runTrx(dir_, c.args, "x");
        EXPECT_EQ(r.exitCode, 5);
        EXPECT_EQ(r.err, "File access denied\n");
        EXPECT_FALSE(fs::exists(dir_ + "/SWAP.$$$"));
        if (sock >= 0) close(sock);
        sock = -1;
    }
}

// The user's machine has EMS: /? works where no file can be made (/proc,
// even for root). Without EMS the swap space would be a file there.
TEST_F(TerminalBinary, TheUsageScreenWorksInADirectoryNobodyCanWrite) {
    struct Case {
        const char* ems;  // TARVELLO_EMS, or nullptr for the default
        int exitCode;
        const char* out;
    };
    const Case cases[] = {{nullptr, 0, "USAGE:"}, {"0", 1, "Unable to allocate swap space"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ems ? c.ems : "default");
        if (c.ems)
            setenv("TARVELLO_EMS", c.ems, 1);
        else
            unsetenv("TARVELLO_EMS");
        Spawned r = runTrx("/proc", {"/?"}, "");
        unsetenv("TARVELLO_EMS");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    }
}

// Runs trx in dir with the standard descriptors in closed shut. While the
// program waits for its key the swap file gets a second name, so that what
// was written into it can be read after the program removed it; then the key
// is typed (on a pipe, when standard input is open).
struct ClosedRun {
    int exitCode = -1;
    std::string out;        // standard output, when it was open
    std::string swapBytes;  // what the swap file held at the end
    bool swapSeen = false;
};
ClosedRun runTrxClosed(const std::string& dir, const std::vector<std::string>& args, const std::vector<int>& closed) {
    ClosedRun result;
    auto isClosed = [&closed](int fd) { return std::find(closed.begin(), closed.end(), fd) != closed.end(); };
    // Standard output, when open, is a terminal: the report waits for its
    // key there, and meanwhile the swap file is read.
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    int in[2];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || pipe(in) != 0) return result;
    std::string slave = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int outFd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        dup2(in[0], 0);
        dup2(outFd, 1);
        close(in[0]);
        close(in[1]);
        close(outFd);
        for (int fd : closed) close(fd);
        setenv("TARVELLO_EMS", "0", 1);
        execl(TRX_BINARY, TRX_BINARY, args.size() > 0 ? args[0].c_str() : nullptr,
              args.size() > 1 ? args[1].c_str() : nullptr, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    std::string swap = dir + "/SWAP.$$$";
    int seen = -1;
    if (!isClosed(0) && !isClosed(1)) {
        // The key can wait until the swap file is open here too: its content
        // stays readable after the program deleted it. (A second name would
        // make the program refuse the file as one it does not own alone.)
        for (int i = 0; i < 500 && !result.swapSeen; ++i) {
            seen = open(swap.c_str(), O_RDONLY | O_CLOEXEC);
            result.swapSeen = seen >= 0;
            if (!result.swapSeen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (write(in[1], "x", 1) != 1) {
        }
    }
    waitForExit(pid, result.exitCode);
    close(in[1]);
    fcntl(master, F_SETFL, O_NONBLOCK);
    char text[4096];
    for (ssize_t n; (n = read(master, text, sizeof text)) > 0;) result.out.append(text, size_t(n));
    close(master);
    if (seen >= 0) {
        char buffer[4096];
        for (ssize_t n; (n = pread(seen, buffer, sizeof buffer, off_t(result.swapBytes.size()))) > 0;)
            result.swapBytes.append(buffer, size_t(n));
        close(seen);
    }
    return result;
}

// Started with standard descriptors closed, the program opens none of its
// files in their place: its messages never go into its swap file, and its
// keyboard is never the swap file either.
TEST_F(TerminalBinary, ClosedStandardDescriptorsAreNeverTheSwapFile) {
    // The report waits for its key only on a terminal; with standard output
    // closed it waits for none (its line goes to standard error), so the
    // swap file is read only where standard input and output are open.
    const std::string report = "No files found [Press any key to continue]";
    struct Case {
        const char* what;
        std::vector<int> closed;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {"standard output closed", {1}, 18, ""},
        {"standard error closed", {2}, 18, report},
        {"output and error closed", {1, 2}, 18, ""},
        // No keyboard at all: the report's wait ends at once, with its code.
        {"standard input closed", {0}, 18, report},
        {"all three closed", {0, 1, 2}, 18, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClosedRun run = runTrxClosed(dir_, {"/CX.EXE", "/FNOSUCH.*"}, c.closed);
        EXPECT_EQ(run.exitCode, c.exitCode);
        bool outOpen = std::find(c.closed.begin(), c.closed.end(), 1) == c.closed.end();
        if (outOpen) EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
        if (outOpen && std::find(c.closed.begin(), c.closed.end(), 0) == c.closed.end()) {
            EXPECT_TRUE(run.swapSeen);
            // The owner record (16 bytes) and nothing else.
            EXPECT_EQ(run.swapBytes.size(), 16u) << "nothing written into the swap file";
            EXPECT_EQ(run.swapBytes.substr(0, 8), "TRXSWAPH");
        }
        EXPECT_FALSE(fs::exists(dir_ + "/SWAP.$$$"));
    }
}

// Instances started together in one directory, with the swap space a file:
// every start gets a swap file of its own (none fails while a name is free)
// and removes it at its end, also when they start over a stale one.
TEST_F(TerminalBinary, InstancesStartedTogetherEachGetASwapFileOfTheirOwn) {
    std::vector<std::string> env = {"TARVELLO_EMS=0"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TARVELLO_EMS=", 13) != 0) env.push_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    auto failedOf = [&](int count) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, dir_.c_str());
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>(TRX_BINARY), const_cast<char*>("/ver"), nullptr};
        std::vector<pid_t> pids;
        for (int i = 0; i < count; ++i) {
            pid_t pid;
            if (posix_spawn(&pid, TRX_BINARY, &actions, nullptr, argv, envp.data()) == 0) pids.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
        int failed = count - int(pids.size());
        for (pid_t pid : pids) {
            int status;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        return failed;
    };
    auto swapFilesLeft = [&] {
        int left = 0;
        for (auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().find("SWAP") == 0) ++left;
        return left;
    };
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(failedOf(2), 0);
        EXPECT_EQ(swapFilesLeft(), 0);
    }
    // An owner record of a process that has ended.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    std::string stale = "TRXSWAPH";
    for (int i = 0; i < 4; ++i) stale += char(uint32_t(gone) >> (8 * i));
    stale += std::string(600, '\0');
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        std::ofstream(dir_ + "/SWAP.$$$", std::ios::binary) << stale;
        EXPECT_EQ(failedOf(5), 0);
        EXPECT_EQ(swapFilesLeft(), 0);
    }
}

// Without a terminal for the full screen (here standard output is a file)
// TRX and CFGTR say so in one line on standard error and end with a code of
// their own, in order: no swap file stays, no CONFIG.TR is written.
TEST_F(TerminalBinary, WithoutATerminalTheFullScreenProgramsEndWithOneLine) {
    std::ofstream(dir_ + "/A.TXT") << "a";
    struct Case {
        const char* what;
        std::string program;
        std::vector<std::string> args;
        std::string input;
    };
    const std::string cfgtr = fs::path(TRX_BINARY).parent_path().string() + "/cfgtr";
    const Case cases[] = {
        {"trx, input at its end", TRX_BINARY, {"/CX.EXE", "/F*.TXT"}, ""},
        {"trx, keys on a pipe", TRX_BINARY, {"/CX.EXE", "/F*.TXT"}, "\r"},
        {"cfgtr", cfgtr, {}, "*.TXT\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Spawned r = runTrx(dir_, c.args, c.input, c.program);
        EXPECT_EQ(r.exitCode, 120);
        EXPECT_EQ(r.out, "");
        std::string name = fs::path(c.program).filename().string();
        EXPECT_EQ(r.err, name + ": needs a terminal (standard output is not one, or TERM is dumb)\n");
        EXPECT_FALSE(fs::exists(dir_ + "/SWAP.$$$"));
        EXPECT_FALSE(fs::exists(dir_ + "/CONFIG.TR"));
    }
}

}  // namespace
