// The interview, seen through the CONFIG.TR that a scripted run leaves behind
// and through the screens on the way.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tests/support/cfgtr_machine.h"

using namespace cfgtr_test;

namespace {

std::vector<std::string> withColours(std::vector<std::string> lines) {
    lines.insert(lines.begin(), remark);
    for (auto& l : whiteOnBlack()) lines.push_back(l);
    return lines;
}

RunResult run(CfgtrMachine& m) {
    m.script.key(27);  // leave the colour screen at once
    return m.runCfgtr("");
}

TEST(CfgtrInterview, EveryAnswerEmptyAndNoScreenSaverGivesTwelveLines) {
    CfgtrMachine m;
    emptyInterview(m.script);
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours({"/!CSTOP"})));
}

TEST(CfgtrInterview, EveryAnswerGivenComesOutInTheInterviewsOrder) {
    CfgtrMachine m;
    m.writeFile('C', "SB/A.VOC", "");
    m.writeFile('C', "SBLAST/VOXKIT.EXE", "");
    m.writeFile('C', "GRASP/GRASPRT.EXE", "");
    Script& s = m.script;
    s.line("C:\\SB\\*.VOC").line("y");               // exists; another
    s.line("C:\\NONE\\*.GIF").line("c").line("no");  // kept though nothing matches; no more
    s.line("My GIF  Pictures");
    s.line("y").line("No");
    s.line("C:\\SBLAST\\VOXKIT.EXE");
    s.line("-a").line("Y").line("/b x").line("N");  // two before the file name
    s.line("/R").line("n");
    s.line("Y").line("d");
    s.line("C:\\GRASP\\GRASPRT.EXE").line("C:\\GRASP\\DOG.GL").line("60");
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"),
              dosLines(withColours({"/FC:\\SB\\*.VOC", "/FC:\\NONE\\*.GIF", "/TMy_GIF__Pictures", "/Py", "/INo",
                                    "/CC:\\SBLAST\\VOXKIT.EXE", "/1-a", "/1/b x", "/2/R", "/!CC:\\GRASP\\GRASPRT.EXE",
                                    "/!PC:\\GRASP\\DOG.GL", "/S60"})));
}

TEST(CfgtrInterview, ScreenSaverChoices) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;  // after "use a screen saver?"
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"N", {"n"}, {"/!CSTOP"}},
        {"S: the menu's own files, then the seconds", {"y", "s", "45"}, {"/S45"}},
        {"any other answer counts as S", {"", "x", "abc"}, {"/Sabc"}},
        {"D with a missing program kept", {"Y", "D", "C:\\NO.EXE", "C", "", ""}, {"/!CC:\\NO.EXE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        emptyInterview(m.script, false);
        for (auto& a : c.answers) m.script.line(a);
        RunResult r = run(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours(c.lines)));
    }
}

TEST(CfgtrInterview, ARejectedSpecificationIsAskedAgainWithOldAndCountedOnce) {
    CfgtrMachine m;
    m.writeFile('C', "A.TXT", "");
    Script& s = m.script;
    s.line("C:\\NOPE\\*.X").line("r");
    s.snapshot();  // the same question again
    s.line("A.TXT").line("Y");
    for (int i = 2; i <= 10; ++i) {
        s.line("*.TXT");
        if (i < 10) s.line("Y");  // after the tenth nothing is asked
    }
    s.snapshot();  // the title
    s.line("").line("").line("").line("").line("").line("").line("N").line("").line("N").line("N");
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 2u);
    const ScreenText& again = r.snapshots[0];
    EXPECT_EQ(again.row(10), padded("Enter the full path/file specification of the files you will be using:"));
    EXPECT_EQ(again.row(11), padded("OLD=C:\\NOPE\\*.X"));
    // The screen was cleared in the red of the warning, on blue.
    EXPECT_EQ(again.attrs(11), std::string(15, '\x17') + std::string(65, '\x14'));
    EXPECT_EQ(r.snapshots[1].row(10), padded("What is the title of your menu?"));
    std::vector<std::string> lines = {"/FA.TXT"};
    for (int i = 2; i <= 10; ++i) lines.push_back("/F*.TXT");
    lines.push_back("/!CSTOP");
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours(lines)));
}

