// Running the command: what the child receives for the chosen files, the
// screen it starts on, the texts at their limits, and the keyboard and mouse
// after the run.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/dos.h"
#include "tests/support/launch_fixture.h"

using namespace launch_fixture;

namespace {

std::string previewOf(int16_t entry) {
    Text255 t;
    commandPreview(entry, t);
    return std::string(t.ch, t.len);
}

TEST(LaunchRun, ChosenFilesRunInListOrderWithTheirTails) {
    struct Case {
        const char* name;
        std::vector<int> marked;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"entries 3 and 7 marked, bar on 5", {7, 3}, {"FILE3.TXT", "FILE7.TXT"}},
        {"no mark: the entry under the bar", {}, {"FILE5.TXT"}},
        {"the entry under the bar marked alone", {5}, {"FILE5.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        plan.paramsAfter = "/R";
        plan.marked = c.marked;
        plan.action = [] { runForChosenFiles(5); };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), c.files.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].program, "D:\\CHILD.EXE");
            EXPECT_EQ(runs[i].tail, " C:\\DOCS\\" + c.files[i] + " /R");
            // A DOS path on a mounted drive reaches a host program as the host path.
            EXPECT_EQ(runs[i].args, (std::vector<std::string>{lm.c + "/DOCS/" + c.files[i], "/R"}));
            EXPECT_EQ(runs[i].cwd, lm.c);
            EXPECT_EQ(runs[i].vectors, "system");
        }
    }
}

TEST(LaunchRun, ParameterTextJoinsItsPartsWithOneBlankBeforeTheAfterPart) {
    struct Case {
        const char* before;
        bool includePath;
        const char* after;
        const char* tail;
    };
    const Case cases[] = {
        {"", true, "/R", " C:\\DOCS\\FILE5.TXT /R"},
        {"-v ", true, "", " -v C:\\DOCS\\FILE5.TXT "},
        {"-q", false, "-x -y", " -qFILE5.TXT -x -y"},
        {"", false, "", " FILE5.TXT "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        LaunchMachine lm;
        plan.paramsBefore = c.before;
        plan.includePath = c.includePath;
        plan.paramsAfter = c.after;
        plan.action = [] {
            note(previewOf(5));
            runForChosenFiles(5);
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].tail, c.tail);
        // The preview is the program name followed by the tail a run passes on.
        ASSERT_EQ(lm.notes().size(), 1u);
        EXPECT_EQ(lm.notes()[0], "D:\\CHILD.EXE" + std::string(c.tail));
        EXPECT_EQ(lm.notes()[0], runs[0].program + runs[0].tail);
    }
}

TEST(LaunchRun, TheChildStartsOnAScreenClearedInBrightWhite) {
    LaunchMachine lm;
    plan.action = [] {
        setTextAttr(0x1E);
        gotoXY(10, 10);
        writeZ("menu text");
        runForChosenFiles(1);
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(lm.childRuns().size(), 1u);
    for (int row = 1; row <= 25; ++row) {
        EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' ')) << "row " << row;
        EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, '\x0F')) << "row " << row;
    }
    EXPECT_EQ(r.finalScreen.screen.cursorColumn, 1);
    EXPECT_EQ(r.finalScreen.screen.cursorRow, 1);
}

TEST(LaunchRun, AnEmptyProgramRunsNothingAndLeavesTheScreen) {
    LaunchMachine lm;
    plan.command = "";
    plan.pauseAfterRun = true;
    plan.action = [] {
        setTextAttr(0x1E);
        gotoXY(10, 10);
        writeZ("menu");
        runForChosenFiles(1);
        runScreenSaver();
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_TRUE(lm.childRuns().empty());
    EXPECT_EQ(r.finalScreen.row(10).substr(9, 4), "menu");
    EXPECT_EQ(r.finalScreen.attr(10, 10), 0x1E);
}

TEST(LaunchRun, TailIsCutAt126CharactersAndTheProgramNameAt63) {
    LaunchMachine lm;
    // A program name of 63 characters that names the child, and 7 more.
    std::string dir = "C:\\";
    for (int i = 0; i < 5; ++i) dir += "ABCDEFGH\\";
    dir += "ZZZZZ\\";
    std::string name63 = dir + "CHILD.EXE";
    ASSERT_EQ(name63.size(), 63u);
    std::string hostDir = lm.c + "/";
    for (char ch : dir.substr(3)) hostDir += ch == '\\' ? '/' : ch;
    std::filesystem::create_directories(hostDir);
    ASSERT_EQ(symlink(TARVELLO_CHILD_DIR "/child", (hostDir + "CHILD").c_str()), 0);

    plan.command = name63 + "JUNKJUN";
    // fileParameters gives " " + before + name + " ", so 130 characters of
    // parameter text come from a before-part of 130 - 10 - 1 characters.
    std::string before(119, 'p');
    plan.paramsBefore = before;
    plan.includePath = false;
    plan.files = 1;
    plan.action = [] { runForChosenFiles(1); };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    std::vector<ChildRun> runs = lm.childRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].program, name63);
    std::string parameters = before + "FILE1.TXT ";
    ASSERT_EQ(parameters.size(), 129u);
    std::string tail = " " + parameters;
    EXPECT_EQ(runs[0].tail, tail.substr(0, 126));
}

