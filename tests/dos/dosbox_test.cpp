// The DOS tests that cannot be a row of the scenario table (scenario.h):
// runs whose results are compared with each other, a machine brought down
// ten times in one directory, and the engines' screens compared with one
// another.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/dos/engine.h"
#include "tests/dos/freedos.h"
#include "tests/dos/scenario.h"
#include "tests/support/child_log.h"
#include "tests/support/files.h"

using child_log::dosField;
using child_log::dosTail;
using dos_engine::Outcome;
using dos_engine::Session;
using dos_scenario::anySwapFile;

namespace {

std::vector<std::string> childLines(const Session& s) { return child_log::dosLines(s.readFile("CHILD.LOG")); }

// A menu of three files, one /F switch each so that the list order is
// fixed; the bar on entry 1.
void menuOfThree(Session& s) {
    for (const char* n : {"C.TXT", "A.TXT", "B.TXT"}) s.writeFile(n, "x");
}
const char* threeFiles = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y";

}  // namespace

namespace {
// The memory control blocks as the child found them: walked from the first
// to the one marked 'Z', each where its predecessor's size says, and its
// parent's environment one of them, with a control block of its own (the
// parent's, marked 'M' or 'Z').
void expectWholeChain(const std::string& line) {
    EXPECT_EQ(dosField(line, "chain").find("bad"), std::string::npos) << line;
    EXPECT_EQ(dosField(line, "envinchain"), "1") << line;
    std::string sig = dosField(line, "envsig");
    EXPECT_TRUE(sig == "M" || sig == "Z") << line;
    EXPECT_EQ(dosField(line, "envowner"), dosField(line, "parentpsp")) << line;
}
}  // namespace

TEST_F(DosBuild, WithUpperMemoryTheChildGetsAlmostAllOfIt) {
    // With an upper memory block the swap routine runs there, TRX's
    // environment moves there, in a block of its own, and TRX's own block
    // keeps only its segment prefix: the child's largest block is within 512
    // bytes of what it gets alone; without, as before. Either way the child
    // finds TRX's environment as DOS gave it to TRX (its size from its
    // control block), and the chain of memory control blocks whole. With
    // EMS too (FreeDOS: HimemX and Jemm386 as they load by default, else
    // JEMM386 NOEMS or HimemX alone).
    if (!dos_engine::hasXms()) GTEST_SKIP() << "no XMS driver or upper memory on " << dos_engine::engineName();
    struct Case {
        const char* name;
        bool umb, ems;
    } cases[] = {
        {"no upper memory", false, false},
        {"upper memory", true, false},
        {"upper memory and EMS", true, true},
    };
    std::string ownEnvBytes;
    for (const Case& c : cases) {
        if (c.ems && !dos_engine::hasEms()) {
            dos_engine::skipRun();
            continue;
        }
        SCOPED_TRACE(c.name);
        Session s;
        s.ems = c.ems;
        s.xms = true;
        s.umb = c.umb;
        menuOfThree(s);
        // Started the way TRX is, through RUN.EXE.
        s.before.push_back("RUN C:\\RC0.TXT CHILD.EXE /NOFILL alone");
        s.snapshot();
        s.key(dos_engine::keyEnter);
        s.key(dos_engine::pauseMark);
        s.snapshot();
        s.key(dos_engine::keyEscape);
        s.after.push_back("RUN C:\\RC0.TXT CHILD.EXE /NOFILL after");
        Outcome r = s.run("TRX.EXE", threeFiles);
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 3u) << s.readFile("CHILD.LOG");
        long alone = std::stol(dosField(lines[0], "free")), under = std::stol(dosField(lines[1], "free"));
        if (c.umb) {
            EXPECT_LE(alone - under, 512) << lines[0] << "\n" << lines[1];
            EXPECT_EQ(dosField(lines[1], "parent"), "256");
        } else {
            EXPECT_GT(alone - under, 512) << lines[0] << "\n" << lines[1];
        }
        // TRX gave its memory back, the upper memory blocks too, and left
        // the link state and the strategy as it found them.
        for (const char* field : {"free", "umb", "link", "strategy"})
            EXPECT_EQ(dosField(lines[2], field), dosField(lines[0], field)) << field;
        if (c.umb) EXPECT_LT(std::stol(dosField(lines[1], "umb")), std::stol(dosField(lines[0], "umb")));
        for (const std::string& line : lines) expectWholeChain(line);
        // TRX's environment: DOS's own block without upper memory; in upper
        // memory, a block of the same size.
        std::string env = dosField(lines[1], "parentenv");
        std::string bytes = env.substr(0, env.find('@'));
        if (c.umb) {
            EXPECT_GE(std::stol(env.substr(env.find('@') + 1)), 0xA000) << lines[1];
            EXPECT_EQ(bytes, ownEnvBytes) << lines[1];
        } else {
            ownEnvBytes = bytes;
        }
        ASSERT_EQ(r.snapshots.size(), 2u);
        EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
    }
}

