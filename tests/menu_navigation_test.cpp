// Moving the highlight bar and turning pages, seen on the screen: which entry
// is under the bar and which page is shown.
#include <random>
#include <sstream>

#include "tests/support/menu_test_support.h"

using namespace menu_test;

namespace {

struct KeyToken {
    bool extended;
    uint8_t code;
};

// "PgDn Down*14 End" into keys.
std::vector<KeyToken> parseKeys(const std::string& text) {
    static const std::pair<const char*, uint8_t> names[] = {{"Home", Home}, {"Up", Up},       {"PgUp", PgUp},
                                                            {"Left", Left}, {"Right", Right}, {"End", End},
                                                            {"Down", Down}, {"PgDn", PgDn}};
    std::vector<KeyToken> keys;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        int times = 1;
        size_t star = word.find('*');
        if (star != std::string::npos) {
            times = std::stoi(word.substr(star + 1));
            word = word.substr(0, star);
        }
        KeyToken k{false, 0};
        for (auto& n : names)
            if (word == n.first) k = {true, n.second};
        if (!k.extended) k = {false, uint8_t(word[0])};
        for (int i = 0; i < times; ++i) keys.push_back(k);
    }
    return keys;
}

void typeKeys(Script& s, const std::string& text) {
    for (auto& k : parseKeys(text)) {
        if (k.extended)
            s.ext(k.code);
        else
            s.key(k.code);
    }
}

class MenuNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        writeNumberedFiles(m_, 500);
        setup() = MenuSetup();
        setup().distinctColours = true;
    }
    Shown after(int count, const std::string& keys) {
        setup().count = count;
        m_.script = Script();
        typeKeys(m_.script, keys);
        m_.script.key(27);
        RunResult r = runMenuProgram(m_);
        EXPECT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        screen_ = r.finalScreen;
        return shown(r.finalScreen);
    }
    Machine m_;
    ScreenText screen_;
};

TEST_F(MenuNavigation, KeysMoveTheBarAndTurnPagesOverListsOfEverySize) {
    struct Case {
        int count;
        const char* keys;
        int current, pageStart;
    };
    // clang-format off
    const Case cases[] = {
        // One entry: nothing moves the bar off it.
        {1, "Up", 1, 1}, {1, "Down", 1, 1}, {1, "Left", 1, 1}, {1, "Right", 1, 1},
        {1, "Home", 1, 1}, {1, "End", 1, 1}, {1, "PgUp", 1, 1}, {1, "PgDn", 1, 1},
        // A page of 45: three columns, the last holding five.
        {45, "Down*2 Left", 43, 1},      // row 3: the third column has it
        {45, "Down*9 Left", 30, 1},      // row 10: only the second column has it
        {45, "End Right", 5, 1},         // last of the third column, row 5
        {45, "Right*2", 41, 1}, {45, "Right*3", 1, 1}, {45, "Down*24 Left", 5, 1},
        {45, "Left", 41, 1}, {45, "End", 45, 1}, {45, "End Home", 1, 1},
        {45, "Up", 45, 1}, {45, "End Down", 1, 1}, {45, "PgDn", 1, 1}, {45, "Down*7 PgUp", 8, 1},
        // Exactly one full page.
        {120, "PgUp", 1, 1}, {120, "Down*30 PgDn", 31, 1}, {120, "Up", 120, 1},
        {120, "End Down", 1, 1}, {120, "Left", 101, 1}, {120, "Left Right", 1, 1},
        {120, "End", 120, 1}, {120, "Down*19 Down", 21, 1},
        // Two full pages.
        {240, "Up", 240, 121}, {240, "End Down", 121, 121}, {240, "PgUp", 121, 121},
        {240, "PgDn PgDn", 1, 1}, {240, "Up Down", 1, 1}, {240, "PgDn Up", 120, 1},
        // Pages at 1, 121 and 241; the last holds ten.
        {250, "Up", 250, 241}, {250, "Up Down", 1, 1}, {250, "PgDn Down*14 PgDn", 250, 241},
        {250, "Up Home Down*5 PgDn", 6, 1}, {250, "Down*4 PgUp", 245, 241}, {250, "Down*14 PgUp", 250, 241},
        {250, "PgDn Down*9", 130, 121}, {250, "Up Home", 241, 241}, {250, "Up Left", 250, 241},
        {250, "Up Home Right", 241, 241}, {250, "Up Home Up", 240, 121}, {250, "PgDn End", 240, 121},
        {250, "PgDn PgDn End Down", 1, 1}, {250, "PgDn PgDn Home Up", 240, 121},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + " entries, keys " + c.keys);
        Shown s = after(c.count, c.keys);
        EXPECT_EQ(s.bars, 1) << screen_.dump();
        EXPECT_EQ(s.current, c.current) << screen_.dump();
        EXPECT_EQ(s.pageStart, c.pageStart) << screen_.dump();
    }
}