TEST(CfgtrInterview, ReenteringWithEnterAloneDropsTheAnswer) {
    struct Case {
        const char* what;
        std::vector<std::string> answers;
        std::vector<std::string> lines;
    };
    // Each case replaces the answers to the command question.
    const Case cases[] = {
        {"R, then Enter: the warning again, then C", {"C:\\X.EXE", "R", "", "C"}, {"/!CSTOP"}},
        {"R, then a new name that exists", {"C:\\X.EXE", "r", "C:\\RUN.EXE"}, {"/CC:\\RUN.EXE", "/!CSTOP"}},
        {"a line that starts with r asks again", {"C:\\X.EXE", "rather not", "", "c"}, {"/!CSTOP"}},
        {"kept with C", {"C:\\X.EXE", "C"}, {"/CC:\\X.EXE", "/!CSTOP"}},
        {"anything but R keeps it", {"C:\\X.EXE", "yes"}, {"/CC:\\X.EXE", "/!CSTOP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CfgtrMachine m;
        m.writeFile('C', "RUN.EXE", "");
        Script& s = m.script;
        s.line("").line("").line("N").line("").line("").line("");
        for (auto& a : c.answers) s.line(a);
        s.line("").line("N").line("").line("N").line("N");
        RunResult r = run(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours(c.lines)));
    }
}

// On the host TRX runs C:\USR\BIN\ECHO.EXE as the host program echo; CFGTR
// called the same name "No such file". Its test now agrees with EXEC.
TEST(CfgtrInterview, AProgramThatTrxRunsIsNoMissingFile) {
    struct Case {
        const char* name;
        bool warned;
    };
    const Case cases[] = {
        {"C:\\BIN\\TOOL.EXE", false}, {"C:\\BIN\\TOOL.COM", false}, {"c:\\bin\\tool.exe", false},
        {"C:\\BIN\\TOOL", false},     {"C:\\BIN\\TOOL.BAT", true},  {"C:\\BIN\\NONE.EXE", true},
        {"C:\\BIN\\DATA.EXE", false},  // a file that is no program is still there
        {"C:\\BIN\\SUB.EXE", true},    // a directory is no program
    };
    const std::string warning = "No such file exists! Continue or Re Enter? (R or C)";
    for (const Case& c : cases) {
        for (bool saver : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (saver ? " as the screen saver" : " as the command"));
            CfgtrMachine m;
            m.writeFile('C', "BIN/TOOL", "#!/bin/sh\n");
            chmod((m.hostDir('C') + "/BIN/TOOL").c_str(), 0755);
            m.writeFile('C', "BIN/DATA", "");
            m.writeFile('C', "BIN/SUB/X", "");
            Script& s = m.script;
            if (saver) {
                emptyInterview(s, false);
                s.line("Y").line("D");
            } else {
                s.line("").line("").line("N").line("").line("").line("");
            }
            s.line(c.name).snapshot();
            if (c.warned) s.line("C");
            if (saver)
                s.line("").line("");
            else
                s.line("").line("N").line("").line("N").line("N");
            RunResult r = run(m);
            ASSERT_TRUE(r.ok()) << r.failure;
            ASSERT_EQ(r.snapshots.size(), 1u);
            EXPECT_EQ(r.snapshots[0].row(13), padded(c.warned ? warning : ""));
            std::vector<std::string> lines;
            if (saver)
                lines = {std::string("/!C") + c.name};
            else
                lines = {std::string("/C") + c.name, "/!CSTOP"};
            EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours(lines)));
        }
    }
}

TEST(CfgtrInterview, TheCommandWarningAfterRAndEnterComesAgain) {
    CfgtrMachine m;
    Script& s = m.script;
    s.line("").line("").line("N").line("").line("").line("");
    s.line("C:\\X.EXE").line("R").snapshot().line("").snapshot().line("C");
    s.line("").line("N").line("").line("N").line("N");
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 2u);
    const ScreenText& asked = r.snapshots[0];
    EXPECT_EQ(asked.row(9), padded("For the command to be run you must enter the full path/file"));
    EXPECT_EQ(asked.row(10), padded("name of the command (such as C:\\SBLAST\\VOXKIT.EXE)."));
    EXPECT_EQ(asked.row(11), padded("OLD=C:\\X.EXE"));
    const ScreenText& warned = r.snapshots[1];
    EXPECT_EQ(warned.row(13), padded("No such file exists! Continue or Re Enter? (R or C)"));
    EXPECT_EQ(warned.attrs(13).substr(0, 51), std::string(51, '\x14'));
}

TEST(CfgtrInterview, ALongAnswerKeepsItsFirstEightyCharacters) {
    std::string hundred;
    for (int i = 0; i < 100; ++i) hundred += char('a' + i % 26);
    CfgtrMachine m;
    Script& s = m.script;
    s.line("").line("").line("N");
    s.line(hundred);
    s.line("").line("").line("").line("").line("").line("N").line("").line("N").line("N");
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours({"/T" + hundred.substr(0, 80), "/!CSTOP"})));
}

