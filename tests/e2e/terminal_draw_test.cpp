// The picture as a terminal shows it: the renderer's output fed to a
// terminal emulator, read back cell by cell.
#include <gtest/gtest.h>

#include <vterm.h>

#include <cstring>
#include <string>

#include "platform/host/machine.h"
#include "platform/terminal/render.h"
#include "tests/e2e/pc_colours.h"

using host::Cell;
using host::makeCell;
using terminal::ColourDepth;
using terminal::Renderer;

namespace {

struct Emulator {
    Emulator() {
        vt = vterm_new(25, 80);
        vterm_set_utf8(vt, 1);
        screen = vterm_obtain_screen(vt);
        vterm_screen_reset(screen, 1);
    }
    ~Emulator() { vterm_free(vt); }
    void feed(const std::string& s) { vterm_input_write(vt, s.data(), s.size()); }
    VTermScreenCell cell(int column, int row) {
        VTermScreenCell c;
        vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &c);
        return c;
    }
    int pc(const VTermColor& c, ColourDepth depth) {
        if (depth == ColourDepth::ansi16)
            return VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx < 16 ? e2e::pcForAnsi[c.indexed.idx] : -1;
        if (depth == ColourDepth::xterm256) return VTERM_COLOR_IS_INDEXED(&c) ? e2e::pcForXterm256(c.indexed.idx) : -1;
        return VTERM_COLOR_IS_RGB(&c) ? e2e::pcForRgb(c.rgb.red, c.rgb.green, c.rgb.blue) : -1;
    }
    uint32_t ch(int column, int row) { return cell(column, row).chars[0]; }
    VTerm* vt;
    VTermScreen* screen;
};

struct Picture {
    Picture() {
        for (auto& row : cells)
            for (Cell& c : row) c = makeCell(' ', 0x07);
    }
    Cell cells[25][80];
};

TEST(TerminalDraw, EveryPcColourOnEveryColourDepth) {
    for (ColourDepth depth : {ColourDepth::ansi16, ColourDepth::xterm256, ColourDepth::direct}) {
        SCOPED_TRACE(int(depth));
        Picture p;
        for (int i = 0; i < 16; ++i) {
            p.cells[0][i] = makeCell('F', uint8_t(i));                // foreground i on black
            p.cells[1][i] = makeCell('B', uint8_t((i << 4) | 0x07));  // background i; 8 up is the blink bit
        }
        Renderer r(depth, true);
        Emulator e;
        e.feed(r.update(p.cells, -1, -1, 1, 1));
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(e.pc(e.cell(i + 1, 1).fg, depth), i);
            EXPECT_EQ(e.pc(e.cell(i + 1, 1).bg, depth), 0);
            EXPECT_EQ(e.pc(e.cell(i + 1, 2).fg, depth), 7);
            EXPECT_EQ(e.pc(e.cell(i + 1, 2).bg, depth), i) << "blink bit shows as a bright background";
        }
    }
}

TEST(TerminalDraw, ColourDepthFromTheTerminalsOwnSettings) {
    struct Case {
        const char* term;
        const char* colorterm;
        ColourDepth depth;
    } cases[] = {
        {"xterm-256color", "truecolor", ColourDepth::direct},
        {"tmux-256color", "24bit", ColourDepth::direct},
        {"xterm-256color", nullptr, ColourDepth::xterm256},
        {"screen-256color", nullptr, ColourDepth::xterm256},
        {"xterm", nullptr, ColourDepth::ansi16},
        {"linux", nullptr, ColourDepth::ansi16},
        {"screen", nullptr, ColourDepth::ansi16},
        {nullptr, nullptr, ColourDepth::ansi16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term ? c.term : "(no TERM)");
        EXPECT_EQ(terminal::colourDepthFor(c.term, c.colorterm), c.depth);
    }
}

