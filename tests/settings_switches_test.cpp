// Switches as the command line and the configuration file give them: the
// letters, the values, the yes/no rule, numbers and the colour slots.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "settings/settings.h"
#include "settings/switches.h"
#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

std::string str(const Text255& t) { return std::string(t.ch, t.len); }

Text255 text(const std::string& s) {
    Text255 t;
    t.assign(s.data(), int(s.size()));
    return t;
}

// The settings as start-up leaves them before anything is read.
void startDefaults() {
    directMachine({}, 'C', {});
    setDefaults();
}

void applyAll(const std::vector<std::string>& switches, bool fromCommandLine) {
    for (const auto& s : switches) applySwitch(text(s), fromCommandLine);
}

enum Source { commandLine, file };

TEST(SettingsSwitches, TextValuesFromEitherSource) {
    typedef Text255 MenuSettings::*Field;
    struct Case {
        std::vector<std::string> switches;
        Source source;
        Field field;
        std::string expected;
    };
    const Case cases[] = {
        {{"/CC:\\VPIC.EXE"}, commandLine, &MenuSettings::command, "C:\\VPIC.EXE"},
        // The lead character is never examined.
        {{"-Cview.com"}, commandLine, &MenuSettings::command, "view.com"},
        {{"xCview.com"}, file, &MenuSettings::command, "view.com"},
        {{"/cLower"}, commandLine, &MenuSettings::command, "Lower"},
        {{"/Cold", "/C"}, file, &MenuSettings::command, ""},
        {{"/Cfirst", "/Csecond"}, file, &MenuSettings::command, "second"},
        // A remark only in the file; on the command line ";" is a lead character.
        {{";CX"}, file, &MenuSettings::command, ""},
        {{";CX"}, commandLine, &MenuSettings::command, "X"},
        {{"/TGIF_Pictures"}, commandLine, &MenuSettings::title, "GIF Pictures"},
        {{"/TGIF_Pictures"}, file, &MenuSettings::title, "GIF Pictures"},
        {{"/tOne", "/TTwo"}, commandLine, &MenuSettings::title, "Two"},
        {{"/T_a b_"}, file, &MenuSettings::title, " a b "},
        {{"/1X", "/1Y"}, commandLine, &MenuSettings::paramsBefore, "X Y "},
        {{"/1"}, file, &MenuSettings::paramsBefore, " "},
        {{"/2/R"}, commandLine, &MenuSettings::paramsAfter, "/R "},
        {{"/2a_b", "/2"}, file, &MenuSettings::paramsAfter, "a_b  "},
        {{"/!Cmy_saver.exe"}, commandLine, &MenuSettings::saverCommand, "my saver.exe"},
        {{"/!Cmy_saver.exe"}, file, &MenuSettings::saverCommand, "my_saver.exe"},
        {{"/!cnone"}, commandLine, &MenuSettings::saverCommand, "none"},
        {{"/!CSTOP"}, file, &MenuSettings::saverCommand, "STOP"},
        {{"/!C"}, commandLine, &MenuSettings::saverCommand, ""},
        {{"/!pa_b"}, commandLine, &MenuSettings::saverParams, "a b"},
        {{"/!Pa_b"}, file, &MenuSettings::saverParams, "a_b"},
        // Nothing: too short, "!" without C or P, /@, unknown letters.
        {{"/", "", "C", "/!", "/!X", "/!Xfoo", "/@OTHER", "/Zfoo", "/Ofoo"},
         commandLine,
         &MenuSettings::saverCommand,
         "NONE"},
        {{"/", "", "/!", "/!Qfoo", "/@OTHER", "/Zfoo"}, file, &MenuSettings::command, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.front() + (c.source == file ? " (file)" : " (command line)"));
        startDefaults();
        applyAll(c.switches, c.source == commandLine);
        EXPECT_EQ(str(settings.*c.field), c.expected);
    }
}

TEST(SettingsSwitches, ValuesAreCutAfter255Characters) {
    startDefaults();
    std::string a(200, 'a'), b(200, 'b');
    applyAll({"/1" + a, "/1" + b}, true);
    EXPECT_EQ(str(settings.paramsBefore), a + " " + std::string(54, 'b'));
    applyAll({"/2" + std::string(253, 'c')}, false);
    EXPECT_EQ(str(settings.paramsAfter), std::string(253, 'c') + " ");
    applyAll({"/2x"}, false);
    EXPECT_EQ(str(settings.paramsAfter), std::string(253, 'c') + " x");
}

TEST(SettingsSwitches, YesNoLooksAtTheThirdCharacterOnly) {
    struct Case {
        const char* sw;
        bool expected;
    };
    // clang-format off
    const Case include[] = {
        {"/IN", false}, {"/I", true}, {"/IY", true}, {"/Iy", true}, {"/iyes", true},
        {"/Ino", false}, {"/In", false}, {"/IX", false}, {"/I ", false}, {"-IY", true},
    };
    // clang-format on
    for (const auto& c : include) {
        SCOPED_TRACE(c.sw);
        startDefaults();
        settings.includePath = !c.expected;
        applySwitch(text(c.sw), true);
        EXPECT_EQ(settings.includePath, c.expected);
    }
    const Case pause[] = {
        {"/PN", false}, {"/P", true}, {"/PY", true}, {"/pY", true}, {"/Pn", false}, {"/P1", false},
    };
    for (const auto& c : pause) {
        SCOPED_TRACE(c.sw);
        startDefaults();
        settings.pauseAfterRun = !c.expected;
        applySwitch(text(c.sw), false);
        EXPECT_EQ(settings.pauseAfterRun, c.expected);
    }
}

