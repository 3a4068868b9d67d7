// What the terminal tests share: a temporary working directory and the
// check that a program gave the terminal back in its normal mode.
#ifndef TARVELLO_TESTS_E2E_SUPPORT_H
#define TARVELLO_TESTS_E2E_SUPPORT_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/pty_terminal.h"
#include "tests/support/temp_dir.h"

namespace e2e {

using test_support::TempDir;

// The user's machine has EMS, and no swap file is made; a test that watches
// the swap file starts the program with this setting.
inline const std::string noEms = "TARVELLO_EMS=0";

inline void expectTerminalGivenBack(const PtyTerminal& t) {
    EXPECT_FALSE(t.altScreen);
    EXPECT_EQ(t.mouseMode, 0);
    EXPECT_TRUE(t.cursorVisible);
    termios m = t.modes();
    EXPECT_TRUE(m.c_lflag & ECHO);
    EXPECT_TRUE(m.c_lflag & ICANON);
}

}  // namespace e2e

#endif