TEST(CfgtrInterview, BackspaceEditsTheLine) {
    CfgtrMachine m;
    Script& s = m.script;
    s.line("").line("").line("N");
    s.type("Tilte").key(8).key(8).key(8).type("tle").key(13);
    s.line("").line("").line("").line("").line("").line("N").line("").line("N").line("N");
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours({"/TTitle", "/!CSTOP"})));
}

// Backspace at column 1 of the row that a long line went on to took stored
// characters away while they stayed on the row above. The screen shows what
// is stored, and what is stored is what the file gets (80 at most).
TEST(CfgtrInterview, BackspaceAcrossTheWrapShowsTheLineAsItStands) {
    struct Case {
        int typed, backspaces;
    };
    const Case cases[] = {{100, 25}, {100, 20}, {81, 1}, {80, 1}, {81, 2}, {100, 100}, {127, 47}};
    std::string typed;
    for (int i = 0; i < 127; ++i) typed += char('a' + i % 26);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.typed) + " typed, " + std::to_string(c.backspaces) + " backspaces");
        const int left = c.typed - c.backspaces;
        const std::string line = typed.substr(0, size_t(left));
        CfgtrMachine m;
        Script& s = m.script;
        s.line("").line("").line("N");
        s.type(typed.substr(0, size_t(c.typed)));
        for (int i = 0; i < c.backspaces; ++i) s.key(8);
        s.snapshot().key(13);
        s.line("").line("").line("").line("").line("").line("N").line("").line("N").line("N");
        RunResult r = run(m);
        ASSERT_TRUE(r.ok()) << r.failure;
        ASSERT_EQ(r.snapshots.size(), 1u);
        const ScreenText& t = r.snapshots[0];
        EXPECT_EQ(t.row(12), padded(line.substr(0, std::min<size_t>(80, line.size()))));
        EXPECT_EQ(t.row(13), padded(line.size() > 80 ? line.substr(80) : ""));
        EXPECT_EQ(t.screen.cursorRow, left >= 80 ? 13 : 12);
        EXPECT_EQ(t.screen.cursorColumn, left % 80 + 1);
        std::vector<std::string> lines;
        if (left > 0) lines.push_back("/T" + line.substr(0, std::min<size_t>(80, line.size())));
        lines.push_back("/!CSTOP");
        EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours(lines)));
    }
}

// Parameters are asked for as long as the user wants while the forty answers
// have room; the last entries stay for what comes after them.
TEST(CfgtrInterview, ManyParametersNeverRunPastTheFortyAnswers) {
    CfgtrMachine m;
    m.writeFile('C', "A.TXT", "");
    m.writeFile('C', "RUN.EXE", "");
    Script& s = m.script;
    for (int i = 1; i <= 10; ++i) {
        s.line("A.TXT");
        if (i < 10) s.line("Y");
    }
    s.line("T").line("Y").line("Y").line("RUN.EXE");
    // Entries 15 to 36 for the parameters before: after the 22nd the step ends
    // without asking for another, and says so in the question's place.
    for (int i = 1; i <= 22; ++i) {
        s.line("b" + std::to_string(i));
        if (i < 22) s.line("Y");
    }
    s.snapshot();
    s.line("Y");  // typed for the question that is no longer asked
    s.snapshot();
    s.line("a1");  // entry 37, the only one after
    s.snapshot();
    s.line("Y");
    s.line("Y").line("D").line("RUN.EXE").line("p").line("9");
    RunResult r = run(m);
    ASSERT_TRUE(r.ok()) << r.failure;
    ASSERT_EQ(r.snapshots.size(), 3u);
    EXPECT_EQ(r.snapshots[1].row(10), padded("Now enter parameters to include AFTER the file spec:"));
    EXPECT_EQ(r.snapshots[1].row(12), padded(""));
    const std::string noRoom = "No room for another parameter. Press Enter to go on. ";
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r.snapshots[i].row(12), padded(noRoom));
        EXPECT_EQ(r.snapshots[i].attrs(12), std::string(80, '\x12'));
    }
    std::vector<std::string> lines;
    for (int i = 1; i <= 10; ++i) lines.push_back("/FA.TXT");
    for (const char* l : {"/TT", "/PY", "/IY", "/CRUN.EXE"}) lines.push_back(l);
    for (int i = 1; i <= 22; ++i) lines.push_back("/1b" + std::to_string(i));
    for (const char* l : {"/2a1", "/!CRUN.EXE", "/!Pp", "/S9"}) lines.push_back(l);
    EXPECT_EQ(m.readFile('C', "CONFIG.TR"), dosLines(withColours(lines)));
}

