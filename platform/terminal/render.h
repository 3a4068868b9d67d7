// The picture on a terminal: the 80 x 25 cells as escape sequences.
//
// A front buffer holds what the terminal shows; an update sends only the
// cells that differ from it, with the shortest cursor moves and the colour
// changes that are needed.
#ifndef TARVELLO_TERMINAL_RENDER_H
#define TARVELLO_TERMINAL_RENDER_H

#include <cstdint>
#include <string>

#include "platform/host/machine.h"

namespace terminal {

enum class ColourDepth { ansi16, xterm256, direct };

// The colours a terminal can show, from TERM and COLORTERM as the terminal
// sets them.
ColourDepth colourDepthFor(const char* term, const char* colorterm);

// The SGR parameters (without CSI and "m") that select PC colour 0 to 15 as
// foreground or background.
std::string colourParams(int pcColour, bool background, ColourDepth depth);
// The sequence that sets the terminal's colours to a PC attribute (foreground
// in the low four bits, background in the high four), from its defaults.
std::string attrColours(uint8_t attr, ColourDepth depth);

class Renderer {
public:
    Renderer(ColourDepth depth, bool utf8) : colours(depth), utf8(utf8) {}
    ColourDepth depth() const { return colours; }
    // The next update clears the terminal and sends every cell.
    void invalidate() { valid = false; }
    // The sequences that bring the terminal from the front buffer to cells,
    // with the mouse cursor (0-based column and row, -1 for none) drawn
    // inverted, and the terminal's cursor put at the machine's cursor.
    std::string update(const host::Cell (&cells)[25][80], int mouseColumn, int mouseRow, int cursorColumn,
                       int cursorRow);

private:
    void moveTo(std::string& out, int column, int row);
    void setColours(std::string& out, int fore, int back);
    ColourDepth colours;
    bool utf8;
    bool valid = false;
    host::Cell front[25][80];
    int fore = -1, back = -1;       // colours in force on the terminal; -1 unknown
    int atColumn = -1, atRow = -1;  // the terminal's cursor, 0-based; -1 unknown
};

// The attribute the DOS text-mode mouse cursor gives its cell: the default
// masks AND 77FFh and XOR 7700h keep the character and invert both colours,
// dropping blink and intensity.
inline uint8_t mouseCursorAttr(uint8_t attr) { return uint8_t((attr & 0x77) ^ 0x77); }

}  // namespace terminal

#endif