TEST(TerminalDraw, CodePage437AsUnicode) {
    Picture p;
    const uint8_t codes[] = {0xC9, 0xCD, 0xBB, 0xB0, 0xDB, 0x01, 0x03, 0x18, 0xE1, 0xF8, 0x82, 0x7F, 0x00};
    const uint32_t shown[] = {0x2554, 0x2550, 0x2557, 0x2591, 0x2588, 0x263A, 0x2665,
                              0x2191, 0x00DF, 0x00B0, 0x00E9, 0x2302, ' '};
    for (size_t i = 0; i < sizeof codes; ++i) p.cells[3][i] = makeCell(codes[i], 0x07);
    Renderer r(ColourDepth::xterm256, true);
    Emulator e;
    e.feed(r.update(p.cells, -1, -1, 1, 1));
    for (size_t i = 0; i < sizeof codes; ++i) {
        SCOPED_TRACE(int(codes[i]));
        EXPECT_EQ(e.ch(int(i) + 1, 4), shown[i]);
    }
}

TEST(TerminalDraw, OnlyChangedCellsAreSent) {
    Picture p;
    for (int c = 0; c < 80; ++c) p.cells[5][c] = makeCell('x', 0x1F);
    Renderer r(ColourDepth::direct, true);
    Emulator e;
    e.feed(r.update(p.cells, -1, -1, 1, 1));
    EXPECT_EQ(r.update(p.cells, -1, -1, 1, 1), "") << "nothing changed, nothing sent";

    p.cells[5][10] = makeCell('A', 0x70);
    p.cells[20][70] = makeCell('Q', 0x1F);
    std::string step = r.update(p.cells, -1, -1, 1, 1);
    EXPECT_LT(step.size(), 100u) << "two cells, not a page";
    e.feed(step);
    EXPECT_EQ(e.ch(11, 6), uint32_t('A'));
    EXPECT_EQ(e.pc(e.cell(11, 6).bg, ColourDepth::direct), 7);
    EXPECT_EQ(e.ch(71, 21), uint32_t('Q'));
    EXPECT_EQ(e.pc(e.cell(71, 21).fg, ColourDepth::direct), 15);
    EXPECT_EQ(e.ch(12, 6), uint32_t('x'));
}

TEST(TerminalDraw, LastCellOfTheScreenDoesNotScroll) {
    Picture p;
    p.cells[0][0] = makeCell('T', 0x07);
    p.cells[24][79] = makeCell('Z', 0x4E);
    Renderer r(ColourDepth::ansi16, true);
    Emulator e;
    e.feed("\x1b[?7l");
    e.feed(r.update(p.cells, -1, -1, 1, 1));
    EXPECT_EQ(e.ch(1, 1), uint32_t('T'));
    EXPECT_EQ(e.ch(80, 25), uint32_t('Z'));
}

TEST(TerminalDraw, MouseCursorInvertsItsCellAndLeavesItWhole) {
    Picture p;
    p.cells[4][9] = makeCell('M', 0x1E);  // yellow on blue
    Renderer r(ColourDepth::direct, true);
    Emulator e;
    e.feed(r.update(p.cells, 9, 4, 1, 1));
    // AND 77h, XOR 77h: blue on brown, the character kept.
    EXPECT_EQ(e.ch(10, 5), uint32_t('M'));
    EXPECT_EQ(e.pc(e.cell(10, 5).fg, ColourDepth::direct), 1);
    EXPECT_EQ(e.pc(e.cell(10, 5).bg, ColourDepth::direct), 6);
    e.feed(r.update(p.cells, 10, 4, 1, 1));
    EXPECT_EQ(e.pc(e.cell(10, 5).fg, ColourDepth::direct), 14);
    EXPECT_EQ(e.pc(e.cell(10, 5).bg, ColourDepth::direct), 1);
    EXPECT_EQ(e.pc(e.cell(11, 5).fg, ColourDepth::direct), 0);
    EXPECT_EQ(e.pc(e.cell(11, 5).bg, ColourDepth::direct), 7);
}

}  // namespace
