// Bounded texts right at their limits, with poisoned storage around them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/text.h"

namespace {

// A text between two guard areas; every byte starts as the poison 0xA5.
template <int Cap>
struct Guarded {
    unsigned char before[16];
    Text<Cap> t;
    unsigned char after[16];
    Guarded() {
        std::memset(this, 0xA5, sizeof *this);
        t.len = 0;
    }
    bool guardsIntact() const {
        for (unsigned char b : before)
            if (b != 0xA5) return false;
        for (unsigned char b : after)
            if (b != 0xA5) return false;
        return true;
    }
    std::string str() const { return std::string(t.ch, t.len); }
};

std::string run(int n, char c = 'x') { return std::string(size_t(n), c); }

TEST(CommonText, AssignCutsAfterTheLastCharacterThatFits) {
    struct Case {
        int length;
        int expected;
    };
    const Case cases[] = {{0, 0}, {11, 11}, {12, 12}, {13, 12}, {300, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Guarded<12> g;
        std::string s = run(c.length);
        g.t.assign(s.c_str());
        EXPECT_EQ(g.t.len, c.expected);
        EXPECT_EQ(g.str(), run(c.expected));
        EXPECT_TRUE(g.guardsIntact());
    }
}

TEST(CommonText, AppendStopsAtCapacity) {
    const int starts[] = {253, 254, 255};
    for (int start : starts) {
        SCOPED_TRACE(start);
        Guarded<255> g;
        g.t.assign(run(start, 'a').c_str());
        g.t.append("bc");
        g.t.append('d');
        std::string expect = run(start, 'a') + "bcd";
        expect.resize(255);
        EXPECT_EQ(g.str(), expect);
        EXPECT_TRUE(g.guardsIntact());
    }
}

TEST(CommonText, AppendingAnotherTextCutsAtTheSmallerCapacity) {
    Guarded<80> g;
    Text255 big;
    big.assign(run(200, 'q').c_str());
    g.t.assign("ab");
    g.t.append(big);
    EXPECT_EQ(g.t.len, 80);
    EXPECT_EQ(g.str(), "ab" + run(78, 'q'));
    EXPECT_TRUE(g.guardsIntact());
}

TEST(CommonText, PositionsCountFromOne) {
    Text255 t;
    t.assign("C:\\WORK\\A.TXT");
    EXPECT_EQ(t.at(1), 'C');
    EXPECT_EQ(t.at(2), ':');
    EXPECT_EQ(t.at(0), 0);
    EXPECT_EQ(t.at(14), 0);
    EXPECT_EQ(t.find(':'), 2);
    EXPECT_EQ(t.findLast('\\'), 8);
    EXPECT_EQ(t.find('?'), 0);
    Text255 rest;
    rest.assignRest(t, 9);
    EXPECT_TRUE(rest.equals("A.TXT"));
    rest.assignRest(t, 14);
    EXPECT_TRUE(rest.empty());
}

TEST(CommonText, AssignFromAPartOfItself) {
    Text255 t;
    t.assign("/@GIFS");
    t.assignRest(t, 3);
    EXPECT_TRUE(t.equals("GIFS"));
}

TEST(CommonText, ZeroTerminatedCopyNeverOverrunsItsBuffer) {
    Text255 t;
    t.assign(run(100).c_str());
    char out[81];
    std::memset(out, 0x5A, sizeof out);
    t.toZ(out, 80);
    EXPECT_EQ(std::strlen(out), 79u);
    EXPECT_EQ(out[80], 0x5A);
}

}  // namespace
