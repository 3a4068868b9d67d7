// The screen saver starts from the menu's wait after the idle time; the
// simulated clock makes minutes of calm take milliseconds.
#include "tests/support/menu_test_support.h"

using namespace menu_test;

namespace {

// A mark in the unused row 25: the redraw after a saver run wipes it.
void scribble() { host::screen().cells[24][79] = host::makeCell('#', 0x07); }
bool saverRan(const ScreenText& s) { return s.ch(80, 25) != '#'; }

struct Check {
    uint32_t atMs;  // after the start of the menu
    bool ran;
};

// Snapshots at the given times; each is checked for a saver run since the start.
void expectSaver(Machine& m, const std::vector<Check>& checks, const std::function<void(Script&, uint32_t)>& at = {},
                 const std::string& keysFirst = "") {
    m.script = Script();
    m.script.type(keysFirst).call(scribble);
    uint32_t now = 0;
    for (auto& c : checks) {
        m.script.wait(c.atMs - now);
        if (at) at(m.script, c.atMs);
        m.script.snapshot();
        now = c.atMs;
    }
    m.script.key(27);
    RunResult r = runMenuProgram(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), checks.size());
    for (size_t k = 0; k < checks.size(); ++k) {
        SCOPED_TRACE("at " + std::to_string(checks[k].atMs) + " ms");
        EXPECT_EQ(saverRan(r.snapshots[k]), checks[k].ran);
    }
}

class MenuIdle : public ::testing::Test {
protected:
    void SetUp() override {
        setup() = MenuSetup();
        writeNumberedFiles(m_, 5);
    }
    Machine m_;
};

TEST_F(MenuIdle, TheSaverStartsTwentyNineToThirtySecondsAfterTheLastActivity) {
    // The first change of the clock's seconds can come at once or a second later.
    for (uint32_t phase : {0u, 10u, 500u, 990u}) {
        for (bool mouse : {false, true}) {
            SCOPED_TRACE("start " + std::to_string(phase) + " ms past a second, mouse " + (mouse ? "on" : "off"));
            m_.config.startMs = 12 * 3600 * 1000 + phase;
            m_.config.mouse = mouse;  // a mouse held still is no activity
            expectSaver(m_, {{28900, false}, {30100, true}});
        }
    }
}

TEST_F(MenuIdle, AKeyOrAMouseMovePostponesTheSaver) {
    m_.config.mouse = true;
    struct Case {
        const char* what;
        std::function<void(Script&)> act;
    };
    const Case cases[] = {
        {"key", [](Script& s) { s.key('x'); }},
        {"mouse move", [](Script& s) { s.mouseTo(30, 10); }},
        {"a click on nothing", [](Script& s) { s.click(1, 5, 25); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Activity at 20 s: no saver at 48.9 s, one by 50.5 s.
        expectSaver(m_, {{20000, false}, {48900, false}, {50500, true}}, [&](Script& s, uint32_t at) {
            if (at == 20000) c.act(s);
        });
    }
}

TEST_F(MenuIdle, AMouseMoveIsNoActivityWhileTheMouseIsSwitchedOff) {
    m_.config.mouse = true;
    // The key C at the start is the last activity.
    expectSaver(
        m_, {{20000, false}, {30500, true}},
        [](Script& s, uint32_t at) {
            if (at == 20000) s.mouseTo(30, 10);
        },
        "c");
}

TEST_F(MenuIdle, StopNeverStartsTheSaver) {
    setup().saverCommand = "STOP";
    expectSaver(m_, {{120000, false}});
    // Only the word in capitals: "stop" is a program, which cannot start,
    // and its line waits for the key.
    setup().saverCommand = "stop";
    m_.script = Script();
    m_.script.call(scribble).wait(31000).snapshot().key('x').snapshot().key(27);
    RunResult r = runMenuProgram(m_);
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[0].row(1), padded("Cannot run stop: File not found [Press any key to continue]"));
    EXPECT_EQ(r.snapshots[1].row(2).substr(0, 8), "N001.TXT") << r.snapshots[1].dump();
}

TEST_F(MenuIdle, ASaverTimeOfZeroStartsItAtOnceAndTheMenuStillTakesKeys) {
    for (int32_t seconds : {0, -5}) {
        SCOPED_TRACE(seconds);
        setup().saverSeconds = seconds;
        m_.script = Script();
        m_.script.call(scribble).wait(50).snapshot().ext(Down).snapshot().key(27);
        RunResult r = runMenuProgram(m_);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 2u);
        EXPECT_TRUE(saverRan(r.snapshots[0]));
        EXPECT_EQ(r.snapshots[1].attr(1, 3), 0x70);  // the bar moved to entry 2
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
