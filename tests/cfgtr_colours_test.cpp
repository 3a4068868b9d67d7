// The colour set-up screen: its rows, its keys and where they wrap around,
// and the colour lines of CONFIG.TR that result.
#include <gtest/gtest.h>

#include "tests/support/cfgtr_machine.h"

using namespace cfgtr_test;

namespace {

const char* const labels[] = {"Menu Choices             ", "Hilight bar              ", "Menu Title               ",
                              "Selected Items           ", "Selected+Highlited Items "};

TEST(CfgtrColours, TheScreenAsItOpens) {
    CfgtrMachine m;
    emptyInterview(m.script);
    m.script.snapshot().key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& t = r.snapshots[0];
    // Cleared on blue in the green of the last answer.
    const char blank = 0x12;
    const char* instructions[] = {
        "Use left and right arrow keys to set the foreground color.",
        "Use up and down arrow keys to select menu part to set up.",
        "Use PgUp and PgDn to set background colors.",
        "Press ESC when you are done.",
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(6 + i);
        std::string text = instructions[i];
        EXPECT_EQ(t.row(6 + i), padded(text));
        EXPECT_EQ(t.attrs(6 + i), std::string(text.size(), '\x1F') + std::string(80 - text.size(), blank));
    }
    EXPECT_EQ(t.row(10), padded(std::string(labels[0]) + " <------"));
    EXPECT_EQ(t.attrs(10), std::string(25, '\x0F') + blank + std::string(7, '\x1F') + std::string(47, blank));
    for (int k = 2; k <= 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.row(9 + k), padded(labels[k - 1]));
        EXPECT_EQ(t.attrs(9 + k), std::string(25, '\x0F') + std::string(55, blank));
    }
    for (int row : {1, 5, 15, 25}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(t.row(row), padded(""));
        EXPECT_EQ(t.attrs(row), std::string(80, blank));
    }
}

struct Key {
    bool extended;
    uint8_t code;
};
const Key up{true, Up}, down{true, Down}, left{true, Left}, right{true, Right}, pgUp{true, PgUp}, pgDn{true, PgDn};

std::vector<Key> times(int n, Key k) { return std::vector<Key>(size_t(n), k); }
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(CfgtrColours, KeysAndTheirWrapArounds) {
    struct Case {
        const char* what;
        std::vector<Key> keys;
        int fore[5];
        int back[5];
        int markerPart;
    };
    const Case cases[] = {
        {"Escape at once", {}, {15, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"Right after 15 gives 0", {right}, {0, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"Right sixteen times comes back", times(16, right), {15, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"Right seventeen times", times(17, right), {0, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"Left", times(3, left), {12, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"Left from 0 gives 15", times(16, left), {15, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"PgUp on 0 gives 7", {pgUp}, {15, 15, 15, 15, 15}, {7, 0, 0, 0, 0}, 1},
        {"PgDn on 7 gives 0", {pgUp, pgDn}, {15, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"PgDn", times(3, pgDn), {15, 15, 15, 15, 15}, {3, 0, 0, 0, 0}, 1},
        {"PgDn eight times comes back", times(8, pgDn), {15, 15, 15, 15, 15}, {0, 0, 0, 0, 0}, 1},
        {"Up on part 1 goes to part 5", {up, right, pgUp}, {15, 15, 15, 15, 0}, {0, 0, 0, 0, 7}, 5},
        {"Down on part 5 goes to part 1",
         times(5, down) + std::vector<Key>{left},
         {14, 15, 15, 15, 15},
         {0, 0, 0, 0, 0},
         1},
        {"each part its own colours",
         {down, pgDn, down, left, left, down, right, pgDn, pgDn, up, up, up, pgUp},
         {15, 15, 13, 0, 15},
         {7, 1, 0, 2, 0},
         1},
        {"letters, Enter and other keys change nothing",
         {{false, 'a'}, {false, 'Z'}, {false, 13}, {false, ' '}, {true, Home}, {true, End}, {true, 0x3B}},
         {15, 15, 15, 15, 15},
         {0, 0, 0, 0, 0},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        emptyInterview(m.script);
        for (const Key& k : c.keys) {
            if (k.extended)
                m.script.ext(k.code);
            else
                m.script.key(k.code);
        }
        m.script.key(27);
        RunResult r = m.runCfgtr("");
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<std::string> lines = {remark, "/!CSTOP"};
        for (int k = 1; k <= 5; ++k) {
            lines.push_back("/A" + std::to_string(2 * k - 1) + std::to_string(c.fore[k - 1]));
            lines.push_back("/A" + std::to_string(k == 5 ? 0 : 2 * k) + std::to_string(c.back[k - 1]));
        }
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(lines));
        // What the screen shows: every label in its colours, the marker at its part.
        const ScreenText& t = r.finalScreen;
        for (int k = 1; k <= 5; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(t.row(9 + k).substr(0, 25), labels[k - 1]);
            EXPECT_EQ(t.attrs(9 + k).substr(0, 25), std::string(25, char(c.fore[k - 1] + 16 * c.back[k - 1])));
            EXPECT_EQ(t.row(9 + k).substr(26, 8), k == c.markerPart ? "<------ " : "        ");
        }
    }
}

TEST(CfgtrColours, MovingTheMarkerBlanksItsOldPlaceInWhiteOnBlue) {
    CfgtrMachine m;
    emptyInterview(m.script);
    m.script.ext(Down).snapshot().ext(Up).ext(Up).snapshot().key(27);
    RunResult r = m.runCfgtr("");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[0].row(10).substr(26, 8), "        ");
    EXPECT_EQ(r.snapshots[0].attrs(10).substr(26, 8), std::string(8, '\x1F'));
    EXPECT_EQ(r.snapshots[0].row(11).substr(26, 7), "<------");
    EXPECT_EQ(r.snapshots[0].attrs(11).substr(26, 7), std::string(7, '\x1F'));
    EXPECT_EQ(r.snapshots[1].row(14).substr(26, 7), "<------");
    EXPECT_EQ(r.snapshots[1].row(11).substr(26, 8), "        ");
}

}  // namespace
