// The menu running the command through TRX: which files a key or a click
// runs, the preview line, and the screen saver, seen in the test child's log.
#include <fstream>

#include "tests/support/child_log.h"
#include "tests/support/menu_test_support.h"

using namespace menu_test;

namespace {

class MenuRun : public ::testing::Test {
protected:
    void SetUp() override {
        writeNumberedFiles(m_, 9);
        m_.mountAt('D', TARVELLO_CHILD_DIR);
        log_ = m_.hostDir('C') + "/../child.log";
        std::string log = log_;
        m_.config.setUp = [log] { setenv("TARVELLO_CHILD_LOG", log.c_str(), 1); };
    }
    // The tails of the child's runs, in order.
    std::vector<std::string> tails() const { return child_log::hostTails(log_); }
    RunResult run(const std::string& switches = "") {
        m_.script.key(27);
        RunResult r = m_.runTrx("/CD:\\CHILD.EXE /FC:\\*.TXT" + switches);
        EXPECT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        return r;
    }
    // After a run TRX takes a key left in the buffer and waits for the
    // buttons to be released: a pause keeps the script's next key or press
    // from arriving in those polls. A click's pause begins before its 250 ms.
    Script& afterRun() { return m_.script.wait(500); }
    Machine m_;
    std::string log_;
};

TEST_F(MenuRun, EnterRunsTheMarkedEntriesInListOrderAndTheyStayMarked) {
    // Sorted by name: entry i is N00i.TXT. Marks on 7 and 3, the bar on 5.
    m_.script.key('a').ext(Down).ext(Down).key(' ');
    for (int i = 0; i < 4; ++i) m_.script.ext(Down);
    m_.script.key(' ').ext(Up).ext(Up).key(13);
    afterRun().snapshot();
    RunResult r = run();
    EXPECT_EQ(tails(), (std::vector<std::string>{" C:\\N003.TXT ", " C:\\N007.TXT "}));
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0].attr(1, 4), 0x70);  // marked (default colours)
    EXPECT_EQ(r.snapshots[0].attr(1, 8), 0x70);
    EXPECT_EQ(r.snapshots[0].attr(1, 5), 0x0F);  // 4 plain
    EXPECT_EQ(r.snapshots[0].attr(1, 6), 0x70);  // 5 under the bar
}

TEST_F(MenuRun, WithoutMarksEnterRunsTheEntryUnderTheBar) {
    m_.script.key('a').ext(Down).ext(Down).ext(Down).ext(Down).key(13);
    afterRun();
    run();
    EXPECT_EQ(tails(), std::vector<std::string>{" C:\\N005.TXT "});
}

TEST_F(MenuRun, ALeftClickRunsTheClickedEntryOrTheMarkedOnes) {
    m_.config.mouse = true;
    m_.script.key('a').click(1, 5, 4);
    afterRun().click(2, 1, 9).click(2, 1, 10).click(1, 1, 2);
    afterRun();
    run();
    // First the clicked N003; then, with N008 and N009 marked by right clicks, those two.
    EXPECT_EQ(tails(), (std::vector<std::string>{" C:\\N003.TXT ", " C:\\N008.TXT ", " C:\\N009.TXT "}));
}

TEST_F(MenuRun, ThePreviewShowsTheLineOfTheEntryUnderTheBarAndEnterAfterItRuns) {
    m_.script.key('a').ext(Down).key(' ').ext(Down).key('!').snapshot().key(13);
    afterRun();
    RunResult r = run(" /2/R");
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_EQ(r.snapshots[0].row(1), padded("D:\\CHILD.EXE C:\\N003.TXT /R "));
    // Enter after the preview runs the marked entry, as Enter does.
    EXPECT_EQ(tails(), std::vector<std::string>{" C:\\N002.TXT /R "});
}

