// Signals and ends. The handlers only note what came; the front end acts on
// it in its poll loop and between the steps of the machine's long work, so
// that the program's exit procedures run. A stop gives the terminal back
// until the program is continued; a crash resets the terminal from the
// handler itself.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/host/coverage.h"
#include "platform/runtime.h"
#include "platform/terminal/internal.h"
#include "platform/terminal/sequences.h"

namespace terminal {

namespace {

volatile sig_atomic_t endRequested = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t stopRequested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t childRunning = 0;
// Every handled signal writes a byte here, so that a sleeping poll wakes at
// once whenever the signal arrived (also just before the poll began).
int wakeRead = -1, wakeWrite = -1;

void wake() {
    if (wakeWrite >= 0) {
        int saved = errno;
        ssize_t r = ::write(wakeWrite, "", 1);
        (void)r;
        errno = saved;
    }
}

// What the crash handler sends so that the terminal is usable again: joined
// at compile time, so that the handler only writes it.
struct CrashReset {
    char text[64];
    size_t size;
};
constexpr CrashReset joinCrashReset() {
    CrashReset r{};
    for (std::string_view part : {sequence::alternateLeave, sequence::plainColours, sequence::mouseReportsOff,
                                  sequence::marginsOn, sequence::cursorShown, std::string_view("\r\n")})
        for (char c : part) r.text[r.size++] = c;
    return r;
}
constexpr CrashReset crashReset = joinCrashReset();

void onEndSignal(int sig) {
    // Ctrl-C while a child runs is the child's to handle.
    if (sig == SIGINT && childRunning) return;
    if (!endRequested) endRequested = sig;
    wake();
}
void onResize(int) {
    resized = 1;
    wake();
}
// A reader that went away (trx /? | head -1) makes the write fail instead of
// killing the program with the keyboard still in raw mode.
void onBrokenPipe(int) {}
// A write past the file size limit fails (a short count, as on a full disk)
// instead of killing the program; a child starts with the signal's default.
void onFileTooLarge(int) {}
void onStop(int) {
    // While a child runs the program stops only when the child does.
    if (childRunning) return;
    stopRequested = 1;
    wake();
}
void onContinue(int) {
    continued = 1;
    wake();
}
void onCrash(int sig) {
    if (tty.screen.everTaken) {
        ssize_t r = ::write(1, crashReset.text, crashReset.size);
        (void)r;
    }
    setRaw(false);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
}

// Stopped by the user (Ctrl-Z): the terminal is given back as at an end, and
// taken again when the shell continues the program.
void suspend() {
    stopRequested = 0;
    bool wasTaken = tty.screen.taken;
    if (wasTaken) releaseScreen(false);
    if (wasTaken && tty.can.alternateScreen) send(sequence::alternateLeave);
    setRaw(false);
    ::signal(SIGTSTP, SIG_DFL);
    ::raise(SIGTSTP);
    // Here again after SIGCONT.
    install(SIGTSTP, onStop);
    continued = 0;
    setRaw(true);
    if (wasTaken) takeScreen(false);
    querySize();
}

}  // namespace

void stopWithChild(int sig) {
    // The terminal is the child's (and the shell's while both are stopped):
    // nothing of it is changed. A stop the shell can see: by the same
    // signal, acted on by default.
    if (sig != SIGTSTP && sig != SIGTTIN && sig != SIGTTOU) sig = SIGSTOP;
    if (sig == SIGTSTP) ::signal(SIGTSTP, SIG_DFL);
    ::raise(sig);
    // Here again after SIGCONT.
    if (sig == SIGTSTP) install(SIGTSTP, onStop);
    continued = 0;
}

void installHandlers() {
    int wakePipe[2];
    if (wakeRead < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = wakePipe[0];
        wakeWrite = wakePipe[1];
    }
    install(SIGINT, onEndSignal);
    install(SIGTERM, onEndSignal);
    install(SIGHUP, onEndSignal);
    install(SIGQUIT, onEndSignal);
    install(SIGWINCH, onResize);
    install(SIGPIPE, onBrokenPipe);
    install(SIGXFSZ, onFileTooLarge);
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, onCrash);
}

int wakeDescriptor() { return wakeRead; }

void drainWakes() {
    char drain[64];
    while (::read(wakeRead, drain, sizeof drain) > 0) {
    }
}

void handleSignals() {
    if (endRequested && !tty.end.underWay) endNow(endRequested, true);
    if (stopRequested) suspend();
    if (continued) {
        // Continued after a stop from outside: the shell may have changed
        // the modes, so they are taken again and the picture sent anew.
        continued = 0;
        setRaw(true);
        if (tty.screen.taken) takeScreen(false, false);
    }
    if (takeResize()) {
        querySize();
        tty.screen.renderer.invalidate();
        tty.screen.dirty = true;
    }
}

void handleEndOrStop() {
    if (endRequested || stopRequested) handleSignals();
}

int endSignal() { return endRequested; }

bool takeResize() {
    if (!resized) return false;
    resized = 0;
    return true;
}

void setChildRunning(bool running) { childRunning = running; }

void endNow(int sig, bool reraise) {
    tty.end.underWay = true;
    if (reraise) tty.end.reraiseSignal = sig;
    haltProgram(128 + sig);
}

void endProcess(int code) {
    if (tty.end.reraiseSignal) {
        // Ended by a signal: the shell is told so by the same signal.
        int sig = tty.end.reraiseSignal;
        ::signal(sig, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, sig);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        dumpCoverage();
        ::raise(sig);
    }
    std::exit(code);
}

}  // namespace terminal
