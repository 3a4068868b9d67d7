// The table of DOS scenarios (see scenario.h): each runs on the DOS engine
// of this test program and, where it applies, on the test machine.
#include <gtest/gtest.h>

#include "tests/dos/dosbox.h"
#include "tests/dos/scenario.h"

using dos_scenario::Both;
using dos_scenario::Scenario;
using Mouse = dosbox::Session::Mouse;

namespace {

const std::vector<std::pair<std::string, std::string>> threeFiles = {{"C.TXT", "x"}, {"A.TXT", "x"}, {"B.TXT", "x"}};

std::vector<Scenario> table() {
    std::vector<Scenario> t;
    auto add = [&t](Scenario s) { t.push_back(std::move(s)); };
    {
        Scenario s;  // even /ver takes the swap space first, and gives it back
        s.name = "TrxVersion";
        s.line = "/ver";
        s.screens = {{-1, "trx-version", 1, true}};
        s.absent = {"SWAP.$$$"};
        add(s);
        s.name = "TrxVersionWithoutEms";
        s.ems = false;
        add(s);
    }
    {
        Scenario s;
        s.name = "TrxUsage";
        s.line = "/?";
        s.screens = {{-1, "trx-usage", 1, true}};
        add(s);
    }
    {
        Scenario s;  // the sealed CFGTR.EXE passes its own file check
        s.name = "CfgtrVersion";
        s.program = "CFGTR.EXE";
        s.line = "/ver";
        s.screens = {{-1, "cfgtr-version", 1, true}};
        s.absent = {"CONFIG.TR"};
        add(s);
        s.name = "CfgtrUsage";
        s.line = "/?";
        s.screens = {{-1, "cfgtr-usage", 1, true}};
        add(s);
    }
    {
        Scenario s;  // the menu's key bar: the mouse's, the keyboard's
        s.name = "KeyBarOfTheMouse";
        s.line = "/FA.TXT /FB.TXT /CCHILD.EXE /TBars";
        s.files = {{"A.TXT", "x"}, {"B.TXT", "x"}};
        s.input = [](Both& b) { b.snapshot().key(27); };
        s.screens = {{0, "keybar-mouse", 22}};
        add(s);
        s.name = "KeyBarWithoutAMouse";
        s.mouse = Mouse::none;
        s.screens = {{0, "keybar-keyboard", 22}};
        add(s);
        s.name = "KeyBarAfterC";
        s.mouse = Mouse::scripted;
        s.input = [](Both& b) { b.key('c').snapshot().key(27); };
        add(s);
    }
    {
        Scenario s;
        s.name = "HelpScreen";
        s.line = "/FA.TXT /CCHILD.EXE";
        s.files = {{"A.TXT", "x"}};
        s.input = [](Both& b) { b.key('h').snapshot().key(27).snapshot().key(27); };
        s.screens = {{0, "help", 1}, {1, "keybar-mouse", 22}};
        add(s);
    }
    {
        Scenario s;  // Enter runs the child for the marked files in list order
        s.name = "ChildrenOfTheMarkedFiles";
        s.line = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y";
        s.files = threeFiles;
        s.input = [](Both& b) {
            b.ext(testing_machine::Down).ext(testing_machine::Down).key(' ');
            b.ext(testing_machine::Up).ext(testing_machine::Up).key(' ').snapshot();
            b.key(13).pause().pause().snapshot().key(27);
        };
        s.host = false;  // the host's children are its own programs
        s.childTails = {" -x C:\\C.TXT /y ", " -x C:\\B.TXT /y "};
        s.absent = {"SWAP.$$$"};
        add(s);
    }
    {
        Scenario s;  // a child that stays resident: TRX ends at once
        s.name = "AResidentChildEndsTrx";
        s.line = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y /2/TSR";
        s.files = threeFiles;
        s.ems = false;
        s.input = [](Both& b) { b.key(13).key(27); };
        s.host = false;
        s.exitCode = 255;
        s.screens = {{-1, "trx-memory-ends", 1, false, 2}};
        s.childTails = {" -x C:\\C.TXT /y /TSR "};
        s.absent = {"SWAP.$$$", "SWAP1.$$$"};
        add(s);
    }
    return t;
}

class DosScenario : public ::testing::TestWithParam<Scenario> {
protected:
    void SetUp() override {
        dosbox::scenario = "DosScenario." + GetParam().name;
        std::string why = dosbox::unavailable();
        if (!why.empty()) GTEST_SKIP() << "DOS engine unavailable: " << dosbox::engineName() << ": " << why;
    }
};

}  // namespace

TEST_P(DosScenario, RunsAsWritten) { dos_scenario::run(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Table, DosScenario, ::testing::ValuesIn(table()),
                         [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });
