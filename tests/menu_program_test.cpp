// TRX as a whole: switches on the command line, the menu, the end.
#include "tests/support/menu_test_support.h"

using namespace menu_test;

namespace {

TEST(MenuProgram, TheSwitchesSetTitleColoursAndListAndEscapeRestoresTheScreen) {
    Machine m;
    writeNumberedFiles(m, 130);
    m.writeFile('C', "SKIP.DAT", "");
    m.script.ext(PgDn).ext(Down).key(' ').snapshot().key(27);
    // Title on cyan, bar in red, marked entries under the bar in blue.
    RunResult r = m.runTrx("/CX.EXE /FN*.TXT /TFiles /A50 /A63 /A315 /A44 /A915 /A01 /AA14");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& s = r.snapshots[0];
    expectRow(s, 1, std::string(37, ' ') + "Files", attrRuns({{37, 0x0F}, {5, 0x30}, {38, 0x0F}}));
    // The directory search lists the files in no set order: ten on page two.
    int onPage = 0;
    for (int p = 1; p <= 120; ++p) onPage += nameAt(s, p).empty() ? 0 : 1;
    EXPECT_EQ(onPage, 10);
    EXPECT_EQ(s.attr(1, 3), 0x1F);  // entry 122, marked, under the bar
    EXPECT_EQ(s.attr(1, 2), 0x0F);
    EXPECT_EQ(s.attrs(23).substr(0, 10), std::string(10, char(0x0E)));
    // At the end the screen is cleared in the colours TRX started with.
    for (int row = 1; row <= 25; ++row) expectRow(r.finalScreen, row, "", attrRuns({{80, 0x07}}));
}

TEST(MenuProgram, SortedByKeyTheListShowsDotEntriesFirst) {
    Machine m;
    writeNumberedFiles(m, 3);
    m.writeFile('C', "SUB/B.TXT", "");
    m.writeFile('C', "SUB/A1.TXT", "");
    m.script.key('a').snapshot().key('D').snapshot().key(27);
    RunResult r = m.runTrx("/CX.EXE /FC:\\SUB");
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 2u);
    std::vector<std::string> up, down;
    for (int p = 1; p <= 4; ++p) {
        up.push_back(nameAt(r.snapshots[0], p));
        down.push_back(nameAt(r.snapshots[1], p));
    }
    EXPECT_EQ(up, (std::vector<std::string>{".", "..", "A1.TXT", "B.TXT"}));
    EXPECT_EQ(down, (std::vector<std::string>{"B.TXT", "A1.TXT", "..", "."}));
}

TEST(MenuProgram, WithAMouseTheMouseKeyBarShowsAndAClickOnExitEnds) {
    Machine m;
    writeNumberedFiles(m, 3);
    m.config.mouse = true;
    m.script.snapshot().click(1, 2, 23);
    RunResult r = m.runTrx("/CX.EXE");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0].row(24), padded("Left button runs  Right button selects"));
}

}  // namespace