TEST_F(DosBuild, CrashesWhileAChildRunsLeaveNothingThatBlocksTheNextStart) {
    // Ten times the machine goes down while TRX's child runs, in one
    // directory: on FreeDOS the monitor resets it (QEMU's system_reset) once
    // the child echoes what it reads; on DOSBox the child waits for keys,
    // the script runs dry and the engine is killed. Each start takes the
    // last one's swap file back by its owner record, the disk consistent.
    // Then TRX starts, lists no swap file, runs its child and leaves none.
    bool freedos = dos_engine::engine() == dos_engine::Engine::freedos;
    Session s;
    s.ems = false;
    s.writeFile("A.TXT", "x");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        s.keys.clear();
        s.monitor.clear();
        s.key(dos_engine::keyEnter);
        if (freedos) {
            s.type("qz");
            s.waitFor("qz");
            s.resetMachine();
        }
        Outcome r = s.run("TRX.EXE", "/FA.TXT /CCHILD.EXE /2/KEYS");
        EXPECT_TRUE(freedos ? r.reset : r.dry) << r.failure;
        EXPECT_EQ(r.diskCheck, "");
        EXPECT_TRUE(s.exists("SWAP.$$$"));
        EXPECT_FALSE(s.exists("SWAP1.$$$"));
    }
    s.keys.clear();
    s.monitor.clear();
    s.snapshot();
    s.key(dos_engine::keyEnter);
    s.key(dos_engine::pauseMark);
    s.key(dos_engine::keyEscape);
    std::string before = s.readFile("CHILD.LOG");
    Outcome r = s.run("TRX.EXE", "/F*.* /CCHILD.EXE /2after");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 1u);
    std::string menu = r.snapshots[0].dump();
    EXPECT_NE(menu.find("A.TXT"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("SWAP"), std::string::npos) << menu;
    EXPECT_NE(s.readFile("CHILD.LOG").find(" after", before.size()), std::string::npos) << s.readFile("CHILD.LOG");
    EXPECT_FALSE(anySwapFile(s));
}

