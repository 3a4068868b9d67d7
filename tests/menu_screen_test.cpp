// The menu page as the user sees it: whole rows of text and colours.
#include <cstring>

#include "tests/support/menu_test_support.h"
#include "tests/support/screens.h"

using namespace menu_test;

namespace {

const std::vector<std::string> keyboardBar = screens::lines("keybar-keyboard");
const std::vector<std::string> mouseBar = screens::lines("keybar-mouse");

class MenuScreen : public ::testing::Test {
protected:
    void SetUp() override { setup() = MenuSetup(); }
    RunResult run(int files, const std::function<void(Script&)>& keys) {
        Machine m;
        writeNumberedFiles(m, files);
        m.config.mouse = mouse_;
        keys(m.script);
        m.script.key(27);
        RunResult r = runMenuProgram(m);
        EXPECT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        return r;
    }
    bool mouse_ = false;
};

TEST_F(MenuScreen, APageOfSevenEntriesFillsRowsTwoToEightOfTheFirstColumn) {
    // Default colours: white on black, the bar black on light grey.
    RunResult r = run(7, [](Script&) {});
    const ScreenText& s = r.finalScreen;
    const uint8_t plain = 0x0F, bar = 0x70;
    expectRow(s, 1, "", attrRuns({{80, plain}}));
    expectRow(s, 2, "N001.TXT", attrRuns({{8, bar}, {72, plain}}));
    for (int row = 3; row <= 8; ++row) expectRow(s, row, fileName(row - 1), attrRuns({{80, plain}}));
    for (int row = 9; row <= 21; ++row) expectRow(s, row, "", attrRuns({{80, plain}}));
    expectRow(s, 22, keyboardBar[0], attrRuns({{80, plain}}));
    expectRow(s, 23, keyboardBar[1], attrRuns({{80, plain}}));
    expectRow(s, 24, keyboardBar[2], attrRuns({{80, plain}}));
    expectRow(s, 25, "", attrRuns({{80, plain}}));
}

TEST_F(MenuScreen, ExactlyOneHundredTwentyEntriesFillAllSixColumns) {
    setup().distinctColours = true;
    RunResult r = run(120, [](Script& s) { s.ext(End); });
    const ScreenText& s = r.finalScreen;
    for (int row = 2; row <= 21; ++row) {
        int k = row - 1;
        std::string text;
        for (int c = 0; c < 6; ++c) text += (fileName(k + 20 * c) + "     ").substr(0, 13);
        std::string attrs = row == 21 ? attrRuns({{65, choiceAttr}, {8, barAttr}, {7, choiceAttr}})
                                      : attrRuns({{80, choiceAttr}});
        expectRow(s, row, text, attrs);
    }
}

TEST_F(MenuScreen, EntryOneHundredTwentyOneStartsTheNextPage) {
    setup().distinctColours = true;
    RunResult r = run(121, [](Script& s) { s.ext(PgDn); });
    const ScreenText& s = r.finalScreen;
    expectRow(s, 2, "N121.TXT", attrRuns({{8, barAttr}, {72, choiceAttr}}));
    for (int row = 3; row <= 21; ++row) expectRow(s, row, "", attrRuns({{80, choiceAttr}}));
}

TEST_F(MenuScreen, TheSecondPageShowsEntryOneHundredThirtyUnderTheBarAtRowEleven) {
    setup().distinctColours = true;
    RunResult r = run(250, [](Script& s) {
        s.ext(PgDn);
        for (int i = 0; i < 9; ++i) s.ext(Down);
    });
    const ScreenText& s = r.finalScreen;
    for (int row = 2; row <= 21; ++row) {
        std::string text;
        for (int c = 0; c < 6; ++c) text += (fileName(120 + row - 1 + 20 * c) + "     ").substr(0, 13);
        std::string attrs = row == 11 ? attrRuns({{8, barAttr}, {72, choiceAttr}}) : attrRuns({{80, choiceAttr}});
        expectRow(s, row, text, attrs);
    }
}

TEST_F(MenuScreen, EachMarkAndBarStateHasItsColours) {
    setup().distinctColours = true;
    // Entries 2 and 3 marked, the bar back on 2; entry 1 plain, 4 plain.
    RunResult r = run(4, [](Script& s) { s.ext(Down).key(' ').ext(Down).key(' ').ext(Up); });
    const ScreenText& s = r.finalScreen;
    struct Case {
        int row;
        uint8_t attr;
        const char* state;
    };
    const Case cases[] = {
        {2, choiceAttr, "not marked, plain"},
        {3, selectedBarAttr, "marked, under the bar"},
        {4, selectedAttr, "marked, plain"},
        {5, choiceAttr, "not marked, plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        expectRow(s, c.row, fileName(c.row - 1), attrRuns({{8, c.attr}, {72, choiceAttr}}));
    }
    // Space twice leaves an entry unmarked, and the bar over it in the bar colour.
    RunResult twice = run(4, [](Script& s) { s.key(' ').key(' '); });
    expectRow(twice.finalScreen, 2, "N001.TXT", attrRuns({{8, barAttr}, {72, choiceAttr}}));
}

TEST_F(MenuScreen, TheTitleIsCentredOnRowOne) {
    setup().distinctColours = true;
    struct Case {
        int length;
        int column;  // where it starts; 0 for no title
    };
    const Case cases[] = {{0, 0}, {1, 40}, {5, 38}, {6, 37}, {78, 1}, {79, 1}, {80, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("title of " + std::to_string(c.length));
        std::string title;
        for (int i = 0; i < c.length; ++i) title += char('A' + i % 26);
        setup().title = title;
        RunResult r = run(3, [](Script&) {});
        std::string text = c.column ? std::string(size_t(c.column - 1), ' ') + title : "";
        expectRow(r.finalScreen, 1, text,
                  attrRuns({{c.column ? c.column - 1 : 80, choiceAttr},
                            {c.length, titleAttr},
                            {c.column ? 81 - c.column - c.length : 0, choiceAttr}}));
    }
}

TEST_F(MenuScreen, ALongTitleRunsOnBelowAndTheEntriesAreWrittenOverIt) {
    setup().distinctColours = true;
    setup().title = std::string(100, 'T');
    RunResult r = run(2, [](Script&) {});
    const ScreenText& s = r.finalScreen;
    expectRow(s, 1, std::string(80, 'T'), attrRuns({{80, titleAttr}}));
    expectRow(s, 2, "N001.TXTTTTT" + std::string(8, 'T'), attrRuns({{8, barAttr}, {12, titleAttr}, {60, choiceAttr}}));
}

TEST_F(MenuScreen, BothKeyBarsAreWrittenInTheKeyBarColourAsWideAsTheirText) {
    setup().distinctColours = true;
    for (bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "mouse" : "keyboard");
        mouse_ = mouse;
        RunResult r = run(3, [](Script&) {});
        const std::vector<std::string>& bar = mouse ? mouseBar : keyboardBar;
        for (int k = 0; k < 3; ++k) {
            int n = int(std::string(bar[k]).size());
            expectRow(r.finalScreen, 22 + k, bar[k], attrRuns({{n, keyBarAttr}, {80 - n, choiceAttr}}));
        }
    }
}

TEST_F(MenuScreen, KeyCSwitchesTheMouseOffAndOnAndTheKeyBarWithIt) {
    setup().distinctColours = true;
    mouse_ = true;
    auto visibility = [] { return host::mouse().visibility; };
    RunResult r = run(3, [&](Script& s) {
        s.snapshot().probe(visibility).key('c').snapshot().probe(visibility).key('C').snapshot().probe(visibility);
    });
    ASSERT_EQ(r.snapshots.size(), 3u);
    const std::string expected[3] = {mouseBar[1], keyboardBar[1], mouseBar[1]};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("snapshot " + std::to_string(k));
        EXPECT_EQ(r.snapshots[size_t(k)].row(23), padded(expected[k]));
        EXPECT_EQ(shown(r.snapshots[size_t(k)]).current, 1);
    }
    // The cursor is visible while the menu waits, hidden while the mouse is off.
    EXPECT_EQ(r.probes, (std::vector<int>{0, -1, 0}));
}

TEST_F(MenuScreen, TheMouseCursorIsHiddenWhileTheMenuWrites) {
    setup().distinctColours = true;
    mouse_ = true;
    // Any change of a cell while the cursor is visible is counted.
    static int visibleWrites;
    static host::Screen last;
    visibleWrites = 0;
    Machine m;
    writeNumberedFiles(m, 250);
    m.config.mouse = true;
    m.config.onScreenChanged = [] {
        host::Screen& now = host::screen();
        if (std::memcmp(now.cells, last.cells, sizeof last.cells) != 0 && host::mouse().visibility == 0)
            ++visibleWrites;
        last = now;
    };
    m.script.ext(Down).ext(Right).ext(PgDn).key(' ').key('M').key('A').key('U').ext(Up).ext(Home);
    m.script.click(2, 20, 5).click(1, 16, 23).click(1, 60, 23);
    m.script.probe([] { return visibleWrites; }).key(27);
    RunResult r = m.run(menuProgram, "");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.probes, std::vector<int>{0});
}

}  // namespace