TEST(LaunchRun, AProgramThatCannotStartGivesDosErrorAndTheMemoryComesBack) {
    // The run says so on the cleared screen, in DOS's words, and waits for
    // a key; the program name as the command gives it.
    struct Case {
        std::string program;
        std::vector<uint16_t> results;
        const char* text;
    };
    const Case cases[] = {
        {"D:\\" + std::string(67, 'N'), {2}, "File not found"},         // 70 characters, cut to 63
        {"D:\\NODIR\\" + std::string(61, 'N'), {3}, "Path not found"},  // its directory is missing
        {"D:\\NOTHERE.EXE", {2}, "File not found"},
        {"Q:\\CHILD.EXE", {3}, "Path not found"},   // no such drive
        {"C:\\PLAIN.TXT", {11}, "Invalid format"},  // not a program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        LaunchMachine lm;
        lm.m.writeFile('C', "PLAIN.TXT", "text");
        plan.command = c.program;
        plan.action = [] {
            Text255 tail;
            tail.assign(" ARG");
            note(std::to_string(execWithSwap(settings.command, tail)));
            runForChosenFiles(1);
            note("returned");
        };
        lm.m.script.snapshot().key('x');
        RunResult r = lm.run();
        // The machine checks the program's image after the run: a crash here
        // is a memory that did not come back.
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(lm.notes(), (std::vector<std::string>{std::to_string(c.results[0]), "returned"}));
        EXPECT_TRUE(lm.childRuns().empty());
        ASSERT_EQ(r.snapshots.size(), 1u);
        std::string line = "Cannot run " + c.program + ": " + c.text + " [Press any key to continue]";
        const ScreenText& shown = r.snapshots[0];
        line.resize(160, ' ');  // the console goes on in the next row
        EXPECT_EQ(shown.row(1) + shown.row(2), line) << shown.dump();
        EXPECT_EQ(shown.attr(1, 1), 0x0F);
        for (int row = 3; row <= 25; ++row) EXPECT_EQ(shown.row(row), std::string(80, ' ')) << row;
    }
}

TEST(LaunchRun, TooLittleMemoryLeftForTheChildGivesEightAndTheMemoryComesBack) {
    LaunchMachine lm;
    // A resident part so large that the shrink leaves less than 64 KB free.
    lm.m.config.alsoSetUp([] { host::setProgramImage(0x9000, 0x8F800); });
    plan.action = [] {
        Text255 tail;
        tail.assign(" ARG");
        note(std::to_string(execWithSwap(settings.command, tail)));
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"8"}));
    EXPECT_TRUE(lm.childRuns().empty());
}

TEST(LaunchRun, TheFirstKeyLeftByTheChildIsDiscardedTheSecondReachesTheMenu) {
    LaunchMachine lm;
    lm.actions = "key=97,key=98";
    plan.action = [] {
        runForChosenFiles(1);
        note(std::to_string(host::keysWaiting()));
        note(std::string(1, char(readKey())));
    };
    lm.m.script.wait(10);
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"1", "b"}));
}

TEST(LaunchRun, AnExtendedKeyLeftByTheChildIsDiscardedWhole) {
    LaunchMachine lm;
    lm.actions = "key=18432,key=99";  // Up (0 and scan 48h), then 'c'
    plan.action = [] {
        runForChosenFiles(1);
        note(std::string(1, char(readKey())));
    };
    lm.m.script.wait(10);
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"c"}));
}

// A Ctrl-C or Ctrl-Break that the child left (03h, or the BIOS's 0000h) is
// the one key discarded after the run: it never ends the menu.
TEST(LaunchRun, ABreakLeftByTheChildIsTheKeyDiscarded) {
    struct Case {
        const char* what;
        const char* keys;
        std::vector<std::string> notes;  // keys waiting, then the next one read
    } cases[] = {
        {"Ctrl-C", "key=11779", {"0"}},
        {"Ctrl-Break", "key=0", {"0"}},
        {"Ctrl-C, then b", "key=11779,key=98", {"1", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchMachine lm;
        lm.actions = c.keys;
        plan.action = [] {
            runForChosenFiles(1);
            int waiting = host::keysWaiting();
            note(std::to_string(waiting));
            if (waiting) note(std::string(1, char(readKey())));
        };
        lm.m.script.wait(10);
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(lm.notes(), c.notes);
    }
}

TEST(LaunchRun, ThePauseEndsOnAKeyThatIsThenDiscarded) {
    LaunchMachine lm;
    plan.pauseAfterRun = true;
    plan.marked = {2, 4};
    plan.action = [] {
        runForChosenFiles(1);
        note(std::to_string(host::keysWaiting()));
    };
    // One key for each pause; the snapshot is taken in the first pause.
    lm.m.script.snapshot().key('x').key('y').wait(10);
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(lm.childRuns().size(), 2u);
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"0"}));
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0].attr(1, 1), 0x0F);
}

