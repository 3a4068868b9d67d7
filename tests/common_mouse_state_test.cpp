// The mouse state as the driver reports it: text cells of the 80 by 25 screen.
#include <gtest/gtest.h>

#include <string>

#include "common/mouse_state.h"
#include "platform/host/machine.h"
#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

TEST(CommonMouseState, ReadsGiveTextCellsOfTheEightyByTwentyFiveScreen) {
    struct Case {
        uint16_t x, y;
        int column, row;
    };
    // 8 virtual pixels a cell; the driver keeps its cursor on the screen.
    const Case cases[] = {{0, 0, 1, 1},       {7, 7, 1, 1},       {8, 8, 2, 2},        {632, 192, 80, 25},
                          {639, 199, 80, 25}, {640, 200, 80, 25}, {5000, 900, 80, 25}, {96, 32, 13, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        directMachine({}, 'C', {});
        host::mouse().installed = true;
        ASSERT_EQ(mouseReset(), 0xFFFF);
        host::mouse().x = c.x;
        host::mouse().y = c.y;
        host::mouse().buttons = 2;
        EXPECT_EQ(mouseRead(), 2);
        EXPECT_EQ(mouseButtons, 2);
        EXPECT_EQ(mouseColumn, c.column);
        EXPECT_EQ(mouseRow, c.row);
    }
    directMachine({}, 'C', {});
    EXPECT_EQ(mouseReset(), 0);  // no driver
}

}  // namespace