// ---- Screens --------------------------------------------------------------

TEST(CfgtrInterview, TheFirstQuestionScreen) {
    CfgtrMachine m;
    m.script.type("C:\\SB").snapshot();
    RunResult r = m.runCfgtr("");
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& t = r.snapshots[0];
    struct Row {
        int row;
        std::string text;
        uint8_t fore;
    };
    const Row rows[] = {
        {7, "First we need to know the source files you will be using such as", 15},
        {8, "VOC files, GIF files, or any others.  You must specify the full path", 15},
        {9, "path and file specification (such as C:\\SB\\*.VOC)", 15},
        {10, "Enter the full path/file specification of the files you will be using:", 14},
        {11, "", 7},
        {12, "C:\\SB", 9},
    };
    for (const Row& w : rows) {
        SCOPED_TRACE(w.row);
        EXPECT_EQ(t.row(w.row), padded(w.text));
        // The screen was cleared in the start attribute's light grey on blue.
        EXPECT_EQ(t.attrs(w.row),
                  std::string(w.text.size(), char(0x10 | w.fore)) + std::string(80 - w.text.size(), '\x17'));
    }
    EXPECT_EQ(t.row(6), padded(""));
    EXPECT_EQ(t.row(13), padded(""));
    EXPECT_EQ(t.screen.cursorColumn, 6);
    EXPECT_EQ(t.screen.cursorRow, 12);
}

TEST(CfgtrInterview, TheWarningAndTheQuestionForAnother) {
    CfgtrMachine m;
    m.script.line("C:\\NOPE\\LONG\\NAME\\*.VOC").snapshot().line("C").snapshot();
    RunResult r = m.runCfgtr("");
    ASSERT_EQ(r.snapshots.size(), 2u);
    const ScreenText& warned = r.snapshots[0];
    EXPECT_EQ(warned.row(12), padded("C:\\NOPE\\LONG\\NAME\\*.VOC"));
    EXPECT_EQ(warned.row(13), padded("No such files exist! Continue or Re Enter? (R or C)"));
    EXPECT_EQ(warned.attrs(13).substr(0, 52), std::string(52, '\x14'));
    EXPECT_EQ(warned.screen.cursorRow, 14);
    // The green question goes over the input line; what it does not cover stays.
    const ScreenText& another = r.snapshots[1];
    const std::string question = "Do you wish to enter another file specification? (Y or N) ";
    EXPECT_EQ(another.row(12), padded(question));
    EXPECT_EQ(another.attrs(12).substr(0, question.size()), std::string(question.size(), '\x12'));
    EXPECT_EQ(another.row(14), padded("C"));
}

// The green question written over a long answer left the rest of the answer
// beside it; an old answer of 80 characters ran on into the input row.
TEST(CfgtrInterview, TheGreenQuestionClearsItsRowAndOldStopsAtColumn80) {
    std::string letters;
    for (int i = 0; i < 100; ++i) letters += char('a' + i % 26);
    const std::string question = "Do you wish to enter another parameter? (Y or N) ";
    for (int length : {30, 49, 75, 80, 100}) {
        SCOPED_TRACE("parameter of " + std::to_string(length));
        CfgtrMachine m;
        Script& s = m.script;
        for (int i = 0; i < 8; ++i) s.line(i == 2 ? "N" : "");
        s.line(letters.substr(0, size_t(length))).snapshot();
        RunResult r = m.runCfgtr("");
        ASSERT_EQ(r.snapshots.size(), 1u);
        const ScreenText& t = r.snapshots[0];
        EXPECT_EQ(t.row(12), padded(question));
        EXPECT_EQ(t.attrs(12), std::string(80, '\x12'));
        EXPECT_EQ(t.screen.cursorRow, 12);
        EXPECT_EQ(t.screen.cursorColumn, int(question.size()) + 1);
    }
    for (int length : {10, 76, 77, 80}) {
        SCOPED_TRACE("old answer of " + std::to_string(length));
        CfgtrMachine m;
        m.script.line("C:\\" + letters.substr(0, size_t(length - 3))).line("R").snapshot();
        RunResult r = m.runCfgtr("");
        ASSERT_EQ(r.snapshots.size(), 1u);
        const ScreenText& t = r.snapshots[0];
        std::string old = "OLD=C:\\" + letters.substr(0, size_t(length - 3));
        EXPECT_EQ(t.row(11), padded(old.substr(0, 80)));
        EXPECT_EQ(t.row(12), padded(""));
    }
}