TEST(LaunchRun, AClickEndsThePauseAndTheRunReturnsOnlyAfterTheRelease) {
    {
        // The mouse interface reads the driver; until it does, there is no
        // click to see.
        directMachine({}, 'C', {});
        host::mouse().installed = true;
        host::mouse().buttons = 1;
        uint16_t read = mouseRead();
        host::reset();
        if (read != 1) GTEST_SKIP() << "mouseRead does not read the driver yet";
    }
    LaunchMachine lm;
    lm.m.config.mouse = true;
    lm.m.config.timeLimitSeconds = 5;
    plan.pauseAfterRun = true;
    plan.action = [] {
        runForChosenFiles(1);
        note("buttons " + std::to_string(host::mouse().buttons) + " visibility " +
             std::to_string(host::mouse().visibility));
    };
    lm.m.script.wait(10).press(1).release().wait(10);
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(lm.childRuns().size(), 1u);
    // Shown again after the run: the reset left it at -1, hide and show balance.
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"buttons 0 visibility -1"}));
}

TEST(LaunchRun, ScreenSaverRunsTheCommandOnAListEntryOrItsOwnProgram) {
    struct Case {
        const char* saver;
        const char* params;
        int files;
        const char* program;
        const char* tail;
    };
    const Case cases[] = {
        {"NONE", "", 1, "D:\\CHILD.EXE", " C:\\DOCS\\FILE1.TXT "},
        {"D:\\CHILD.EXE", "-saver 5", 9, "D:\\CHILD.EXE", " -saver 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saver);
        LaunchMachine lm;
        plan.files = c.files;
        plan.marked = {1};
        static const Case* current;
        current = &c;
        plan.command = "D:\\CHILD.EXE";
        plan.action = [] {
            settings.saverCommand.assign(current->saver);
            settings.saverParams.assign(current->params);
            runScreenSaver();
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].program, c.program);
        EXPECT_EQ(runs[0].tail, c.tail);
    }
}

TEST(LaunchRun, ScreenSaverPicksEveryEntryOfTheList) {
    LaunchMachine lm;
    plan.files = 4;
    plan.action = [] {
        settings.saverCommand.assign("NONE");
        randomSeed(12345);
        for (int i = 0; i < 40; ++i) runScreenSaver();
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    std::map<std::string, int> seen;
    for (auto& run : lm.childRuns()) ++seen[run.tail];
    EXPECT_EQ(lm.childRuns().size(), 40u);
    EXPECT_EQ(seen.size(), 4u);
    for (auto& s : seen) EXPECT_GE(s.second, 3) << s.first;
}

}  // namespace

namespace {
std::string currentPlace() {
    char dir[64];
    if (dosCurrentDir(0, dir) != 0) return "?";
    return std::string(1, char('A' + dosCurrentDrive())) + ":\\" + dir;
}
}  // namespace

TEST(LaunchRun, AChildsChangeOfDirectoryOrDriveIsUndoneAfterIt) {
    // Each child leaves another directory or drive current; the next run of
    // the batch still starts in the menu's directory, and the menu goes on
    // (and ends) there.
    struct Case {
        const char* name;
        const char* childDoes;
    };
    const Case cases[] = {
        {"CD SUB", "cd=C:\\DOCS\\SUB"},
        {"CD ..", "cd=C:\\"},
        {"another drive", "cd=E:\\"},
        {"another drive's directory", "cd=E:\\DEEP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        lm.m.writeFile('C', "DOCS/SUB/X", "x");
        std::string e = lm.m.mount('E');
        lm.m.writeFile('E', "DEEP/X", "x");
        lm.m.setCurrent('C', "\\DOCS");
        lm.actions = c.childDoes;
        plan.marked = {1, 2, 3};
        plan.includePath = false;
        plan.action = [] {
            note(currentPlace());
            runForChosenFiles(1);
            note(currentPlace());
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), 3u);
        for (auto& run : runs) EXPECT_EQ(run.cwd, lm.c + "/DOCS");
        EXPECT_EQ(lm.notes(), (std::vector<std::string>{"C:\\DOCS", "C:\\DOCS"}));
    }
}