TEST_F(MenuNavigation, ExtendedKeysAreNotTheLettersOfTheirScanCodes) {
    // Up is 0, 48h; H is 48h alone. Right is 0, 4Dh; M is 4Dh alone.
    Shown s = after(45, "Down Up Right");
    EXPECT_EQ(s.current, 21);
    EXPECT_EQ(shown(screen_).bars, 1);
    EXPECT_EQ(screen_.attr(1, 2), choiceAttr);               // not marked by an M
    EXPECT_EQ(screen_.row(23).substr(0, 10), "[ESC] Exit");  // no help screen left behind
}

// Random keys and clicks over random list sizes: after every action the bar
// is on exactly one entry of the page shown, the page is a whole page of the
// list, and nothing is drawn outside the menu's places.
class Invariant {
public:
    explicit Invariant(int count) : count_(count) {}
    // Returns an empty text when the screen is a sound menu page.
    std::string check(const ScreenText& s) const {
        Shown v = shown(s);
        if (v.bars != 1) return "bars on the screen: " + std::to_string(v.bars);
        if (v.pageStart < 1 || (v.pageStart - 1) % 120 != 0) return "page starts at " + std::to_string(v.pageStart);
        int pageCount = std::min(120, count_ - v.pageStart + 1);
        if (v.current < v.pageStart || v.current > v.pageStart + pageCount - 1)
            return "bar on " + std::to_string(v.current) + " outside the page";
        for (int p = 1; p <= 120; ++p) {
            std::string want = p <= pageCount ? fileName(v.pageStart + p - 1) : "";
            if (nameAt(s, p) != want) return "page position " + std::to_string(p) + " shows " + nameAt(s, p);
            uint8_t a = s.attr(cellColumn(p), cellRow(p));
            for (size_t k = 1; k < want.size(); ++k)
                if (s.attr(cellColumn(p) + int(k), cellRow(p)) != a) return "a name in two colours";
        }
        for (int r = 2; r <= 21; ++r)
            for (int c : {13, 26, 39, 52, 65, 78, 79, 80})
                if (s.ch(c, r) != ' ' || s.attr(c, r) != choiceAttr) return "gap cell written";
        if (s.row(25) != std::string(80, ' ') || s.attrs(25) != std::string(80, char(choiceAttr)))
            return "row 25 written";
        return "";
    }

private:
    int count_;
};

TEST(MenuNavigationProperty, RandomKeysAndClicksKeepTheBarOnThePageShown) {
    Machine m;
    writeNumberedFiles(m, 500);
    setup() = MenuSetup();
    setup().distinctColours = true;
    m.config.mouse = true;
    std::mt19937 rng(20261220);
    for (int run = 0; run < 24; ++run) {
        int count = run < 4 ? std::vector<int>{1, 120, 121, 500}[size_t(run)]
                            : std::uniform_int_distribution<int>(1, 500)(rng);
        setup().count = count;
        m.script = Script();
        Invariant invariant(count);
        bool mouseOn = true;
        auto checkStep = [invariant]() {
            ScreenText s;
            s.screen = host::screen();
            std::string fault = invariant.check(s);
            if (!fault.empty()) {
                std::fprintf(stderr, "%s\n%s", fault.c_str(), s.dump().c_str());
                host::frontend()->programEnd(99);
            }
        };
        m.script.call(checkStep);
        const uint8_t scans[] = {Home, Up, PgUp, Left, Right, End, Down, PgDn};
        for (int i = 0; i < 250; ++i) {
            int kind = std::uniform_int_distribution<int>(0, 19)(rng);
            if (kind < 12) {
                m.script.ext(scans[rng() % 8]);
            } else if (kind < 14) {
                // Not H or !: their screens are no menu page.
                const uint8_t plain[] = {' ', 'M', 'U', 13, 'x', 'P'};
                m.script.key(plain[rng() % 6]);
            } else if (kind == 14) {
                m.script.key('C');
                mouseOn = !mouseOn;
            } else if (mouseOn) {
                int column = std::uniform_int_distribution<int>(1, 80)(rng);
                int row = std::uniform_int_distribution<int>(1, 25)(rng);
                // Leave out the words that leave the menu page: Exit, Help, the sorts, Mode Change.
                if (row == 23 && column <= 38) column = 13;
                if (row == 22 && column >= 27 && column <= 51) column = 26;
                uint16_t buttons = std::vector<uint16_t>{1, 2, 3, 4}[rng() % 4];
                if (kind == 19)
                    m.script.mouseTo(column, row);
                else
                    m.script.click(buttons, column, row);
            } else {
                m.script.ext(scans[rng() % 8]);
            }
            m.script.call(checkStep);
        }
        m.script.key(27);
        RunResult r = runMenuProgram(m);
        SCOPED_TRACE("run " + std::to_string(run) + ", " + std::to_string(count) + " entries");
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.exitCode, 0) << r.finalScreen.dump();
    }
}

}  // namespace
