// Decimal numbers as text (common/number.h), as the error screens, the run
// time and the colour lines of CFGTR write them.
#include <gtest/gtest.h>

#include <string>

#include "common/number.h"

namespace {

TEST(CommonNumber, FormatNumberWritesDecimalWithoutPadding) {
    struct Case {
        int32_t n;
        const char* text;
    };
    // clang-format off
    const Case cases[] = {
        {0, "0"}, {7, "7"}, {15, "15"}, {255, "255"}, {-1, "-1"}, {-40, "-40"},
        {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Text<11> out;
        out.len = 11;
        for (auto& ch : out.ch) ch = '#';  // a poisoned result area
        formatNumber(c.n, out);
        EXPECT_EQ(std::string(out.ch, out.len), c.text);
    }
}

}  // namespace