namespace {

std::vector<std::string> filesIn(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

using test_support::readWhole;

}  // namespace

// Every screen of every scenario that ran on more than one engine (the runs
// of this build, kept by the harness) is the same on DOSBox 0.74, DOSBox-X
// and FreeDOS, cell by cell, text and attribute. A scenario of one engine
// only (DosBoxX.*, FreeDos.*) runs on that one; what FreeDOS leaves out
// (README.md) runs on the two others.
namespace {
bool listsDotDot(const dos_engine::Screen& s) {
    for (int r = 2; r <= 21; ++r)
        for (int c = 0; c + 13 <= 80; c += 13)
            if (s.row(r).compare(size_t(c), 13, "..           ") == 0) return true;
    return false;
}
}  // namespace

TEST(DosEngines, EveryScreenIsTheSameOnEveryEngine) {
    using dos_engine::Engine;
    std::string refDir = dos_engine::screensDir(Engine::dosbox);
    std::vector<std::string> ref = filesIn(refDir);
    struct Other {
        Engine engine;
        const char* only;  // the scenarios of this engine alone
        bool mayLeaveOut;
    } others[] = {{Engine::dosboxX, "DosBoxX.", false}, {Engine::freedos, "FreeDos.", true}};
    int engines = ref.empty() ? 0 : 1, compared = 0;
    for (const Other& o : others) {
        std::string dir = dos_engine::screensDir(o.engine);
        std::vector<std::string> names = filesIn(dir);
        if (names.empty() || ref.empty()) continue;
        ++engines;
        SCOPED_TRACE(dos_engine::engineName(o.engine));
        for (const std::string& name : names)
            if (!std::binary_search(ref.begin(), ref.end(), name))
                EXPECT_EQ(name.rfind(o.only, 0), 0u)
                    << name << " ran on " << dos_engine::engineName(o.engine) << " alone";
        for (const std::string& name : ref) {
            SCOPED_TRACE(name);
            if (!std::binary_search(names.begin(), names.end(), name)) {
                if (!o.mayLeaveOut) ADD_FAILURE() << "ran on DOSBox 0.74 alone";
                continue;
            }
            dos_engine::Screen s1, s2;
            s1.cells = readWhole(refDir + "/" + name);
            s2.cells = readWhole(dir + "/" + name);
            ASSERT_EQ(s1.valid(), s2.valid());
            if (!s1.valid()) continue;
            // DOSBox lists "." and ".." in the root of a mounted folder, in
            // the order of their names; FreeDOS's root has neither, and
            // lists in the order on the disk. A menu of the root differs.
            if (o.engine == Engine::freedos && listsDotDot(s1)) continue;
            ++compared;
            // Text that the shell writes through CON: DOSBox-X's console has
            // ANSI.SYS built in and writes it in attribute 07h, DOSBox 0.74's
            // keeps the attributes of the cells it lands on. Text only there.
            bool shell = name.size() > 6 && name.compare(name.size() - 6, 6, ".shell") == 0;
            for (int r = 1; r <= 25; ++r) {
                SCOPED_TRACE("row " + std::to_string(r));
                EXPECT_EQ(s2.row(r), s1.row(r));
                if (!shell) EXPECT_EQ(s2.attrs(r), s1.attrs(r));
            }
        }
    }
    if (engines < 2)
        GTEST_SKIP() << "DOS engine unavailable: fewer than two engines kept screens (their tests skipped)";
    EXPECT_GT(compared, 20);
}

// What FreeDOS alone can do: the QEMU monitor types keys and takes a floppy
// out. Its runs are named FreeDos.*, as one engine's own.
class FreeDos : public DosBuild {
protected:
    void SetUp() override {
        if (dos_engine::engine() != dos_engine::Engine::freedos) GTEST_SKIP() << "FreeDOS only";
        DosBuild::SetUp();
    }
};

// CFGTR's save with BREAK ON: Ctrl-C or Ctrl-Break typed with the Escape
// that saves neither ends it half-way nor shows "^C": the new CONFIG.TR
// whole (as a run without the key writes it), exit code 0. A floppy taken
// out before the Escape: the save fails with its error number and a true
// line, no prompt, the old CONFIG.TR as it was.
TEST_F(FreeDos, CfgtrsSaveIsWholeOrNotMadeWhateverComes) {
    const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
    const char* answers[] = {"*.DOC", "", "N", "", "EDIT.COM", "", "", "", "", "N", "", "N", "N"};
    std::string expected;
    {
        Session s;
        s.writeFile("CONFIG.TR", old);
        for (const char* a : answers) s.line(a);
        s.key(dos_engine::keyEscape);
        Outcome r = s.run("CFGTR.EXE", "");
        ASSERT_EQ(r.exitCode, 0) << r.finalScreen.dump();
        expected = s.readFile("CONFIG.TR");
        ASSERT_NE(expected.find("EDIT.COM"), std::string::npos) << expected;
    }
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        SCOPED_TRACE(std::string("Escape with ") + key);
        Session s;
        s.cycles = "fixed 3000";
        s.before = {"BREAK ON"};
        s.writeFile("CONFIG.TR", old);
        for (const char* a : answers) s.line(a);
        s.waitFor("Press ESC when you are done.");
        s.typeInOneGo({std::string("esc-") + key});
        Outcome r = s.run("CFGTR.EXE", "");
        EXPECT_FALSE(r.timedOut) << r.failure;
        EXPECT_EQ(r.exitCode, 0) << r.finalScreen.dump();
        EXPECT_EQ(r.endType, 0);
        EXPECT_EQ(s.readFile("CONFIG.TR"), expected);
        EXPECT_FALSE(s.exists("CONFIG.$$$"));
        EXPECT_EQ(r.finalScreen.dump().find("^C"), std::string::npos) << r.finalScreen.dump();
        EXPECT_EQ(r.diskCheck, "");
    }
    {
        SCOPED_TRACE("the floppy taken out");
        Session s;
        s.writeFile("CONFIG.TR", old);
        const std::string floppy = dos_scenario::writableFloppyB(s, {s.dir() + "/CONFIG.TR"});
        s.before = {"B:"};
        s.after = {"C:"};
        for (const char* a : answers) s.line(a);
        s.waitFor("Press ESC when you are done.");
        s.ejectB();
        s.sendKey("esc");
        Outcome r = s.run("C:\\CFGTR.EXE", "");
        EXPECT_FALSE(r.timedOut) << r.failure;
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.endType, 0);
        EXPECT_EQ(r.finalScreen.row(16).substr(0, 32), "CONFIG.TR could not be written: ") << r.finalScreen.dump();
        EXPECT_EQ(r.finalScreen.dump().find("Abort"), std::string::npos) << r.finalScreen.dump();
        std::string back = s.dir() + "/BACK.TR";
        std::string names = freedos::floppyNames(floppy);
        EXPECT_EQ(names.find("CONFIG.$$$"), std::string::npos) << names;
        EXPECT_EQ(freedos::checkFloppy(floppy), "");
        EXPECT_EQ(std::system(("mcopy -n -i " + floppy + " ::/CONFIG.TR " + back + " >/dev/null 2>&1").c_str()), 0);
        EXPECT_EQ(readWhole(back), old);
        unlink(floppy.c_str());
    }
}
