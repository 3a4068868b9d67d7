#include "platform/terminal/render.h"

#include <cstdio>
#include <cstring>

#include "platform/terminal/cp437.h"
#include "platform/terminal/sequences.h"

namespace terminal {

namespace {

// The VGA text palette.
// clang-format off
const uint8_t palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
// clang-format on

// The nearest colours of the xterm 256-colour cube and grey ramp; the first
// sixteen entries are left alone because terminal themes change them.
const uint8_t nearest256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

// PC colour order (blue first) against ANSI order (red first).
const uint8_t ansiOrder[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool contains(const char* s, const char* part) { return s && std::strstr(s, part); }

}  // namespace

ColourDepth colourDepthFor(const char* term, const char* colorterm) {
    if (contains(colorterm, "truecolor") || contains(colorterm, "24bit")) return ColourDepth::direct;
    if (contains(term, "256color") || contains(term, "direct")) return ColourDepth::xterm256;
    return ColourDepth::ansi16;
}

std::string colourParams(int c, bool background, ColourDepth depth) {
    char buf[32];
    switch (depth) {
    case ColourDepth::direct:
        std::snprintf(buf, sizeof buf, "%d;2;%d;%d;%d", background ? 48 : 38, palette[c][0], palette[c][1],
                      palette[c][2]);
        break;
    case ColourDepth::xterm256:
        std::snprintf(buf, sizeof buf, "%d;5;%d", background ? 48 : 38, nearest256[c]);
        break;
    default:
        std::snprintf(buf, sizeof buf, "%d", (background ? 40 : 30) + (c >= 8 ? 60 : 0) + ansiOrder[c & 7]);
        break;
    }
    return buf;
}

std::string attrColours(uint8_t attr, ColourDepth depth) {
    return "\x1b[0;" + colourParams(attr & 15, false, depth) + ";" + colourParams(attr >> 4, true, depth) + "m";
}

void Renderer::moveTo(std::string& out, int column, int row) {
    if (column == atColumn && row == atRow) return;
    char buf[32];
    if (row == atRow && column > atColumn && atColumn >= 0) {
        int n = column - atColumn;
        if (n == 1)
            out += "\x1b[C";
        else {
            std::snprintf(buf, sizeof buf, "\x1b[%dC", n);
            out += buf;
        }
    } else if (column == 0) {
        std::snprintf(buf, sizeof buf, "\x1b[%dH", row + 1);
        out += buf;
    } else {
        out += sequence::cursorAt(row + 1, column + 1);
    }
    atColumn = column;
    atRow = row;
}

void Renderer::setColours(std::string& out, int f, int b) {
    if (f == fore && b == back) return;
    out += "\x1b[";
    // The Linux console shows bright foregrounds in bold and keeps the bold
    // for a plain colour that follows: normal intensity first.
    if (colours == ColourDepth::ansi16 && f != fore && f < 8 && (fore < 0 || fore >= 8)) out += "22;";
    if (f != fore) out += colourParams(f, false, colours);
    if (b != back) {
        if (f != fore) out += ';';
        out += colourParams(b, true, colours);
    }
    out += 'm';
    fore = f;
    back = b;
}

std::string Renderer::update(const host::Cell (&cells)[25][80], int mouseColumn, int mouseRow, int cursorColumn,
                             int cursorRow) {
    std::string out;
    bool all = !valid;
    if (all) {
        // Default colours for the area beyond the 80 x 25 picture.
        out += sequence::plainColours;
        out += sequence::cursorHome;
        out += sequence::clearAll;
        fore = back = -1;
        atColumn = atRow = 0;
        valid = true;
    }
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            host::Cell cell = cells[r][c];
            if (c == mouseColumn && r == mouseRow)
                cell = host::makeCell(host::cellChar(cell), mouseCursorAttr(host::cellAttr(cell)));
            if (!all && cell == front[r][c]) continue;
            // A short run of unchanged cells in the colours in force costs
            // less sent again than a cursor move around it.
            if (atRow == r && atColumn >= 0 && atColumn < c && c - atColumn <= 3) {
                bool cheap = true;
                for (int k = atColumn; k < c && cheap; ++k) {
                    uint8_t a = host::cellAttr(front[r][k]);
                    cheap = (a & 15) == fore && (a >> 4) == back && host::cellChar(front[r][k]) < 0x80 &&
                            !(k == mouseColumn && r == mouseRow);
                }
                if (cheap)
                    for (int k = atColumn; k < c; ++k) appendCp437(out, host::cellChar(front[r][k]), utf8);
                if (cheap) atColumn = c;
            }
            moveTo(out, c, r);
            uint8_t a = host::cellAttr(cell);
            // The blink bit shows as a bright background, as on a VGA with
            // blinking turned off.
            setColours(out, a & 15, a >> 4);
            appendCp437(out, host::cellChar(cell), utf8);
            front[r][c] = cell;
            // Without automatic margins the cursor stays in column 80.
            atColumn = c == 79 ? -1 : c + 1;
            if (c == 79) atRow = -1;
        }
    }
    if (cursorColumn >= 1 && cursorColumn <= 80 && cursorRow >= 1 && cursorRow <= 25)
        moveTo(out, cursorColumn - 1, cursorRow - 1);
    return out;
}

}  // namespace terminal