TEST(SettingsSwitches, TenFileSpecificationsAtMostInOrder) {
    startDefaults();
    std::vector<std::string> specs;
    for (int i = 1; i <= 11; ++i) specs.push_back("/F" + std::to_string(i) + ".GIF");
    specs[4] = "/f";  // an empty specification is stored too
    applyAll(specs, false);
    ASSERT_EQ(settings.fileSpecCount, 10);
    const char* expected[] = {"1.GIF", "2.GIF", "3.GIF", "4.GIF", "", "6.GIF", "7.GIF", "8.GIF", "9.GIF", "10.GIF"};
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(str(settings.fileSpecs[i]), expected[i - 1]) << "entry " << i;
}

TEST(SettingsNumbers, ReadAs32BitSignedDecimalOrDollarHex) {
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    };
    const Case cases[] = {
        {"60", true, 60},
        {"$3C", true, 60},
        {"$3c", true, 60},
        {"-5", true, -5},
        {"+7", true, 7},
        {"   42", true, 42},
        {"0", true, 0},
        {"000060", true, 60},
        {"2147483647", true, INT32_MAX},
        {"$7FFFFFFF", true, INT32_MAX},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"-$10", true, -16},
        {"+$10", true, 16},
        {"$000000010", true, 16},
        {"-2147483647", true, -INT32_MAX},
        // Invalid: something after the digits, nothing at all, overflow.
        {"60 ", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"$", false, 0},
        {"-$", false, 0},
        {"2147483648", false, 0},
        {"-2147483648", false, 0},
        {"99999999999", false, 0},
        {"$100000000", false, 0},
        {"$FFFFFFFFF", false, 0},
        {"- 5", false, 0},
        {"$-5", false, 0},
        {"0x10", false, 0},
        {"1e3", false, 0},
        {"12a", false, 0},
        {"$G", false, 0},
        {"\t5", false, 0},
        {"--5", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        int32_t v = 12345;
        EXPECT_EQ(readNumber(text(c.text), v), c.ok);
        EXPECT_EQ(v, c.value);
    }
}

TEST(SettingsSwitches, SaverSecondsFallBackTo30WhenTheNumberIsInvalid) {
    struct Case {
        const char* sw;
        int32_t seconds;
    };
    // clang-format off
    const Case cases[] = {
        {"/S60", 60}, {"/s$3C", 60}, {"/S-5", -5}, {"/S60 ", 30}, {"/S", 30},
        {"/S$FFFFFFFF", -1}, {"/S2147483648", 30}, {"/S0", 0}, {"/S 7", 7},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        startDefaults();
        settings.saverSeconds = 99;
        applySwitch(text(c.sw), false);
        EXPECT_EQ(settings.saverSeconds, c.seconds);
    }
}

// The eleven slots in their order 1 to 9, 0, A.
std::vector<int> slots() {
    const MenuSettings& s = settings;
    return {s.choiceFore,   s.choiceBack,   s.barFore,         s.barBack,         s.titleFore, s.titleBack,
            s.selectedFore, s.selectedBack, s.selectedBarFore, s.selectedBarBack, s.keyBarFore};
}

TEST(SettingsColours, SetOneSlotByItsCharacter) {
    const std::vector<int> defaults = {15, 0, 0, 7, 0, 7, 0, 7, 0, 7, 15};
    struct Case {
        const char* sw;
        int slot;  // index in slots(), -1 when nothing changes
        int value;
    };
    // clang-format off
    const Case cases[] = {
        {"/A115", 0, 15}, {"/A21", 1, 1}, {"/A32", 2, 2}, {"/A43", 3, 3}, {"/A54", 4, 4},
        {"/A65", 5, 5}, {"/A76", 6, 6}, {"/A88", 7, 8}, {"/A99", 8, 9}, {"/A07", 9, 7},
        {"/AA14", 10, 14},
        // The switch letter in either case, the slot letter in capitals only.
        {"/aA14", 10, 14},
        {"/Aa14", -1, 0},
        {"/A1X", 0, 0},
        {"/A1", 0, 0},
        {"/A1300", 0, 44},
        {"/A1-1", 0, 255},
        {"/A1$0F", 0, 15},
        {"/A1 12", 0, 12},
        {"/A112 ", 0, 0},
        {"/A1256", 0, 0},
        {"/A1$FFFFFFFF", 0, 255},
        {"/A", -1, 0},
        {"/AB5", -1, 0},
        {"/A 5", -1, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sw);
        startDefaults();
        applySwitch(text(c.sw), false);
        std::vector<int> expected = defaults;
        if (c.slot >= 0) expected[size_t(c.slot)] = c.value;
        EXPECT_EQ(slots(), expected);
    }
}

TEST(SettingsColours, ForegroundAbove15CarriesIntoTheBackground) {
    startDefaults();
    applyAll({"/A116", "/A20"}, true);
    EXPECT_EQ(attrOf(settings.choiceFore, settings.choiceBack), 16);
}

}  // namespace
