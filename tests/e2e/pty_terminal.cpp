#include "tests/e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include <vterm.h>

#include "tests/e2e/pc_colours.h"

namespace e2e {

namespace {

int pcColour(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return -1;
    int k;
    if (!VTERM_COLOR_IS_INDEXED(&c))
        k = pcForRgb(c.rgb.red, c.rgb.green, c.rgb.blue);
    else if (c.indexed.idx < 16)
        k = pcForAnsi[c.indexed.idx];
    else
        k = pcForXterm256(c.indexed.idx);
    return k >= 0 ? k : -2;
}

std::string raw(const VTermColor& c, bool background) {
    if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return "default";
    char buf[16];
    if (VTERM_COLOR_IS_INDEXED(&c))
        std::snprintf(buf, sizeof buf, "i%d", c.indexed.idx);
    else
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.rgb.red, c.rgb.green, c.rgb.blue);
    return buf;
}

void appendUtf8(std::string& out, uint32_t u) {
    if (u < 0x80)
        out += char(u);
    else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

int onProp(VTermProp prop, VTermValue* val, void* user) {
    PtyTerminal* t = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_ALTSCREEN) t->altScreen = val->boolean;
    if (prop == VTERM_PROP_CURSORVISIBLE) t->cursorVisible = val->boolean;
    if (prop == VTERM_PROP_MOUSE) t->mouseMode = val->number;
    return 1;
}

VTermScreenCallbacks callbacks = {nullptr, nullptr, nullptr, onProp, nullptr, nullptr, nullptr, nullptr};

}  // namespace

std::string buildDir() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self(buf, n > 0 ? size_t(n) : 0);
    return self.substr(0, self.rfind('/'));
}

PtyTerminal::PtyTerminal(int columns, int rows) : width(columns), height(rows) {
    vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_set_callbacks(screen, &callbacks, this);
    vterm_screen_reset(screen, 1);
}

PtyTerminal::~PtyTerminal() {
    if (child > 0 && status < 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    if (master >= 0) ::close(master);
    vterm_free(vt);
}

void PtyTerminal::start(const std::vector<std::string>& argv, const std::string& dir,
                        const std::vector<std::string>& env) {
    winsize ws{};
    ws.ws_col = uint16_t(width);
    ws.ws_row = uint16_t(height);
    child = ::forkpty(&master, nullptr, nullptr, &ws);
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) _exit(126);
        ::setenv("TERM", "xterm-256color", 1);
        ::unsetenv("COLORTERM");
        ::setenv("LC_ALL", "C.UTF-8", 1);
        for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        _exit(127);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

void PtyTerminal::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += size_t(n);
        else
            pumpOnce(5);
    }
}

void PtyTerminal::pumpOnce(int ms) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) return;
    char buf[65536];
    ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
        vterm_input_write(vt, buf, size_t(n));
        bytesReceived += size_t(n);
        received.append(buf, size_t(n));
    } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        ::poll(nullptr, 0, ms);  // the program has gone: nothing more to read
    }
}

bool PtyTerminal::waitFor(const std::function<bool()>& cond, int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        pumpOnce(10);
    }
}

bool PtyTerminal::waitForText(const std::string& s, int ms) {
    return waitFor([&] { return contains(s); }, ms);
}

void PtyTerminal::settle(int ms) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) pumpOnce(10);
}

int PtyTerminal::waitExit(int ms, bool readOutput) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (status < 0) {
        int st;
        pid_t r = ::wait4(child, &st, WNOHANG, &usage);
        if (r == child) {
            status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) return -1;
        if (readOutput)
            pumpOnce(10);
        else
            ::usleep(10000);
    }
    settle(30);
    return status;
}

void PtyTerminal::signal(int sig) { ::kill(child, sig); }

void PtyTerminal::resize(int columns, int rows) {
    width = columns;
    height = rows;
    winsize ws{};
    ws.ws_col = uint16_t(columns);
    ws.ws_row = uint16_t(rows);
    ::ioctl(master, TIOCSWINSZ, &ws);
    vterm_set_size(vt, rows, columns);
}

std::string PtyTerminal::row(int r, int w) const {
    std::string out;
    for (int c = 0; c < w && c < width; ++c) {
        VTermScreenCell cell;
        VTermPos pos{r - 1, c};
        if (!vterm_screen_get_cell(screen, pos, &cell) || cell.chars[0] == 0)
            out += ' ';
        else
            appendUtf8(out, cell.chars[0]);
    }
    return out;
}

std::string PtyTerminal::text() const {
    std::string out;
    for (int r = 1; r <= height; ++r) out += row(r, width) + "\n";
    return out;
}

int PtyTerminal::fore(int column, int r) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r - 1, column - 1}, &cell);
    return pcColour(cell.fg, false);
}

int PtyTerminal::back(int column, int r) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r - 1, column - 1}, &cell);
    return pcColour(cell.bg, true);
}

std::string PtyTerminal::foreRaw(int column, int r) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r - 1, column - 1}, &cell);
    return raw(cell.fg, false);
}

std::string PtyTerminal::backRaw(int column, int r) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r - 1, column - 1}, &cell);
    return raw(cell.bg, true);
}

namespace {

VTermColor rgbOf(const std::string& hex) {
    VTermColor c;
    unsigned v = unsigned(std::strtoul(hex.c_str() + 1, nullptr, 16));
    vterm_color_rgb(&c, uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v));
    return c;
}

}  // namespace

void PtyTerminal::setTheme(const std::string& fore, const std::string& back) {
    themeFore = fore;
    themeBack = back;
    VTermColor f = rgbOf(fore), b = rgbOf(back);
    vterm_state_set_default_colors(vterm_obtain_state(vt), &f, &b);
    vterm_screen_reset(screen, 1);
}

std::string PtyTerminal::foreShown(int column, int r) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r - 1, column - 1}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return themeFore;
    vterm_screen_convert_color_to_rgb(screen, &cell.fg);
    return raw(cell.fg, false);
}

std::string PtyTerminal::backShown(int column, int r) const {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen, VTermPos{r - 1, column - 1}, &cell);
    if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) return themeBack;
    vterm_screen_convert_color_to_rgb(screen, &cell.bg);
    return raw(cell.bg, true);
}

int PtyTerminal::cursorColumn() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p.col + 1;
}

int PtyTerminal::cursorRow() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &p);
    return p.row + 1;
}

termios PtyTerminal::modes() const {
    termios t{};
    ::tcgetattr(master, &t);
    return t;
}

}  // namespace e2e
