// The terminal front end: the simulated machine's screen, keyboard and mouse
// on the terminal the program runs in.
//
// Until the program's first clear or cursor move its text goes out as
// ordinary lines (plain bytes when standard output is not a terminal); from
// then on the 80 x 25 cells are the picture, and only the cells that changed
// are sent. Terminal modes are taken once, handed back around a child and at
// every end (modes.cpp); signals are acted on where the program polls
// (signals.cpp).
#include "platform/terminal/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/runtime.h"
#include "platform/host/machine.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/input.h"
#include "platform/terminal/internal.h"
#include "platform/terminal/render.h"
#include "platform/terminal/sequences.h"

namespace terminal {

Terminal tty;

namespace {

// An idle program sleeps until input arrives, a signal comes, or the clock's
// second changes (the menu counts idle seconds); while a mouse change waits
// for the program to read the one before, it looks again after this long.
// The first idle poll after work (a changed screen, a child's end) only
// looks: the program may have more ready (the next marked file, the saver
// again), which a sleep would hold up.
const int pendingMs = 20;
// How long the rest of an escape sequence may take to arrive before a lone
// Escape counts as the Escape key.
const int sequenceMs = 10;

bool startsWith(const char* s, const char* prefix) { return s && std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

// The keys that came from the terminal on their way to the BIOS buffer.
struct KeyFeed {
    InputDecoder decoder;
    std::deque<uint16_t> keys;
    bool ended = false;      // the terminal hung up or the piped input ran out
    int pollsSinceIdle = 0;  // polls since the program last went idle or input came
};

// The mouse reports on their way to the driver's state.
struct MouseFeed {
    std::deque<InputEvent> events;
    bool seen = false;          // a report has come: the mouse cursor has a place
    bool awaitingRead = false;  // a button change the program has not read yet
    unsigned readsAtChange = 0;
    bool reading = true;  // the program read the mouse between its last two idle polls
    unsigned readsAtIdle = 0;
};

class TerminalFrontend : public host::Frontend {
public:
    void init(const char* program, LastScreen last);

    void pump() override {
        handleSignals();
        readInput(0);
        deliver();
        // A program that polls without ever finding itself idle (waiting for
        // a button to come up, say) must not burn a core either.
        if (++input.pollsSinceIdle > 500) {
            input.pollsSinceIdle = 0;
            paint();
            readInput(1);
            deliver();
        }
    }

    void idle() override {
        input.pollsSinceIdle = 0;
        bool rest = !workSinceIdle;
        workSinceIdle = false;
        // A program that goes from one idle poll to the next without reading
        // the mouse (switched off, or a screen that waits for a key) is not
        // reading it: button changes are not held for it, so that a click
        // made meanwhile cannot act when it reads the mouse again.
        mouse.reading = host::mouse().reads != mouse.readsAtIdle;
        mouse.readsAtIdle = host::mouse().reads;
        paint();
        if (input.ended && !tty.end.underWay && input.keys.empty() && host::keysWaiting() == 0) {
            // The terminal hung up or the piped input ran out: nothing can
            // ever arrive. A report that waits for its key before the end
            // gets Enter, so that its exit code stands; any other wait ends
            // the program as on a hang-up.
            if (!host::waitingForKeyBeforeEnd()) endNow(SIGHUP, false);
            host::pushKey(0x1C0D);
            return;
        }
        readInput(!rest ? 0 : mouse.events.empty() ? msToNextSecond() : pendingMs);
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

    void screenChanged() override {
        tty.screen.dirty = true;
        workSinceIdle = true;
    }

    void working() override { handleEndOrStop(); }

    int endRequest() override {
        int sig = endSignal();
        return sig == SIGTERM || sig == SIGHUP ? sig : 0;
    }

    void mouseReset() override {
        // The driver starts from nothing: reports made before the reset are gone.
        mouse.events.clear();
        mouse.awaitingRead = false;
    }

    void childStopped(int sig) override { stopWithChild(sig); }

    void lineText(const char* s, int n, uint8_t attr) override;
    bool keyReportWaits() override;
    void enterFullScreen() override;
    void beforeChild() override;
    void afterChild() override;
    [[noreturn]] void programEnd(int code) override;

private:
    void plainLineColours();
    void paint();
    void readInput(int timeoutMs);
    void deliver();
    void applyMouse();

    KeyFeed input;
    MouseFeed mouse;
    bool workSinceIdle = false;   // the screen changed or a child ran since the last idle poll
    bool reportToErrors = false;  // the line of a report that waits for no key is under way
};

void TerminalFrontend::init(const char* program, LastScreen last) {
    const char* slash = program ? std::strrchr(program, '/') : nullptr;
    tty.name = slash ? slash + 1 : program ? program : "";
    Capabilities& can = tty.can;
    can.ttyIn = ::isatty(0);
    can.ttyOut = ::isatty(1);
    const char* term = std::getenv("TERM");
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    // Without any locale set up (a bare container) the terminal is taken to
    // speak UTF-8, as nearly all do; a locale with another character set
    // gets ASCII.
    can.utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0;
    std::setlocale(LC_CTYPE, "C");  // the rest of the program keeps the C rules
    tty.screen.renderer = Renderer(colourDepthFor(term, std::getenv("COLORTERM")), can.utf8);
    input.decoder = InputDecoder(can.utf8 || !can.ttyIn);
    // The Linux console has no alternate screen.
    can.lastStays = last == LastScreen::stays;
    can.alternateScreen = !can.lastStays && !startsWith(term, "linux");
    can.dumb = startsWith(term, "dumb");
    can.mouse = can.ttyIn && can.ttyOut && !can.dumb;
    host::mouse().installed = can.mouse;

    keepOriginalModes();
    setRaw(true);
    installHandlers();
    querySize();
}

// The line end and every hand-over leave the terminal in its own colours.
void TerminalFrontend::plainLineColours() {
    if (tty.screen.lineColour < 0) return;
    send(sequence::plainColours);
    tty.screen.lineColour = -1;
}

void TerminalFrontend::lineText(const char* s, int n, uint8_t attr) {
    ScreenState& screen = tty.screen;
    std::string out;
    if (!tty.can.ttyOut) {
        // A file or a pipe gets the text itself: no CR, LF as the line end;
        // the line of a report that waits for no key goes to standard error.
        for (int i = 0; i < n; ++i)
            if (s[i] != '\r') out += s[i];
        if (!reportToErrors) {
            send(out);
            return;
        }
        ssize_t r = ::write(2, out.data(), out.size());
        (void)r;
        if (out.find('\n') != std::string::npos) reportToErrors = false;
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint8_t c = uint8_t(s[i]);
        if (c == '\n' || c == '\r' || c == 7 || c == 8) {
            // The line end in the default colours, so that no colour runs
            // into the next line when the terminal scrolls.
            if (c == '\n' && screen.lineColour >= 0) {
                out += sequence::plainColours;
                screen.lineColour = -1;
            }
            out += char(c);
            continue;
        }
        int want = attr == 0x07 ? -1 : attr;  // light grey on black is plain text
        if (want != screen.lineColour) {
            if (want >= 0)
                out += attrColours(attr, screen.renderer.depth());
            else
                out += sequence::plainColours;
            screen.lineColour = want;
        }
        appendCp437(out, c, tty.can.utf8);
    }
    send(out);
}

bool TerminalFrontend::keyReportWaits() {
    // Standard output is a file or a pipe: nobody sees a question there.
    if (tty.can.ttyOut || tty.screen.full) return true;
    reportToErrors = true;
    return false;
}

void TerminalFrontend::enterFullScreen() {
    // The picture needs a terminal that places the cursor: without one (no
    // terminal on standard output, or TERM=dumb) the program says so in one
    // line and ends in order, rather than wait for keys nobody sees asked for.
    if (!tty.can.ttyOut || tty.can.dumb) {
        std::string line = tty.name + ": needs a terminal (standard output is not one, or TERM is dumb)\n";
        ssize_t r = ::write(2, line.data(), line.size());
        (void)r;
        tty.end.underWay = true;
        haltProgram(noTerminalCode);
    }
    tty.screen.full = true;
    tty.screen.dirty = true;
    if (!tty.can.ttyOut) return;
    plainLineColours();
    takeScreen(true);
}

void TerminalFrontend::paint() {
    ScreenState& screen = tty.screen;
    if (!screen.full || !tty.can.ttyOut || !screen.taken || !screen.dirty) return;
    host::Screen& s = host::screen();
    if (screen.holdAfterChild) {
        if (std::memcmp(screen.afterChildCells, s.cells, sizeof screen.afterChildCells) == 0) return;
        screen.holdAfterChild = false;
    }
    if (!tty.end.underWay) waitForSize();
    if (screen.alternatePending) {
        // Not the entry that saves the cursor: the one saved on the way in
        // stays for the end.
        send(sequence::alternateReenter);
        screen.alternatePending = false;
        screen.renderer.invalidate();
    }
    int mc = -1, mr = -1;
    const host::MouseState& m = host::mouse();
    if (m.installed && m.visibility == 0 && mouse.seen) {
        mc = m.x / 8 < 80 ? m.x / 8 : 79;
        mr = m.y / 8 < 25 ? m.y / 8 : 24;
    }
    std::string out = screen.renderer.update(s.cells, mc, mr, s.cursorColumn, s.cursorRow);
    // The cursor is hidden while the program hides it (the menu, the colour
    // screen), as the DOS build hides it.
    int shown = s.cursorHidden ? 0 : 1;
    if (shown != screen.cursorShownState) {
        out += shown ? sequence::cursorShown : sequence::cursorHidden;
        screen.cursorShownState = shown;
    }
    send(out);
    screen.dirty = false;
}

void TerminalFrontend::readInput(int timeoutMs) {
    pollfd w[2] = {{input.ended ? -1 : 0, POLLIN, 0}, {wakeDescriptor(), POLLIN, 0}};
    int ready = ::poll(w, 2, timeoutMs);
    if (w[1].revents & POLLIN) drainWakes();
    if (ready <= 0 || input.ended || !(w[0].revents & (POLLIN | POLLHUP | POLLERR))) return;
    pollfd p{0, POLLIN, 0};
    char buf[512];
    std::vector<InputEvent> events;
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            input.ended = true;
            break;
        }
        input.decoder.feed(buf, size_t(n));
        input.decoder.take(events, false);
        if (size_t(n) < sizeof buf && !input.decoder.incomplete()) break;
        // More is on its way: the rest of a long burst, or of a sequence.
        p.revents = 0;
        if (::poll(&p, 1, input.decoder.incomplete() ? sequenceMs : 0) <= 0) break;
    }
    input.decoder.take(events, true);
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::Key) {
            if (input.keys.size() < 4096) input.keys.push_back(e.key);
        } else if (tty.can.mouse) {
            mouse.events.push_back(e);
        }
    }
    input.pollsSinceIdle = 0;
}