TEST_F(MenuRun, TheSaverRunsAfterTheIdleTimeAndTheMenuCountsAnew) {
    struct Case {
        const char* switches;
        const char* tail;  // empty: the command on a random entry
    };
    const Case cases[] = {{" /S30", ""}, {" /S30 /!CD:\\CHILD.EXE /!P-x", " -x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches);
        std::remove(log_.c_str());
        m_.script = Script();
        std::string log = log_;
        auto runsSoFar = [log] { return int(child_log::hostRuns(log).size()); };
        // A second run comes 29 to 30 s after the end of the first.
        m_.script.wait(28900)
            .probe(runsSoFar)
            .wait(1200)
            .probe(runsSoFar)
            .wait(28500)
            .probe(runsSoFar)
            .wait(1500)
            .probe(runsSoFar);
        RunResult r = run(c.switches);
        EXPECT_EQ(r.probes, (std::vector<int>{0, 1, 1, 2}));
        std::vector<std::string> t = tails();
        ASSERT_EQ(t.size(), 2u);
        for (auto& tail : t) {
            if (*c.tail)
                EXPECT_EQ(tail, c.tail);
            else
                EXPECT_EQ(tail.substr(0, 5), " C:\\N");
        }
    }
}

// With /IN a file with a long host name reached the child as its alias
// (LONGFI~1.TXT), which names nothing on the host. A bare word that is the
// DOS name of an entry in the current directory reaches it as the host name.
TEST_F(MenuRun, AFileNameWithoutItsPathReachesTheChildAsTheHostName) {
    struct Case {
        const char* what;
        const char* hostName;
        const char* switches;
        std::string tail;
        std::vector<std::string> args;  // "HOST/" stands for the host directory of C:
    };
    const Case cases[] = {
        {"an alias", "Long File Name.txt", " /FLONGFI~1.TXT /IN", " LONGFI~1.TXT ", {"Long File Name.txt"}},
        {"a lower-case host name", "lower.txt", " /FLOWER.TXT /IN", " LOWER.TXT ", {"lower.txt"}},
        {"a name that is its own host name", "PLAIN.TXT", " /FPLAIN.TXT /IN", " PLAIN.TXT ", {"PLAIN.TXT"}},
        {"with the path, as before",
         "Long File Name.txt",
         " /FLONGFI~1.TXT /IY",
         " C:\\LONGFI~1.TXT ",
         {"HOST/Long File Name.txt"}},
        {"a parameter word that names the file",
         "Long File Name.txt",
         " /FPLAIN.TXT /IN /2LONGFI~1.TXT",
         " PLAIN.TXT LONGFI~1.TXT ",
         {"PLAIN.TXT", "Long File Name.txt"}},
        {"a specification with \"/\" as the separator",
         "Long File Name.txt",
         " /F/LONGFI~1.TXT",
         " C:\\LONGFI~1.TXT ",
         {"HOST/Long File Name.txt"}},
        {"words not written as DOS writes names stay",
         "lower.txt",
         " /FPLAIN.TXT /IN /2lower.txt /2-x /2LOWER",
         " PLAIN.TXT lower.txt -x LOWER ",
         {"PLAIN.TXT", "lower.txt", "-x", "LOWER"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_.c_str());
        m_.writeFile('C', c.hostName, "");
        m_.writeFile('C', "PLAIN.TXT", "");
        m_.script = Script();
        m_.script.key(13);
        afterRun();
        m_.script.key(27);
        RunResult r = m_.runTrx(std::string("/CD:\\CHILD.EXE") + c.switches);
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<child_log::ChildRun> runs = child_log::hostRuns(log_);
        ASSERT_FALSE(runs.empty());
        ASSERT_TRUE(runs[0].complete);
        EXPECT_EQ(runs[0].tail, c.tail);
        std::vector<std::string> expected;
        for (std::string a : c.args) {
            if (a.rfind("HOST/", 0) == 0) a = m_.hostDir('C') + a.substr(4);
            expected.push_back(a);
        }
        EXPECT_EQ(runs[0].args, expected);
        std::remove((m_.hostDir('C') + "/" + c.hostName).c_str());
    }
}

// The file run is the file that was listed: when the listed file goes and
// another long name takes its alias before Enter, the child still gets the
// listed file's host name (and fails on it, as on a deleted file), never
// the other file, which the user never saw.
TEST_F(MenuRun, TheFileRunIsTheFileListedNotTheOneItsAliasNamesNow) {
    struct Case {
        const char* switches;
        std::string arg;  // "HOST/" stands for the host directory of C:
    };
    const Case cases[] = {
        {" /FLONG*.TXT /IY", "HOST/Long File Name One.txt"},
        {" /FLONG*.TXT /IN", "Long File Name One.txt"},
        {" /FLONGFI~1.TXT /IN", "Long File Name One.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        std::remove(log_.c_str());
        std::string dir = m_.hostDir('C');
        std::remove((dir + "/Long File Name Two.txt").c_str());
        m_.writeFile('C', "Long File Name One.txt", "the listed file");
        m_.script = Script();
        m_.script.call([dir] {
            std::remove((dir + "/Long File Name One.txt").c_str());
            std::ofstream(dir + "/Long File Name Two.txt") << "another file";
        });
        m_.script.key(13);
        afterRun();
        m_.script.key(27);
        RunResult r = m_.runTrx(std::string("/CD:\\CHILD.EXE") + c.switches);
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<child_log::ChildRun> runs = child_log::hostRuns(log_);
        ASSERT_FALSE(runs.empty());
        ASSERT_EQ(runs[0].args.size(), 1u) << runs[0].tail;
        std::string expected = c.arg.rfind("HOST/", 0) == 0 ? dir + c.arg.substr(4) : c.arg;
        EXPECT_EQ(runs[0].args[0], expected);
        EXPECT_EQ(m_.readFile('C', "Long File Name Two.txt"), "another file");
    }
}

}  // namespace
