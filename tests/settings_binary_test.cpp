// The trx executable as a shell runs it: arguments become the DOS command
// tail, line output goes to standard output, keys come from standard input.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/settings_expected.h"

namespace fs = std::filesystem;

namespace {

struct Spawned {
    int exitCode = -1;  // -1 when it did not end by itself
    std::string out;
};

// Runs trx with cwd dir, input on standard input and standard output sent to a
// file; kills it after ten seconds.
Spawned runTrx(const std::string& dir, const std::vector<std::string>& args, const std::string& input) {
    Spawned result;
    char outName[] = "/tmp/trx-out-XXXXXX";
    int outFd = mkstemp(outName);
    if (outFd < 0) return result;
    int in[2];
    if (pipe(in) != 0) return result;
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(outFd, 1);
        close(in[0]);
        close(in[1]);
        close(outFd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(TRX_BINARY));
        for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(TRX_BINARY, argv.data());
        _exit(127);
    }
    close(in[0]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {
    }
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    close(in[1]);
    close(outFd);
    std::ifstream f(outName, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    result.out = ss.str();
    unlink(outName);
    return result;
}

class SettingsBinary : public ::testing::Test {
protected:
    void SetUp() override {
        // A short upper-case name, so that the directory is its own DOS name.
        char d[] = "/tmp/TRXXXXXX";
        dir_ = mkdtemp(d);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string dir_;
};

std::string usageText() {
    const std::vector<std::string>& lines = settings_expected::usageLines;
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
}

TEST_F(SettingsBinary, UsageAndVersionScreensOnStandardOutput) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {"/?", {"/?"}, usageText()},
        {"no parameters, no CONFIG.TR", {}, usageText()},
        {"/ver", {"/ver"}, "Tarvello  v 1.40\nReleased on Sep 7, 1991.\nMemory Increase implemented\nNon Batch version\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Spawned r = runTrx(dir_, c.args, "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(SettingsBinary, FatalReportsWaitForAKeyAndSetTheExitCode) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool configDirectory;
        std::string out;
        int exitCode;
    };
    const Case cases[] = {
        {"no command", {"/FX"}, false, "Command Not specified [Press any key to continue]\n", 133},
        {"nothing matches", {"/CX.EXE", "/FNOSUCH.*"}, false, "No files found [Press any key to continue]\n", 18},
        {"CONFIG.TR is a directory", {}, true, "File access denied [Press any key to continue]\n", 5},
        // Arguments are joined by blanks into one tail and split again into words.
        {"arguments holding blanks", {"/CX.EXE /FNOSUCH.*"}, false, "No files found [Press any key to continue]\n", 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ + "/CONFIG.TR");
        if (c.configDirectory) fs::create_directory(dir_ + "/CONFIG.TR");
        Spawned r = runTrx(dir_, c.args, "x");
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.out, c.out);
    }
}

}  // namespace
