// The terminal's modes and output: raw mode, taking the screen for the
// picture and giving it back, and waiting for a window large enough.
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/terminal/internal.h"
#include "platform/terminal/sequences.h"

namespace terminal {

namespace {

// How long output waits at a time for a terminal that takes none.
const int stallMs = 100;

termios originalModes;
bool haveOriginalModes = false;
bool modesChanged = false;

}  // namespace

void send(std::string_view s) {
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
            if (endSignal() && !tty.end.underWay) return;
            if (tty.end.underWay && (tty.end.stalledMs += stallMs) >= 1000) return;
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

void keepOriginalModes() {
    if (tty.can.ttyIn && ::tcgetattr(0, &originalModes) == 0) haveOriginalModes = true;
}

// Also called from the crash handler: tcsetattr is safe in a handler.
void setRaw(bool on) {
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

void takeScreen(bool first, bool enterAlternate) {
    ScreenState& screen = tty.screen;
    std::string out;
    if (tty.can.alternateScreen) {
        // After a child its output is there to be read until the program
        // draws again; only then is the alternate screen made sure of (a
        // full-screen child leaves it as it ends), since some terminals
        // clear it on every entry.
        if (enterAlternate)
            out += sequence::alternateEnter;
        else
            screen.alternatePending = true;
    } else if (first) {
        // The lines on the terminal go up into its scroll-back, out of the
        // way of the picture.
        out += sequence::plainColours;
        out += sequence::cursorAt(999, 1);
        out.append(size_t(screen.rows), '\n');
    }
    // What a child left set goes first: a scroll region would make the
    // picture scroll within it.
    if (!first) {
        out += sequence::scrollRegionResetInPlace;
        out += sequence::childModesReset;
    }
    out += sequence::marginsOff;
    if (tty.can.mouse) out += sequence::mouseReportsOn;
    send(out);
    screen.cursorShownState = -1;
    screen.taken = true;
    screen.everTaken = true;
    screen.renderer.invalidate();
    screen.dirty = true;
}

void releaseScreen(bool ending) {
    std::string out(sequence::plainColours);
    if (tty.can.mouse) out += sequence::mouseReportsOff;
    out += sequence::marginsOn;
    out += sequence::cursorShown;
    tty.screen.cursorShownState = -1;
    if (ending) {
        // The shell gets the terminal as it was before the program, also
        // where the last child changed it and the program never drew again;
        // then the cursor goes where the shell goes on.
        out += sequence::scrollRegionReset;
        out += sequence::childModesReset;
        out += sequence::originModeReset;
        if (tty.can.alternateScreen) {
            out += sequence::alternateLeave;
        } else {
            // Without an alternate screen (and where the last screen stays)
            // the shell goes on where the program left its cursor, as on DOS.
            const host::Screen& s = host::screen();
            out += sequence::cursorAt(s.cursorRow, s.cursorColumn);
        }
    }
    send(out);
    tty.screen.taken = false;
}

void querySize() {
    winsize ws;
    if (tty.can.ttyOut && ::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        tty.screen.columns = ws.ws_col;
        tty.screen.rows = ws.ws_row;
    }
}

void waitForSize() {
    ScreenState& screen = tty.screen;
    if (screen.columns >= 80 && screen.rows >= 25) return;
    int shownColumns = -1, shownRows = -1;
    while (screen.columns < 80 || screen.rows < 25) {
        if (screen.columns != shownColumns || screen.rows != shownRows) {
            char text[120];
            std::snprintf(text, sizeof text,
                          "This terminal is %d x %d. The program needs 80 x 25: enlarge the window to go on.",
                          screen.columns, screen.rows);
            std::string out(sequence::plainColours);
            out += sequence::cursorHome;
            out += sequence::clearAll;
            out += sequence::marginsOn;
            out += text;
            out += sequence::marginsOff;
            send(out);
            shownColumns = screen.columns;
            shownRows = screen.rows;
        }
        ::poll(nullptr, 0, 100);
        if (endSignal()) endNow(endSignal(), true);
        if (takeResize()) querySize();
    }
    screen.renderer.invalidate();
}

}  // namespace terminal
