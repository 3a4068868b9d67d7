// The terminal front end: the simulated machine's screen, keyboard and mouse
// on the terminal the program runs in.
//
// Until the program's first clear or cursor move its text goes out as
// ordinary lines (plain bytes when standard output is not a terminal); from
// then on the 80 x 25 cells are the picture, and only the cells that changed
// are sent. Terminal modes are taken once, handed back around a child and at
// every end; the signals that end a program are acted on in the poll loop and
// between the steps of the machine's long work, so that the program's exit
// procedures run.
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host/machine.h"
#include "platform/runtime.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/input.h"
#include "platform/terminal/render.h"

namespace terminal {

namespace {

// An idle program sleeps until input arrives, a signal comes, or the clock's
// second changes (the menu counts idle seconds); while a mouse change waits
// for the program to read the one before, it looks again after this long.
const int pendingMs = 20;
// How long the rest of an escape sequence may take to arrive before a lone
// Escape counts as the Escape key.
const int sequenceMs = 10;
// How long output waits at a time for a terminal that takes none.
const int stallMs = 100;

volatile sig_atomic_t endSignal = 0;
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

// What a crash handler sends so that the terminal is usable again.
const char emergencyReset[] = "\x1b[?1049l\x1b[0m\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?7h\x1b[?25h\r\n";
termios originalModes;
bool haveOriginalModes = false;
bool modesChanged = false;
bool pictureOnTerminal = false;

void onEndSignal(int sig) {
    // Ctrl-C while a child runs is the child's to handle.
    if (sig == SIGINT && childRunning) return;
    if (!endSignal) endSignal = sig;
    wake();
}
void onResize(int) {
    resized = 1;
    wake();
}
// A reader that went away (trx /? | head -1) makes the write fail instead of
// killing the program with the keyboard still in raw mode.
void onBrokenPipe(int) {}
void onStop(int) {
    stopRequested = 1;
    wake();
}
void onContinue(int) {
    continued = 1;
    wake();
}
void onCrash(int sig) {
    if (pictureOnTerminal) {
        ssize_t r = ::write(1, emergencyReset, sizeof emergencyReset - 1);
        (void)r;
    }
    if (modesChanged) ::tcsetattr(0, TCSANOW, &originalModes);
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

bool startsWith(const char* s, const char* prefix) {
    return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

class TerminalFrontend : public host::Frontend {
public:
    void init(LastScreen last);

    void pump() override {
        handleSignals();
        readInput(0);
        deliver();
        // A program that polls without ever finding itself idle (waiting for
        // a button to come up, say) must not burn a core either.
        if (++pollsSinceIdle > 500) {
            pollsSinceIdle = 0;
            paint();
            readInput(1);
            deliver();
        }
    }

    void idle() override {
        pollsSinceIdle = 0;
        // A program that goes from one idle poll to the next without reading
        // the mouse (switched off, or a screen that waits for a key) is not
        // reading it: button changes are not held for it, so that a click
        // made meanwhile cannot act when it reads the mouse again.
        readingMouse = host::mouse().reads != readsAtIdle;
        readsAtIdle = host::mouse().reads;
        paint();
        if (inputEnded && !ending && keys.empty() && host::keysWaiting() == 0) {
            // The terminal hung up or the piped input ran out: nothing can
            // ever arrive, so the program ends as on a hang-up.
            endNow(SIGHUP, false);
        }
        readInput(mouseEvents.empty() ? msToNextSecond() : pendingMs);
        deliver();
        handleSignals();
    }

    // Until just after the next change of the clock's second.
    static int msToNextSecond() {
        timeval tv;
        gettimeofday(&tv, nullptr);
        return int(1000 - tv.tv_usec / 1000) + 1;
    }

    uint32_t nowMs() override {
        timeval tv;
        gettimeofday(&tv, nullptr);
        tm t;
        time_t s = tv.tv_sec;
        localtime_r(&s, &t);
        return uint32_t(((t.tm_hour * 60 + t.tm_min) * 60 + t.tm_sec) * 1000 + tv.tv_usec / 1000);
    }

    void delay(uint16_t ms) override {
        paint();
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            handleSignals();
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            long gone = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (gone >= ms) break;
            long left = ms - gone;
            ::poll(nullptr, 0, int(left < 50 ? left : 50));
        }
    }

    void screenChanged() override { dirty = true; }

    // Between the steps of long work only a signal is looked at: the end
    // requests, and a stop.
    void working() override {
        if (endSignal || stopRequested) handleSignals();
    }

    int endRequest() override { return endSignal == SIGTERM || endSignal == SIGHUP ? int(endSignal) : 0; }

    void mouseReset() override {
        // The driver starts from nothing: reports made before the reset are gone.
        mouseEvents.clear();
        awaitingRead = false;
    }

    void lineText(const char* s, int n, uint8_t attr) override;
    void enterFullScreen() override;
    void beforeChild() override;
    void afterChild() override;
    [[noreturn]] void programEnd(int code) override;

private:
    void send(const std::string& s);
    void setRaw(bool on);
    void takeScreen(bool first, bool enterAlternate = true);
    void releaseScreen(bool ending);
    void paint();
    void querySize();
    void waitForSize();
    void readInput(int timeoutMs);
    void deliver();
    void applyMouse();
    void handleSignals();
    void suspend();
    [[noreturn]] void endNow(int sig, bool reraise);

    bool ttyIn = false, ttyOut = false, utf8 = true, altScreen = false, lastStays = false, mouseOn = false;
    bool full = false, screenTaken = false, dirty = false, ending = false;
    bool inputEnded = false, mouseSeen = false;
    int lineColour = -1;  // attribute in force for line text on the terminal; -1 default
    int columns = 80, rows = 25;
    int pollsSinceIdle = 0;
    int endingStalledMs = 0;  // time the end has waited for the terminal to take output
    int reraiseSignal = 0;
    Renderer renderer{ColourDepth::ansi16, true};
    InputDecoder decoder;
    std::deque<uint16_t> keys;
    std::deque<InputEvent> mouseEvents;
    bool awaitingRead = false;  // a button change the program has not read yet
    unsigned readsAtChange = 0;
    bool readingMouse = true;  // the program read the mouse between its last two idle polls
    unsigned readsAtIdle = 0;
    bool holdAfterChild = false;  // the child's output stays until the program draws
    bool alternatePending = false;
    host::Cell afterChildCells[25][80];
};

void TerminalFrontend::init(LastScreen last) {
    ttyIn = ::isatty(0);
    ttyOut = ::isatty(1);
    const char* term = std::getenv("TERM");
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    // Without any locale set up (a bare container) the terminal is taken to
    // speak UTF-8, as nearly all do; a locale with another character set
    // gets ASCII.
    utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(locale, "C") == 0 ||
           std::strcmp(locale, "POSIX") == 0;
    std::setlocale(LC_CTYPE, "C");  // the rest of the program keeps the C rules
    renderer = Renderer(colourDepthFor(term, std::getenv("COLORTERM")), utf8);
    decoder = InputDecoder(utf8 || !ttyIn);
    // The Linux console has no alternate screen.
    lastStays = last == LastScreen::stays;
    altScreen = !lastStays && !startsWith(term, "linux");
    mouseOn = ttyIn && ttyOut && !startsWith(term, "dumb");
    host::mouse().installed = mouseOn;

    int wakePipe[2];
    if (wakeRead < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        wakeRead = wakePipe[0];
        wakeWrite = wakePipe[1];
    }
    if (ttyIn && ::tcgetattr(0, &originalModes) == 0) haveOriginalModes = true;
    setRaw(true);
    install(SIGINT, onEndSignal);
    install(SIGTERM, onEndSignal);
    install(SIGHUP, onEndSignal);
    install(SIGQUIT, onEndSignal);
    install(SIGWINCH, onResize);
    install(SIGPIPE, onBrokenPipe);
    install(SIGTSTP, onStop);
    install(SIGCONT, onContinue);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(sig, onCrash);
    querySize();
}

void TerminalFrontend::send(const std::string& s) {
    size_t done = 0;
    while (done < s.size()) {
        // A terminal that takes no output (a frozen window, a stalled
        // connection) must not hold off an end: output that cannot go out
        // waits in poll, which a signal interrupts. Once an end is asked for
        // the rest of the picture is dropped, and while ending what has not
        // gone out within a second in all.
        pollfd p{1, POLLOUT, 0};
        int r = ::poll(&p, 1, stallMs);
        if (r <= 0) {
            if (r < 0 && errno != EINTR) return;
            if (endSignal && !ending) return;
            if (ending && (endingStalledMs += stallMs) >= 1000) return;
            continue;
        }
        ssize_t n = ::write(1, s.data() + done, s.size() - done);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return;  // the terminal is gone; nothing more can be shown
        }
        done += size_t(n);
    }
}

void TerminalFrontend::setRaw(bool on) {
    if (!haveOriginalModes) return;
    if (on) {
        // Keys one by one without echo; Enter arrives as CR; Ctrl-S, Ctrl-Q
        // and Ctrl-V are keys. Ctrl-C still interrupts.
        termios t = originalModes;
        t.c_lflag &= ~tcflag_t(ICANON | ECHO | IEXTEN);
        t.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        ::tcsetattr(0, TCSANOW, &t);
        modesChanged = true;
    } else if (modesChanged) {
        ::tcsetattr(0, TCSANOW, &originalModes);
        modesChanged = false;
    }
}

void TerminalFrontend::lineText(const char* s, int n, uint8_t attr) {
    std::string out;
    if (!ttyOut) {
        // A file or a pipe gets the text itself: no CR, LF as the line end.
        for (int i = 0; i < n; ++i)
            if (s[i] != '\r') out += s[i];
        send(out);
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint8_t c = uint8_t(s[i]);
        if (c == '\n' || c == '\r' || c == 7 || c == 8) {
            // The line end in the default colours, so that no colour runs
            // into the next line when the terminal scrolls.
            if (c == '\n' && lineColour >= 0) {
                out += "\x1b[0m";
                lineColour = -1;
            }
            out += char(c);
            continue;
        }
        int want = attr == 0x07 ? -1 : attr;  // light grey on black is plain text
        if (want != lineColour) {
            out += "\x1b[0m";
            if (want >= 0) {
                out.back() = ';';
                out += colourParams(attr & 15, false, renderer.depth()) + ";" +
                       colourParams(attr >> 4, true, renderer.depth()) + "m";
            }
            lineColour = want;
        }
        appendCp437(out, c, utf8);
    }
    send(out);
}

void TerminalFrontend::enterFullScreen() {
    full = true;
    dirty = true;
    if (!ttyOut) return;
    if (lineColour >= 0) {
        send("\x1b[0m");
        lineColour = -1;
    }
    takeScreen(true);
}

void TerminalFrontend::takeScreen(bool first, bool enterAlternate) {
    std::string out;
    if (altScreen) {
        // After a child its output is there to be read until the program
        // draws again; only then is the alternate screen made sure of (a
        // full-screen child leaves it as it ends), since some terminals
        // clear it on every entry.
        if (enterAlternate)
            out += "\x1b[?1049h";
        else
            alternatePending = true;
    } else if (first) {
        // The lines on the terminal go up into its scroll-back, out of the
        // way of the picture.
        out += "\x1b[0m\x1b[999;1H";
        out.append(size_t(rows), '\n');
    }
    out += "\x1b[?7l";  // no automatic margins: column 80 of row 25 must not scroll
    if (mouseOn) out += "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
    send(out);
    screenTaken = true;
    pictureOnTerminal = true;
    renderer.invalidate();
    dirty = true;
}

void TerminalFrontend::releaseScreen(bool ending) {
    std::string out = "\x1b[0m";
    if (mouseOn) out += "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
    out += "\x1b[?7h\x1b[?25h";
    if (ending) {
        if (altScreen) {
            out += "\x1b[?1049l";
        } else if (lastStays) {
            out += "\x1b[25;1H\n";  // the shell goes on below the last screen
        } else {
            // Without an alternate screen the shell goes on where the
            // program left its cursor, as on DOS.
            const host::Screen& s = host::screen();
            char at[24];
            std::snprintf(at, sizeof at, "\x1b[%d;%dH", s.cursorRow, s.cursorColumn);
            out += at;
        }
    }
    send(out);
    screenTaken = false;
}

void TerminalFrontend::querySize() {
    winsize ws;
    if (ttyOut && ::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        columns = ws.ws_col;
        rows = ws.ws_row;
    }
}

void TerminalFrontend::waitForSize() {
    if (columns >= 80 && rows >= 25) return;
    int shownColumns = -1, shownRows = -1;
    while (columns < 80 || rows < 25) {
        if (columns != shownColumns || rows != shownRows) {
            char msg[200];
            std::snprintf(msg, sizeof msg,
                          "\x1b[0m\x1b[H\x1b[2J\x1b[?7hThis terminal is %d x %d. The program needs "
                          "80 x 25: enlarge the window to go on.\x1b[?7l",
                          columns, rows);
            send(msg);
            shownColumns = columns;
            shownRows = rows;
        }
        ::poll(nullptr, 0, 100);
        if (endSignal) endNow(endSignal, true);
        if (resized) {
            resized = 0;
            querySize();
        }
    }
    renderer.invalidate();
}

void TerminalFrontend::paint() {
    if (!full || !ttyOut || !screenTaken || !dirty) return;
    host::Screen& s = host::screen();
    if (holdAfterChild) {
        if (std::memcmp(afterChildCells, s.cells, sizeof afterChildCells) == 0) return;
        holdAfterChild = false;
    }
    if (!ending) waitForSize();
    if (alternatePending) {
        // 1047, not 1049: the cursor saved on the way in stays for the end.
        send("\x1b[?1047h");
        alternatePending = false;
        renderer.invalidate();
    }
    int mc = -1, mr = -1;
    const host::MouseState& m = host::mouse();
    if (m.installed && m.visibility == 0 && mouseSeen) {
        mc = m.x / 8 < 80 ? m.x / 8 : 79;
        mr = m.y / 8 < 25 ? m.y / 8 : 24;
    }
    send(renderer.update(s.cells, mc, mr, s.cursorColumn, s.cursorRow));
    dirty = false;
}

void TerminalFrontend::readInput(int timeoutMs) {
    pollfd w[2] = {{inputEnded ? -1 : 0, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    int ready = ::poll(w, 2, timeoutMs);
    if (w[1].revents & POLLIN) {
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
    }
    if (ready <= 0 || inputEnded || !(w[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    pollfd p{0, POLLIN, 0};
    char buf[512];
    std::vector<InputEvent> events;
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            inputEnded = true;
            break;
        }
        decoder.feed(buf, size_t(n));
        decoder.take(events, false);
        if (size_t(n) < sizeof buf && !decoder.incomplete()) break;
        // More is on its way: the rest of a long burst, or of a sequence.
        p.revents = 0;
        if (::poll(&p, 1, decoder.incomplete() ? sequenceMs : 0) <= 0) break;
    }
    decoder.take(events, true);
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Key) {
            if (keys.size() < 4096) keys.push_back(e.key);
        } else if (mouseOn) {
            mouseEvents.push_back(e);
        }
    }
    pollsSinceIdle = 0;
}

void TerminalFrontend::deliver() {
    while (!keys.empty() && host::pushKey(keys.front())) keys.pop_front();
    applyMouse();
}

void TerminalFrontend::applyMouse() {
    host::MouseState& m = host::mouse();
    while (!mouseEvents.empty()) {
        const InputEvent e = mouseEvents.front();
        bool inside = e.column >= 1 && e.column <= 80 && e.row >= 1 && e.row <= 25;
        uint16_t buttons = m.buttons;
        if (e.kind == InputEvent::MousePress && inside) buttons = uint16_t(buttons | (1u << e.button));
        if (e.kind == InputEvent::MouseRelease) buttons = uint16_t(buttons & ~(1u << e.button));
        if (e.kind == InputEvent::MouseReleaseAll) buttons = 0;
        // Each change of the buttons is held back until the program has read
        // the one before, so that a quick click is never lost.
        if (buttons != m.buttons && readingMouse && awaitingRead && m.reads == readsAtChange &&
            mouseEvents.size() < 64)
            break;
        mouseEvents.pop_front();
        if (e.kind == InputEvent::MousePress && !inside) continue;  // beside the picture
        int c = e.column < 1 ? 1 : e.column > 80 ? 80 : e.column;
        int r = e.row < 1 ? 1 : e.row > 25 ? 25 : e.row;
        m.x = uint16_t((c - 1) * 8);
        m.y = uint16_t((r - 1) * 8);
        if (buttons != m.buttons) {
            m.buttons = buttons;
            awaitingRead = true;
            readsAtChange = m.reads;
        }
        mouseSeen = true;
        dirty = true;
    }
}

void TerminalFrontend::handleSignals() {
    if (endSignal && !ending) endNow(endSignal, true);
    if (stopRequested) suspend();
    if (continued) {
        // Continued after a stop from outside: the shell may have changed
        // the modes, so they are taken again and the picture sent anew.
        continued = 0;
        setRaw(true);
        if (screenTaken) takeScreen(false, false);
    }
    if (resized) {
        resized = 0;
        querySize();
        renderer.invalidate();
        dirty = true;
    }
}

void TerminalFrontend::suspend() {
    stopRequested = 0;
    bool wasTaken = screenTaken;
    if (wasTaken) releaseScreen(false);
    if (wasTaken && altScreen) send("\x1b[?1049l");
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

void TerminalFrontend::endNow(int sig, bool reraise) {
    ending = true;
    if (reraise) reraiseSignal = sig;
    haltProgram(128 + sig);
}

void TerminalFrontend::beforeChild() {
    paint();
    if (screenTaken) releaseScreen(false);
    if (lineColour >= 0) {
        send("\x1b[0m");
        lineColour = -1;
    }
    if (full && ttyOut) {
        // A DOS child writes in the attribute the screen was cleared with;
        // here it writes in the terminal's colours in force, so those are
        // made that attribute, or a light theme would show its text dark on
        // light over the black screen.
        uint8_t a = textAttr();
        send("\x1b[0;" + colourParams(a & 15, false, renderer.depth()) + ";" +
             colourParams(a >> 4, true, renderer.depth()) + "m");
    }
    setRaw(false);
    childRunning = 1;
}

void TerminalFrontend::afterChild() {
    childRunning = 0;
    setRaw(true);
    decoder.clear();
    mouseEvents.clear();
    // Mouse reports were off: a button let go meanwhile was never seen.
    host::mouse().buttons = 0;
    awaitingRead = false;
    if (full && ttyOut) {
        takeScreen(false, false);
        std::memcpy(afterChildCells, host::screen().cells, sizeof afterChildCells);
        holdAfterChild = true;
    }
}

void TerminalFrontend::programEnd(int code) {
    ending = true;
    if (screenTaken) {
        holdAfterChild = false;
        dirty = true;
        paint();
        releaseScreen(true);
    } else if (lineColour >= 0) {
        send("\x1b[0m");
    }
    setRaw(false);
    if (reraiseSignal) {
        // Ended by a signal: the shell is told so by the same signal.
        ::signal(reraiseSignal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, reraiseSignal);
        ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
        ::raise(reraiseSignal);
    }
    std::exit(code);
}

TerminalFrontend theFrontend;

// A standard descriptor that the program was started without would be the
// next file it opens (its swap file as output or as keyboard): each closed
// one of 0 to 2 is given /dev/null before anything else is opened, or the
// root directory, which can be neither read nor written, where there is no
// /dev/null.
void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        int n = ::open("/dev/null", O_RDWR);
        if (n < 0) n = ::open("/", O_RDONLY | O_DIRECTORY);
        if (n >= 0 && n != fd) {
            ::dup2(n, fd);
            ::close(n);
        }
    }
}

}  // namespace

void start(int argc, char** argv, LastScreen last) {
    openStandardDescriptors();
    host::reset();
    host::setFrontend(&theFrontend);
    host::setCommandTailFromArgs(argc, argv);
    theFrontend.init(last);
}

}  // namespace terminal