void TerminalFrontend::deliver() {
    while (!input.keys.empty() && host::pushKey(input.keys.front())) input.keys.pop_front();
    applyMouse();
}

void TerminalFrontend::applyMouse() {
    host::MouseState& m = host::mouse();
    while (!mouse.events.empty()) {
        const InputEvent e = mouse.events.front();
        bool inside = e.column >= 1 && e.column <= 80 && e.row >= 1 && e.row <= 25;
        uint16_t buttons = m.buttons;
        if (e.kind == InputEvent::MousePress && inside) buttons = uint16_t(buttons | (1u << e.button));
        if (e.kind == InputEvent::MouseRelease) buttons = uint16_t(buttons & ~(1u << e.button));
        if (e.kind == InputEvent::MouseReleaseAll) buttons = 0;
        // Each change of the buttons is held back until the program has read
        // the one before, so that a quick click is never lost.
        if (buttons != m.buttons && mouse.reading && mouse.awaitingRead && m.reads == mouse.readsAtChange &&
            mouse.events.size() < 64)
            break;
        mouse.events.pop_front();
        if (e.kind == InputEvent::MousePress && !inside) continue;  // beside the picture
        int c = e.column < 1 ? 1 : e.column > 80 ? 80 : e.column;
        int r = e.row < 1 ? 1 : e.row > 25 ? 25 : e.row;
        m.x = uint16_t((c - 1) * 8);
        m.y = uint16_t((r - 1) * 8);
        if (buttons != m.buttons) {
            m.buttons = buttons;
            mouse.awaitingRead = true;
            mouse.readsAtChange = m.reads;
        }
        mouse.seen = true;
        tty.screen.dirty = true;
    }
}

