// The escape sequences the front end sends, each named once (xterm's
// numbering; the Linux console and the other xterm-like terminals take the
// same).
#ifndef TARVELLO_TERMINAL_SEQUENCES_H
#define TARVELLO_TERMINAL_SEQUENCES_H

#include <cstdio>
#include <string>
#include <string_view>

namespace terminal::sequence {

// The terminal's own default colours and intensity.
inline constexpr std::string_view plainColours = "\x1b[0m";
inline constexpr std::string_view cursorHome = "\x1b[H";
inline constexpr std::string_view clearAll = "\x1b[2J";
// Automatic margins: off, so that writing column 80 of row 25 does not scroll.
inline constexpr std::string_view marginsOn = "\x1b[?7h";
inline constexpr std::string_view marginsOff = "\x1b[?7l";
inline constexpr std::string_view cursorShown = "\x1b[?25h";
inline constexpr std::string_view cursorHidden = "\x1b[?25l";
// What a child may have left set, put back to the power-on state: the scroll
// region (the whole screen), insert mode, the character set G0 and the shift
// to it, the keypad and cursor keys in their normal modes, bracketed paste,
// focus reports and the other mouse encodings, the cursor's shape, and
// origin mode. Resetting the scroll region or origin mode moves the cursor
// home: after a child, whose output may still be read, the cursor is saved
// and put back around the first, and the second waits for the end.
inline constexpr std::string_view scrollRegionReset = "\x1b[r";
inline constexpr std::string_view scrollRegionResetInPlace = "\x1b"
                                                             "7\x1b[r\x1b"
                                                             "8";
inline constexpr std::string_view childModesReset =
    "\x1b[4l\x1b(B\x0f\x1b>\x1b[?1l\x1b[?2004l\x1b[?1004l\x1b[?1005l\x1b[?1015l\x1b[0 q";
inline constexpr std::string_view originModeReset = "\x1b[?6l";
// The alternate screen with the cursor saved on the way in and put back on
// the way out; the second form enters without saving it again.
inline constexpr std::string_view alternateEnter = "\x1b[?1049h";
inline constexpr std::string_view alternateLeave = "\x1b[?1049l";
inline constexpr std::string_view alternateReenter = "\x1b[?1047h";
// Mouse reporting: clicks, drags and all motion, in the SGR form; switched
// off in the reverse order.
inline constexpr std::string_view mouseReportsOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
inline constexpr std::string_view mouseReportsOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// The cursor to a cell, 1-based; a row beyond the terminal's last means the
// last.
inline std::string cursorAt(int row, int column) {
    char at[32];
    std::snprintf(at, sizeof at, "\x1b[%d;%dH", row, column);
    return at;
}

}  // namespace terminal::sequence

#endif
