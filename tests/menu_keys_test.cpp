// The plain keys of the menu, the help screen and the command preview.
#include "tests/support/menu_test_support.h"
#include "tests/support/screens.h"

using namespace menu_test;

namespace {

void scribble() { host::screen().cells[24][79] = host::makeCell('#', 0x07); }
bool redrawn(const ScreenText& s) { return s.ch(80, 25) != '#'; }
int clockMs() { return int(host::frontend()->nowMs()); }

const std::vector<std::string> helpText = screens::lines("help");

bool isHelp(const ScreenText& s) { return s.row(1) == padded(helpText[0]); }
bool isMenu(const ScreenText& s) { return s.row(22).substr(0, 6) == "[H]elp" || s.row(22).substr(0, 6) == "Unmark"; }

class MenuKeys : public ::testing::Test {
protected:
    void SetUp() override {
        setup() = MenuSetup();
        setup().distinctColours = true;
    }
    // Runs the steps; Escape ends the menu unless the steps already did.
    RunResult run(int files, const std::function<void(Script&)>& steps, bool escape = true) {
        writeNumberedFiles(m_, files);
        steps(m_.script);
        if (escape) m_.script.key(27);
        RunResult r = runMenuProgram(m_);
        EXPECT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        return r;
    }
    Machine m_;
};

TEST_F(MenuKeys, MarkAllAndUnmarkAllReachEveryPage) {
    RunResult r = run(
        130, [](Script& s) { s.key('M').snapshot().ext(PgDn).snapshot().key('u').snapshot().ext(PgUp).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 4u);
    const uint8_t other[4] = {selectedAttr, selectedAttr, choiceAttr, choiceAttr};
    const uint8_t bar[4] = {selectedBarAttr, selectedBarAttr, barAttr, barAttr};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("snapshot " + std::to_string(k));
        const ScreenText& s = r.snapshots[size_t(k)];
        int last = k % 3 == 0 ? 120 : 10;  // page 1 has 120 entries, page 2 ten
        EXPECT_EQ(s.attr(1, 2), bar[k]);
        EXPECT_EQ(s.attr(cellColumn(last), cellRow(last)), other[k]);
    }
}

TEST_F(MenuKeys, ASortKeepsTheBarAtItsPlaceOverWhateverEntrySortedThere) {
    RunResult r = run(150, [](Script& s) { s.ext(PgDn).ext(Down).ext(Down).key('d').snapshot().key('A').snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 2u);
    // Descending: entry 123 is N028; the page still starts at 121 (N030).
    EXPECT_EQ(nameAt(r.snapshots[0], 1), "N030.TXT");
    EXPECT_EQ(nameAt(r.snapshots[0], 3), "N028.TXT");
    EXPECT_EQ(r.snapshots[0].attr(1, 4), barAttr);
    EXPECT_EQ(nameAt(r.snapshots[0], 30), "N001.TXT");
    EXPECT_EQ(shown(r.snapshots[1]).current, 123);
    EXPECT_EQ(shown(r.snapshots[1]).pageStart, 121);
}

TEST_F(MenuKeys, MarksFollowTheirFilesThroughASort) {
    RunResult r = run(10, [](Script& s) {
        s.ext(Down).ext(Down).key(' ').ext(Down).ext(Down).ext(Down).ext(Down).key(' ').key('D').snapshot();
    });
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& s = r.snapshots[0];
    // N003 and N007 marked; descending puts them at positions 8 and 4.
    for (int p = 1; p <= 10; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(nameAt(s, p), fileName(11 - p));
        bool marked = p == 8 || p == 4;
        uint8_t want = p == 7 ? (marked ? selectedBarAttr : barAttr) : (marked ? selectedAttr : choiceAttr);
        EXPECT_EQ(s.attr(1, cellRow(p)), want);
    }
}

TEST_F(MenuKeys, KeysWithoutAMeaningChangeNothing) {
    // P, K, M... as plain keys: only after a 0 are 50h, 4Bh, 4Dh arrow keys.
    RunResult r = run(45, [](Script& s) {
        s.call(scribble).snapshot().type("xPKGOIQ1[").key(8).key(9).ext(0x3B).ext(0x52).snapshot();
    });
    ASSERT_EQ(r.snapshots.size(), 2u);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(r.snapshots[1].row(row), r.snapshots[0].row(row)) << row;
        EXPECT_EQ(r.snapshots[1].attrs(row), r.snapshots[0].attrs(row)) << row;
    }
}

TEST_F(MenuKeys, EnterRedrawsThePageWithTheBarInPlace) {
    RunResult r = run(45, [](Script& s) { s.ext(Down).ext(Right).call(scribble).key(13).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_TRUE(redrawn(r.snapshots[0]));
    EXPECT_EQ(shown(r.snapshots[0]).current, 22);
}

TEST_F(MenuKeys, TheHelpScreenShowsTwelveLinesInWhiteOnBlack) {
    RunResult r = run(3, [](Script& s) { s.key('h').snapshot().key('x'); });
    ASSERT_EQ(r.snapshots.size(), 1u);
    for (int row = 1; row <= 25; ++row)
        expectRow(r.snapshots[0], row, row <= 12 ? helpText[row - 1] : "", attrRuns({{80, 0x0F}}));
}

TEST_F(MenuKeys, TheKeyThatClosesHelpIsUsedUp) {
    struct Case {
        bool extended;
        uint8_t code;
        const char* key;
    };
    // Escape would leave the menu, Up (0, 48h) would read as H, Right
    // (0, 4Dh) as M, Enter would run.
    const Case cases[] = {{false, 27, "Escape"}, {true, Up, "Up"},  {true, Right, "Right"},
                          {false, 13, "Enter"},  {false, 'H', "H"}, {false, ' ', "Space"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        Machine m;
        writeNumberedFiles(m, 45);
        m.script.key('H').snapshot();
        if (c.extended)
            m.script.ext(c.code);
        else
            m.script.key(c.code);
        m.script.call(scribble).snapshot().key(27);
        RunResult r = runMenuProgram(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 2u);
        EXPECT_TRUE(isHelp(r.snapshots[0]));
        const ScreenText& s = r.snapshots[1];
        EXPECT_TRUE(isMenu(s)) << s.dump();
        EXPECT_FALSE(redrawn(s));  // nothing acted after the help screen
        EXPECT_EQ(shown(s).current, 1);
        EXPECT_EQ(s.attr(1, 2), barAttr);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST_F(MenuKeys, AnyButtonClosesHelpAndTheMenuReturnsAfterTheRelease) {
    for (uint16_t buttons : {1, 2, 4, 3}) {
        SCOPED_TRACE(buttons);
        Machine m;
        writeNumberedFiles(m, 45);
        m.config.mouse = true;
        // Pressed over entry 4: the press must not act on the menu.
        m.script.key('h')
            .snapshot()
            .probe(clockMs)
            .mouseTo(1, 5)
            .press(buttons)
            .wait(2000)
            .release()
            .probe(clockMs)
            .snapshot()
            .key(27);
        RunResult r = runMenuProgram(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 2u);
        EXPECT_TRUE(isHelp(r.snapshots[0]));
        EXPECT_TRUE(isMenu(r.snapshots[1]));
        EXPECT_EQ(shown(r.snapshots[1]).current, 1);
        EXPECT_EQ(r.snapshots[1].attr(1, 5), choiceAttr);
        ASSERT_EQ(r.probes.size(), 2u);
        EXPECT_GE(r.probes[1] - r.probes[0], 2000);
        EXPECT_EQ(r.exitCode, 0);
    }
}

TEST_F(MenuKeys, HelpOpenedByAHeldClickClosesAtOnceAndReturnsAfterTheRelease) {
    m_.config.mouse = true;
    RunResult r = run(45, [](Script& s) {
        s.probe(clockMs).mouseTo(41, 22).press(1).wait(1500).release().probe(clockMs).snapshot();
    });
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_TRUE(isMenu(r.snapshots[0]));
    ASSERT_EQ(r.probes.size(), 2u);
    EXPECT_GE(r.probes[1] - r.probes[0], 1500);
}

TEST_F(MenuKeys, WithTheMouseSwitchedOffOnlyAKeyClosesHelp) {
    m_.config.mouse = true;
    RunResult r = run(45, [](Script& s) { s.key('c').key('h').mouseTo(5, 5).press(1).snapshot().key('x').snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_TRUE(isHelp(r.snapshots[0]));
    EXPECT_TRUE(isMenu(r.snapshots[1]));
}

TEST_F(MenuKeys, ThePreviewLeavesTheKeyThatEndsItForTheMenu) {
    // Escape after the preview ends the menu: no further key is needed.
    RunResult r = run(
        45, [](Script& s) { s.ext(Down).key('!').snapshot().key(27); }, false);
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& s = r.snapshots[0];
    for (int row = 2; row <= 25; ++row) expectRow(s, row, "", attrRuns({{80, 0x0F}}));
    EXPECT_EQ(s.attrs(1), std::string(80, char(0x0F)));
    // A plain key after the preview acts on the menu.
    Machine m;
    writeNumberedFiles(m, 45);
    m.script.key('!').key(' ').snapshot().key(27);
    RunResult marked = runMenuProgram(m);
    ASSERT_TRUE(marked.ok()) << marked.failure;
    ASSERT_EQ(marked.snapshots.size(), 1u);
    EXPECT_EQ(marked.snapshots[0].attr(1, 2), selectedBarAttr);
}

TEST_F(MenuKeys, AClickEndsThePreviewAndDoesNothingElse) {
    m_.config.mouse = true;
    RunResult r = run(45, [](Script& s) { s.key('!').click(1, 5, 5).snapshot(); });
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_TRUE(isMenu(r.snapshots[0]));
    EXPECT_EQ(shown(r.snapshots[0]).current, 1);
}

}  // namespace
