// The mouse on the menu: clicks on entries and on the words of the key bar,
// clicks that do nothing, and a held button.
#include "tests/support/menu_test_support.h"
#include "tests/support/screens.h"

using namespace menu_test;

namespace {

// A mark in the unused row 25: it survives until the page is redrawn.
void scribble() { host::screen().cells[24][79] = host::makeCell('#', 0x07); }
bool redrawn(const ScreenText& s) { return s.ch(80, 25) != '#'; }
int clockMs() { return int(host::frontend()->nowMs()); }

class MenuMouseActions : public ::testing::Test {
protected:
    void SetUp() override {
        setup() = MenuSetup();
        setup().distinctColours = true;
        m_.config.mouse = true;
    }
    RunResult run(int files, const std::function<void(Script&)>& steps) {
        writeNumberedFiles(m_, files);
        steps(m_.script);
        m_.script.key(27);
        RunResult r = runMenuProgram(m_);
        EXPECT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        return r;
    }
    Machine m_;
};

TEST_F(MenuMouseActions, ALeftClickOnAnEntryMovesTheBarThereAndRuns) {
    RunResult r = run(45, [](Script& s) { s.call(scribble).click(1, 20, 7).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 1u);
    Shown v = shown(r.snapshots[0]);
    EXPECT_EQ(v.bars, 1);
    EXPECT_EQ(v.current, 26);              // second column, row 7
    EXPECT_TRUE(redrawn(r.snapshots[0]));  // a run redraws the page
}

TEST_F(MenuMouseActions, ARightClickOnAnEntryMovesTheBarThereAndFlipsItsMark) {
    RunResult r = run(45, [](Script& s) { s.call(scribble).click(2, 1, 4).snapshot().click(2, 1, 4).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(shown(r.snapshots[0]).current, 3);
    EXPECT_EQ(r.snapshots[0].attr(1, 4), selectedBarAttr);
    EXPECT_EQ(r.snapshots[0].attr(1, 2), choiceAttr);  // the bar left entry 1
    EXPECT_EQ(r.snapshots[1].attr(1, 4), barAttr);     // the second click unmarks
    EXPECT_FALSE(redrawn(r.snapshots[1]));
}

TEST_F(MenuMouseActions, TheGapCellBeforeANameBelongsToThatName) {
    RunResult r = run(45, [](Script& s) { s.click(2, 13, 5).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 1u);
    Shown v = shown(r.snapshots[0]);
    EXPECT_EQ(v.barPosition, 24);
    EXPECT_EQ(r.snapshots[0].attr(14, 5), selectedBarAttr);
}

TEST_F(MenuMouseActions, ClicksOutsideEntriesAndWordsDoNothingAfterTheWait) {
    struct Case {
        uint16_t buttons;
        int column, row;
        const char* where;
    };
    // clang-format off
    const Case cases[] = {
        {1, 5, 1, "row 1"}, {2, 40, 1, "row 1, right"}, {1, 5, 24, "row 24"}, {1, 5, 25, "row 25"},
        {1, 13, 22, "gap 13 of row 22"}, {1, 26, 22, "gap 26 of row 22"}, {1, 39, 22, "gap 39 of row 22"},
        {1, 52, 22, "row 22 past Help"}, {2, 60, 22, "row 22, column 60"},
        {1, 13, 23, "gap 13 of row 23"}, {2, 26, 23, "gap 26 of row 23"}, {1, 39, 23, "gap 39 of row 23"},
        {1, 52, 23, "gap 52 of row 23"}, {1, 65, 23, "row 23 past Page Down"}, {1, 80, 23, "row 23, column 80"},
        {1, 20, 12, "empty cell after the last entry"}, {2, 40, 2, "empty third column"},
        {1, 78, 5, "column 78"}, {2, 80, 21, "column 80"},
        {3, 5, 5, "both buttons on an entry"}, {4, 5, 5, "middle button on an entry"},
        {3, 2, 23, "both buttons on Exit"}, {7, 60, 23, "all three on Page Down"},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Machine m;
        writeNumberedFiles(m, 30);
        m.config.mouse = true;
        m.script.call(scribble)
            .snapshot()
            .probe(clockMs)
            .click(c.buttons, c.column, c.row)
            .probe(clockMs)
            .snapshot()
            .key(27);
        RunResult r = runMenuProgram(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 2u);
        ASSERT_EQ(r.probes.size(), 2u);
        EXPECT_GE(r.probes[1] - r.probes[0], 250);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(r.snapshots[1].row(row), r.snapshots[0].row(row)) << row;
            EXPECT_EQ(r.snapshots[1].attrs(row), r.snapshots[0].attrs(row)) << row;
        }
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST_F(MenuMouseActions, TheWordsOfTheKeyBarActAsTheirKeys) {
    struct Case {
        int column, row;
        const char* word;
        const char* keysBefore;
        std::function<void(const ScreenText&)> expect;
    };
    const Case cases[] = {
        {1, 22, "Unmark All", "m", [](const ScreenText& s) { EXPECT_EQ(s.attr(1, 3), choiceAttr); }},
        {12, 22, "Unmark All, last cell of its range", "m",
         [](const ScreenText& s) { EXPECT_EQ(s.attr(1, 3), choiceAttr); }},
        {14, 22, "Mark All", "",
         [](const ScreenText& s) {
             EXPECT_EQ(s.attr(1, 2), selectedBarAttr);
             EXPECT_EQ(s.attr(14, 2), selectedAttr);
         }},
        {27, 22, "Mode Change", "",
         [](const ScreenText& s) { EXPECT_EQ(s.row(22), padded(screens::lines("keybar-keyboard")[0])); }},
        {43, 22, "Help", "", [](const ScreenText& s) { EXPECT_EQ(s.row(1), padded("           Tarvello v 1.40")); }},
        {14, 23, "Desc. sort", "", [](const ScreenText& s) { EXPECT_EQ(nameAt(s, 1), "N030.TXT"); }},
        {38, 23, "Ascend sort", "d", [](const ScreenText& s) { EXPECT_EQ(nameAt(s, 1), "N001.TXT"); }},
        {40, 23, "Page Up", "", [](const ScreenText& s) { EXPECT_EQ(nameAt(s, 1), "N241.TXT"); }},
        {64, 23, "Page Down", "", [](const ScreenText& s) { EXPECT_EQ(nameAt(s, 1), "N121.TXT"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        Machine m;
        writeNumberedFiles(m, c.row == 23 && c.column >= 40 ? 250 : 30);
        m.config.mouse = true;
        m.script.type(c.keysBefore).click(1, c.column, c.row).snapshot();
        if (std::string(c.word) == "Help") m.script.key(' ');
        m.script.key(27);
        RunResult r = runMenuProgram(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 1u);
        c.expect(r.snapshots[0]);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST_F(MenuMouseActions, AClickOnExitLeavesTheMenu) {
    for (int column : {1, 4, 12}) {
        SCOPED_TRACE(column);
        Machine m;
        writeNumberedFiles(m, 3);
        m.config.mouse = true;
        m.script.click(1, column, 23);
        RunResult r = runMenuProgram(m);
        ASSERT_TRUE(r.ok()) << r.failure;  // no key was needed
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST_F(MenuMouseActions, HoldingTheButtonOnPageDownTurnsAPageEveryQuarterSecond) {
    struct Case {
        uint32_t holdMs;
        const char* firstShown;
    };
    // Pages start at 1, 121, 241, 361 and 481.
    const Case cases[] = {{100, "N121.TXT"}, {400, "N241.TXT"}, {650, "N361.TXT"}, {900, "N481.TXT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.holdMs) + " ms");
        Machine m;
        writeNumberedFiles(m, 500);
        m.config.mouse = true;
        m.script.mouseTo(55, 23).press(1).wait(c.holdMs).release().snapshot().key(27);
        RunResult r = runMenuProgram(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 1u);
        EXPECT_EQ(nameAt(r.snapshots[0], 1), c.firstShown);
    }
}

TEST_F(MenuMouseActions, AHeldMouseIsNotReadWhileTheMouseIsSwitchedOff) {
    RunResult r = run(30, [](Script& s) { s.key('c').mouseTo(5, 5).press(1).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(shown(r.snapshots[0]).current, 1);
}

}  // namespace
