// Signals that end TRX where it polls no key: during long work (a scan of a
// large directory, the reading of a long configuration file) and while a
// child runs. Every end is orderly: the swap file is removed, the terminal
// given back, and the shell told of the signal. The long work and the child
// that ignores the signal use slow_trx: trx whose every step of long work is
// slowed, and which kills a child 1 s (not 5 s) after passing a signal on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/e2e_support.h"
#include "tests/e2e/pty_terminal.h"

using e2e::expectTerminalGivenBack;
using e2e::noEms;
using e2e::PtyTerminal;

namespace {

// A short upper-case name, so that the directory is its own DOS name.
struct Dir : e2e::TempDir {
    Dir() : TempDir("/tmp/TRXXXXXX") {}
};

std::string trx() { return e2e::buildDir() + "/trx"; }
std::string slowTrx() { return e2e::buildDir() + "/slow_trx"; }

// 200 empty files; CONFIG.TR searches them ten times over: with slow_trx's
// 2 ms a step, at least 4 s of work after the swap file is made.
void manyFiles(const Dir& d) {
    char name[32];
    for (int i = 0; i < 200; ++i) {
        std::snprintf(name, sizeof name, "/F%06d.DAT", i);
        int fd = ::open((d.path + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    std::string config;
    for (int i = 0; i < 10; ++i) config += "/F*.*\r\n";
    d.write("CONFIG.TR", config + "/CX.EXE\r\n");
}

// A CONFIG.TR of 1 GB (a sparse file: one long line of zero bytes).
void longConfigFile(const Dir& d) {
    d.write("CONFIG.TR", "");
    ASSERT_EQ(::truncate((d.path + "/CONFIG.TR").c_str(), off_t(1) << 30), 0);
}

bool waitForFile(const Dir& d, const std::string& name, int ms) {
    for (int waited = 0; waited < ms; waited += 5) {
        if (d.has(name)) return true;
        ::usleep(5000);
    }
    return d.has(name);
}

TEST(TrxSignals, LongWorkEndsAtOnceInOrder) {
    struct Work {
        const char* what;
        std::function<void(const Dir&)> prepare;
    };
    const Work works[] = {
        {"a slowed scan of 200 files", manyFiles},
        {"a configuration file of 1 GB", longConfigFile},
    };
    for (const Work& w : works) {
        Dir d;
        w.prepare(d);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(w.what) + ", signal " + std::to_string(sig));
            PtyTerminal t;
            t.start({slowTrx()}, d.path, {noEms});
            // The swap file is made before the work starts.
            ASSERT_TRUE(waitForFile(d, "SWAP.$$$", 30000));
            t.signal(sig);
            // Before the work is done: no menu was shown. The wait only
            // catches a hang.
            EXPECT_EQ(t.waitExit(), 128 + sig);
            EXPECT_EQ(t.received.find("\x1b[?1049h"), std::string::npos) << "ended before the menu was shown";
            EXPECT_FALSE(d.has("SWAP.$$$"));
            expectTerminalGivenBack(t);
        }
    }
}

// The child records its process number, and what it got.
const char endsOnSignal[] = "#!/bin/sh\n"
                            "trap 'kill $!; echo got > GOT.SIG; exit 3' TERM HUP\n"
                            "echo $$ > CHILD.PID\n"
                            "sleep 30 &\n"
                            "wait\n";
const char ignoresSignals[] = "#!/bin/sh\n"
                              "trap '' TERM HUP\n"
                              "echo $$ > CHILD.PID\n"
                              "while :; do sleep 1; done\n";

TEST(TrxSignals, TermOrHangUpDuringAChildIsPassedOnAndTrxEndsInOrder) {
    struct Case {
        const char* what;
        int sig;
        const char* child;
        bool childGetsIt;  // the child acts on the signal; otherwise it is killed 1 s later
    };
    const Case cases[] = {
        {"TERM, the child ends on it", SIGTERM, endsOnSignal, true},
        {"HUP, the child ends on it", SIGHUP, endsOnSignal, true},
        {"TERM, the child ignores it", SIGTERM, ignoresSignals, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        d.write("CONFIG.TR", "/F*.TXT\r\n/CCHILD.EXE\r\n");
        d.write("A.TXT", "a");
        d.write("CHILD", c.child);
        ::chmod((d.path + "/CHILD").c_str(), 0755);
        PtyTerminal t;
        t.start({slowTrx()}, d.path, {noEms});
        ASSERT_TRUE(t.waitForText("A.TXT"));
        t.send("\r");
        ASSERT_TRUE(waitForFile(d, "CHILD.PID", 30000));
        t.settle(100);  // the child's trap is set before its number is written
        pid_t child = pid_t(std::atoi(d.read("CHILD.PID").c_str()));
        ASSERT_GT(child, 0);
        t.signal(c.sig);
        if (!c.childGetsIt) EXPECT_EQ(t.waitExit(500), -1) << "the child is given its time";
        EXPECT_EQ(t.waitExit(), 128 + c.sig);
        EXPECT_EQ(d.has("GOT.SIG"), c.childGetsIt);
        EXPECT_TRUE(::kill(child, 0) != 0 && errno == ESRCH) << "the child is gone";
        EXPECT_FALSE(d.has("SWAP.$$$"));
        expectTerminalGivenBack(t);
    }
}

// A child stopped in an interactive shell (Ctrl-Z, or a stop signal sent
// to it alone) stops TRX too: the prompt comes back, the job is listed as
// stopped, fg continues both and the menu comes back when the child ends.
TEST(TrxSignals, AStoppedChildStopsTrxAndFgContinuesBoth) {
    struct Case {
        const char* what;
        bool typed;  // Ctrl-Z typed; otherwise SIGSTOP sent to the child
    };
    const Case cases[] = {{"Ctrl-Z", true}, {"SIGSTOP to the child", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dir d;
        d.write("CONFIG.TR", "/F*.TXT\r\n/CCHILD.EXE\r\n");
        d.write("A.TXT", "a");
        d.write("CHILD", "#!/bin/sh\necho $$ > CHILD.PID\necho CHILD RUNS\nread x\necho \"CHILD GOT $x\" > GOT.TXT\n");
        ::chmod((d.path + "/CHILD").c_str(), 0755);
        PtyTerminal t;
        t.start({"/bin/bash", "--norc", "--noprofile", "-i"}, d.path, {"PS1=READY> ", "TRX=" + trx(), noEms});
        ASSERT_TRUE(t.waitForText("READY> "));
        t.send("\"$TRX\"\r");
        ASSERT_TRUE(t.waitForText("A.TXT"));
        t.send("\r");
        ASSERT_TRUE(t.waitForText("CHILD RUNS"));
        ASSERT_TRUE(waitForFile(d, "CHILD.PID", 30000));
        size_t before = t.received.size();
        if (c.typed)
            t.send("\x1a");
        else
            ::kill(pid_t(std::atoi(d.read("CHILD.PID").c_str())), SIGSTOP);
        EXPECT_TRUE(t.waitFor([&] { return t.received.find("READY> ", before) != std::string::npos; }))
            << "the prompt is back";
        before = t.received.size();
        t.send("jobs\r");
        EXPECT_TRUE(t.waitFor([&] { return t.received.find("Stopped", before) != std::string::npos; }));
        t.send("fg\r");
        t.settle(200);
        t.send("yes\r");
        EXPECT_TRUE(t.waitFor([&] { return d.read("GOT.TXT") == "CHILD GOT yes\n"; })) << "the child went on";
        EXPECT_TRUE(t.waitFor([&] { return t.altScreen && t.contains("A.TXT"); })) << "the menu is back";
        before = t.received.size();
        t.send("\x1b");
        ASSERT_TRUE(t.waitFor([&] { return t.received.find("READY> ", before) != std::string::npos; }));
        // The list the job was started in ended with the stop: fg gives the
        // job's code.
        before = t.received.size();
        t.send("echo \"code $?\"\r");
        EXPECT_TRUE(t.waitFor([&] { return t.received.find("code 0", before) != std::string::npos; }));
        t.send("exit\r");
        EXPECT_EQ(t.waitExit(), 0);
        EXPECT_FALSE(d.has("SWAP.$$$"));
    }
}

// A terminal that has stopped taking output (a frozen window, a stalled
// connection) does not hold off an end: TRX, blocked with a picture half
// sent, ends in order on the signal.
TEST(TrxSignals, ATerminalThatTakesNoOutputDoesNotHoldOffTheEnd) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        Dir d;
        d.write("CONFIG.TR", "/F*.TXT\r\n/CX.EXE\r\n");
        char name[16];
        for (int i = 0; i < 300; ++i) {
            std::snprintf(name, sizeof name, "F%03d.TXT", i);
            d.write(name, "x");
        }
        PtyTerminal t;
        t.start({trx()}, d.path, {noEms});
        ASSERT_TRUE(t.waitForText("F000.TXT"));
        // Pages turned one by one, each drawn, far more than the terminal's
        // buffer can hold, and nothing of it read.
        for (int i = 0; i < 20; ++i) {
            t.send(i % 2 ? "\x1b[5~" : "\x1b[6~");
            ::usleep(40000);
        }
        t.signal(sig);
        EXPECT_EQ(t.waitExit(30000, false), 128 + sig);
        EXPECT_FALSE(d.has("SWAP.$$$"));
        termios m = t.modes();
        EXPECT_TRUE(m.c_lflag & ECHO) << "the keyboard's modes are given back";
        EXPECT_TRUE(m.c_lflag & ICANON);
    }
}

}  // namespace