TEST(CfgtrInterview, TheScreenSaverQuestionsAreGreenFromTheTop) {
    CfgtrMachine m;
    emptyInterview(m.script, false);
    m.script.line("Y").snapshot();
    RunResult r = m.runCfgtr("");
    ASSERT_EQ(r.snapshots.size(), 1u);
    const ScreenText& t = r.snapshots[0];
    const char* rows[] = {
        "You may have either of two types of screen saver options for",
        "your menu:  Tarvello can randomly run one of the source files",
        "on the screen or it can run another (different) program",
        "Do you wish to use either of the screen saver options? (Y or N) Y",
        "Do you wish to use source files from the menu (S) or",
        "a different program (D) for the screen saver? (S or D)",
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i + 1);
        std::string text = rows[i];
        EXPECT_EQ(t.row(i + 1), padded(text));
        EXPECT_EQ(t.attrs(i + 1).substr(0, text.size()), std::string(text.size(), '\x12'));
    }
    EXPECT_EQ(t.screen.cursorRow, 6);
    EXPECT_EQ(t.screen.cursorColumn, 55);
}

TEST(CfgtrInterview, TheStepTexts) {
    struct Case {
        const char* step;
        int answered;  // lines of the empty interview answered before it
        std::vector<std::pair<int, std::string>> rows;
    };
    const Case cases[] = {
        {"title", 3, {{10, "What is the title of your menu?"}}},
        {"pause",
         4,
         {{8, "Do You wish to have Tarvello pause after executing your program?"}, {10, "Please enter a Y or an N:"}}},
        {"path",
         5,
         {{8, "Do You wish to include the path name in the file specification?"}, {10, "Please enter a Y or an N:"}}},
        {"parameters before",
         8,
         {{6, "Next you must enter any command line parameters that need to be"},
          {7, "on the command line.  There are two types: Those before the file"},
          {8, "specification and those after the file specification."},
          {9, "You may enter several, but enter them one at a time."},
          {10, "First enter parameters to include BEFORE the file spec:"}}},
        {"another parameter", 9, {{12, "Do you wish to enter another parameter? (Y or N) "}}},
        {"parameters after",
         10,
         {{8, "Next you must enter any command line parameters that need to be"},
          {9, "on the command line after the file specification."},
          {10, "Now enter parameters to include AFTER the file spec:"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        CfgtrMachine m;
        // The first lines of the empty interview: a line ends with its Enter.
        Script full;
        emptyInterview(full);
        int lines = 0;
        for (auto& st : full.steps) {
            if (lines == c.answered) break;
            m.script.steps.push_back(st);
            if (st.keys.size() == 1 && st.keys[0] == 13) ++lines;
        }
        m.script.snapshot();
        RunResult r = m.runCfgtr("");
        ASSERT_EQ(r.snapshots.size(), 1u);
        for (auto& row : c.rows) EXPECT_EQ(r.snapshots[0].row(row.first), padded(row.second));
    }
}

TEST(CfgtrInterview, TheScreenSaverProgramAndItsParameters) {
    CfgtrMachine m;
    emptyInterview(m.script, false);
    m.script.line("Y").line("D").snapshot().line("C:\\NO.EXE").line("C").snapshot().line("").snapshot();
    RunResult r = m.runCfgtr("");
    ASSERT_EQ(r.snapshots.size(), 3u);
    EXPECT_EQ(r.snapshots[0].row(9),
              padded("For the screen saver command to be run you must enter the full path/file"));
    EXPECT_EQ(r.snapshots[0].row(10), padded("name of the command (such as C:\\GRASP\\GRASPRT.EXE)."));
    EXPECT_EQ(r.snapshots[1].row(8), padded("Next you must enter any command line parameters that need to be"));
    EXPECT_EQ(r.snapshots[1].row(9),
              padded("on the command line (including file specifications such as C:\\GRASP\\DOG.GL)."));
    EXPECT_EQ(r.snapshots[1].row(10), padded("What parameters do you wish to use for the screen saver?"));
    EXPECT_EQ(r.snapshots[2].row(8), padded("The screen saver will wait a specified number of seconds before"));
    EXPECT_EQ(r.snapshots[2].row(9), padded("activating the screen saver."));
    EXPECT_EQ(r.snapshots[2].row(10), padded("Enter the number of seconds to wait:"));
}

}  // namespace
