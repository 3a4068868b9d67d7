// A DOS engine's screen against the test machine's, cell by cell: the DOS
// build must show what the host build shows.
#ifndef TARVELLO_TESTS_SUPPORT_DOS_SCREENS_H
#define TARVELLO_TESTS_SUPPORT_DOS_SCREENS_H

#include <gtest/gtest.h>

#include <string>

#include "tests/dos/engine.h"
#include "tests/machine/test_machine.h"

namespace dos_screens {

// The DOS screen is the host's, the mouse cursor in cursorCell (80 * (row -
// 1) + column; 0: none), the text cursor switched off where the host's is
// (screen copies only).
inline void expectHostsScreen(const dos_engine::Screen& dos, const testing_machine::ScreenText& host, int cursorCell) {
    ASSERT_TRUE(dos.valid());
    if (dos.cursorShape >= 0) EXPECT_EQ((dos.cursorShape & 0x2000) != 0, host.screen.cursorHidden) << "text cursor";
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        std::string attrs = host.attrs(r);
        if (cursorCell && (cursorCell - 1) / 80 + 1 == r) {
            char& a = attrs[size_t((cursorCell - 1) % 80)];
            a = char((a & 0x77) ^ 0x77);
        }
        EXPECT_EQ(dos.row(r), host.row(r));
        EXPECT_EQ(dos.attrs(r), attrs);
    }
}

// The same, for a host run whose screens carry no cursor cell: with
// mouseCursor, FEED's mouse driver has drawn its cursor at the centre of the
// screen, where it starts.
inline void expectSameScreen(const dos_engine::Screen& dos, const testing_machine::ScreenText& host,
                             bool mouseCursor = false) {
    ASSERT_TRUE(dos.valid());
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(dos.row(r), host.row(r));
        std::string attrs = dos.attrs(r);
        if (mouseCursor && r == 13) attrs[40] = char(host.attr(41, 13));
        EXPECT_EQ(attrs, host.attrs(r));
    }
    if (mouseCursor) EXPECT_NE(dos.attr(41, 13), host.attr(41, 13)) << "the mouse cursor";
}

}  // namespace dos_screens

#endif