void TerminalFrontend::beforeChild() {
    // The terminal shows the simulated screen before every run, also when
    // its cells have not changed since the last child's output was left
    // standing (that child only wrote text, and the next run clears again).
    if (tty.screen.holdAfterChild) {
        tty.screen.holdAfterChild = false;
        tty.screen.dirty = true;
    }
    paint();
    if (tty.screen.taken) releaseScreen(false);
    plainLineColours();
    if (tty.screen.full && tty.can.ttyOut) {
        // A DOS child writes in the attribute the screen was cleared with;
        // here it writes in the terminal's colours in force, so those are
        // made that attribute, or a light theme would show its text dark on
        // light over the black screen.
        send(attrColours(textAttr(), tty.screen.renderer.depth()));
    }
    setRaw(false);
    setChildRunning(true);
}

void TerminalFrontend::afterChild() {
    workSinceIdle = true;
    setChildRunning(false);
    setRaw(true);
    input.decoder.clear();
    mouse.events.clear();
    // Mouse reports were off: a button let go meanwhile was never seen.
    host::mouse().buttons = 0;
    mouse.awaitingRead = false;
    ScreenState& screen = tty.screen;
    if (screen.full && tty.can.ttyOut) {
        takeScreen(false, false);
        std::memcpy(screen.afterChildCells, host::screen().cells, sizeof screen.afterChildCells);
        screen.holdAfterChild = true;
    }
}

void TerminalFrontend::programEnd(int code) {
    tty.end.underWay = true;
    if (tty.screen.taken) {
        tty.screen.holdAfterChild = false;
        tty.screen.dirty = true;
        paint();
        releaseScreen(true);
        // The user's screen is back: the lines that tell why the program
        // ended (a fatal end's report) are written on it, where they stay.
        std::string report = host::reportLines();
        if (tty.can.alternateScreen && !report.empty()) {
            lineText(report.data(), int(report.size()), 0x07);
            plainLineColours();
        }
    } else {
        plainLineColours();
    }
    setRaw(false);
    endProcess(code);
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
    host::installUserDrivers();
    host::setFrontend(&theFrontend);
    // The Linux forms of the two requests, alone on the command line, are
    // the DOS ones.
    static char usage[] = "/?", version[] = "/ver";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) argv[1] = usage;
    if (argc == 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) argv[1] = version;
    host::setCommandTailFromArgs(argc, argv);
    theFrontend.init(argc > 0 ? argv[0] : nullptr, last);
    host::programStarts();
}

}  // namespace terminal
