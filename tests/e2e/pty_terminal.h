// A program run in a pseudo-terminal and read back through a terminal
// emulator (libvterm): what a user would see in an xterm-like window.
#ifndef TARVELLO_TESTS_E2E_PTY_TERMINAL_H
#define TARVELLO_TESTS_E2E_PTY_TERMINAL_H

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace e2e {

// The directory of the built executables.
std::string buildDir();

class PtyTerminal {
public:
    PtyTerminal(int columns = 80, int rows = 25);
    ~PtyTerminal();
    // Starts argv[0] (a path) in dir with these extra environment settings
    // ("NAME=value"); TERM is xterm-256color unless env sets it.
    void start(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env = {});
    void send(const std::string& bytes);
    // Reads the program's output until cond holds or ms pass (the default
    // limits only catch a hang, also on a loaded machine).
    bool waitFor(const std::function<bool()>& cond, int ms = 30000);
    bool waitForText(const std::string& text, int ms = 30000);
    // Reads whatever arrives within ms.
    void settle(int ms = 150);
    // Waits for the end: exit code, or 128 + signal; -1 when it does not end.
    // Without readOutput the program's output is left unread meanwhile, as
    // by a terminal that has stopped taking it.
    int waitExit(int ms = 30000, bool readOutput = true);
    void signal(int sig);
    void resize(int columns, int rows);

    // Row r (1-based) of the emulated screen as UTF-8, columns 1 to width.
    std::string row(int r, int width = 80) const;
    std::string text() const;
    bool contains(const std::string& s) const { return text().find(s) != std::string::npos; }
    // Colours of a cell as PC colour numbers 0 to 15, matched from what the
    // terminal shows; -1 for the terminal's default colour, -2 for another.
    int fore(int column, int row) const;
    int back(int column, int row) const;
    // The colour as the program sent it: "i<n>" indexed, "#rrggbb", or "default".
    std::string foreRaw(int column, int row) const;
    std::string backRaw(int column, int row) const;
    // The colour a user sees in a cell, "#rrggbb", with the terminal's
    // default colours taken from its theme (see setTheme).
    std::string foreShown(int column, int row) const;
    std::string backShown(int column, int row) const;
    // The terminal's own default foreground and background ("#rrggbb"), as a
    // user's theme sets them; before start. Unset, white on black.
    void setTheme(const std::string& fore, const std::string& back);
    int cursorColumn() const;
    int cursorRow() const;

    bool altScreen = false;
    bool cursorVisible = true;
    int mouseMode = 0;  // 0 none, 1 clicks, 2 drags, 3 all motion
    size_t bytesReceived = 0;
    std::string received;  // everything the program sent
    // What the program used, all its threads, once waitExit saw it end.
    struct rusage usage {};
    termios modes() const;
    pid_t pid() const { return child; }

    // Reads what arrives within ms, returning as soon as something does.
    void readSome(int ms) { pumpOnce(ms); }

private:
    void pumpOnce(int ms);
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    pid_t child = -1;
    int status = -1;
    int width, height;
    std::string themeFore = "#ffffff", themeBack = "#000000";
};

}  // namespace e2e

#endif
