// The swap space and the swap-out around a child: the swap file or the EMS
// pages, their release at every orderly end, the start-up failure, the fatal
// ends when the memory cannot come back, and the machine's image check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/dos.h"
#include "tests/children/launch_fixture.h"

using namespace launch_fixture;

namespace {

// The default image of the simulated machine: a block of 1200h paragraphs
// with 1A37h resident bytes.
const uint32_t defaultSwapBytes = 0x12000 - 0x1A37;

// An exit procedure that runs after the swap release (it is installed first).
void noteExit() { note("exit procedures ran"); }

void launchWithExitNote() {
    setExitProc(noteExit);
    launchProgram();
}

std::string swapSearch() {
    SearchRecord r;
    if (dosFindFirst("C:\\SWAP.$$$", attrHidden | attrSystem, r) != 0) return "not found";
    SearchRecord plain;
    bool visibleWithoutMask = dosFindFirst("C:\\SWAP.$$$", 0, plain) == 0;
    char s[40];
    std::snprintf(s, sizeof s, "attr %02X%s", r.attr & (attrHidden | attrSystem),
                  visibleWithoutMask ? " visible" : "");
    return s;
}

TEST(LaunchSwap, SwapFileIsHiddenPrivateRewrittenEachRunAndRemovedAtTheEnd) {
    LaunchMachine lm;
    // A file of that name is truncated at start-up.
    lm.m.writeFile('C', "SWAP.$$$", std::string(100000, 'x'));
    plan.marked = {1, 2};
    plan.action = [] {
        note(swapSearch());
        runForChosenFiles(1);
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    std::vector<ChildRun> runs = lm.childRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(defaultSwapBytes, 67017u);
    for (auto& run : runs) EXPECT_EQ(run.swap, "67017/600");
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"attr 06"}));
    EXPECT_FALSE(lm.m.exists('C', "SWAP.$$$"));
}

TEST(LaunchSwap, EveryOrderlyEndRemovesTheSwapFile) {
    struct Case {
        const char* name;
        std::string commandLine;
        std::vector<uint8_t> keys;
        int exitCode;
    };
    const Case cases[] = {
        {"the normal end", "/CD:\\CHILD.EXE /FC:\\*.TXT", {27}, 0},
        {"the usage screen", "/?", {}, 0},
        {"the version screen", "/ver", {}, 0},
        {"no command", "/FC:\\*.TXT", {'x'}, 133},
        {"no files", "/CD:\\CHILD.EXE /FC:\\*.NON", {'x'}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        lm.m.writeFile('C', "A.TXT", "a");
        for (uint8_t k : c.keys) lm.m.script.key(k);
        RunResult r = lm.m.runTrx(c.commandLine);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_FALSE(lm.m.exists('C', "SWAP.$$$"));
    }
}

TEST(LaunchSwap, TheUsageScreenNeedsTheSwapSpaceToo) {
    LaunchMachine lm;
    lm.m.config.setUp = [] { host::setFreeSpace('C', 1, 10, 512); };
    RunResult r = lm.m.runTrx("/?");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lineOutput, "Unable to allocate swap space\r\n");
}

TEST(LaunchSwap, ReleaseRemovesTheFileItCreatedAfterTheDirectoryChanged) {
    LaunchMachine lm;
    lm.m.writeFile('C', "SUB/SWAP.$$$", "not ours");
    plan.action = [] {
        runForChosenFiles(1);
        host::setCurrentDir('C', "\\SUB");
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_FALSE(lm.m.exists('C', "SWAP.$$$"));
    EXPECT_EQ(lm.m.readFile('C', "SUB/SWAP.$$$"), "not ours");
}

TEST(LaunchSwap, NoRoomForTheSwapFileEndsTheStartWithCodeOne) {
    // A block of 1000h paragraphs with 1000h resident bytes: 61,440 bytes,
    // 120 sectors of 512 bytes.
    struct Case {
        const char* name;
        uint16_t freeClusters;
        bool readOnlyFile;
        bool starts;
    };
    const Case cases[] = {
        {"free space exactly the region", 120, false, false},
        {"one cluster more", 121, false, true},
        {"a read-only file of the name", 5000, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        if (c.readOnlyFile) {
            lm.m.writeFile('C', "SWAP.$$$", "keep");
            chmod((lm.c + "/SWAP.$$$").c_str(), 0444);
        }
        uint16_t clusters = c.freeClusters;
        lm.m.config.setUp = [&lm, clusters] {
            setenv("TARVELLO_CHILD_LOG", lm.log.c_str(), 1);
            host::setProgramImage(0x1000, 0x1000);
            host::setFreeSpace('C', 1, clusters, 512);
        };
        plan.action = [] { runForChosenFiles(1); };
        RunResult r = lm.run(launchWithExitNote);
        ASSERT_TRUE(r.ok()) << r.failure;
        if (c.starts) {
            EXPECT_EQ(r.exitCode, 0);
            ASSERT_EQ(lm.childRuns().size(), 1u);
            EXPECT_EQ(lm.childRuns()[0].swap, "61440/600");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.lineOutput, "Unable to allocate swap space\r\n");
            EXPECT_TRUE(lm.childRuns().empty());
            // An orderly end: the exit procedures run.
            EXPECT_EQ(lm.notes(), (std::vector<std::string>{"exit procedures ran"}));
        }
        if (c.readOnlyFile) EXPECT_EQ(lm.m.readFile('C', "SWAP.$$$"), "keep");
    }
}

TEST(LaunchSwap, AFileNameWithADriveHasItsSpaceMeasuredOnThatDrive) {
    struct Case {
        uint16_t clustersC, clustersE;
        bool reserved;
    };
    const Case cases[] = {{5000, 10, false}, {10, 5000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reserved ? "room on E:" : "room on C: only");
        LaunchMachine lm;
        std::string e = lm.m.mount('E');
        Case cc = c;
        lm.m.config.setUp = [cc] {
            host::setFreeSpace('C', 1, cc.clustersC, 512);
            host::setFreeSpace('E', 1, cc.clustersE, 512);
        };
        RunResult r = lm.m.run(
            [] {
                FarPtr end = {0, peekWord(pspSegment(), 2)};
                Text255 name;
                name.assign("e:SWAP.$$$");
                bool ok = reserveSwapSpace(end, name);
                note(ok ? "reserved" : "refused");
                if (ok) note(std::string(swapState.swapFileName.ch));
                installSwapRelease();
                haltProgram(0);
            },
            "");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(lm.notes()[0], c.reserved ? "reserved" : "refused");
        if (c.reserved) EXPECT_EQ(lm.notes()[1], "E:\\SWAP.$$$");
        EXPECT_FALSE(lm.m.exists('E', "SWAP.$$$"));
    }
}

TEST(LaunchSwap, EmsIsUsedWhenTheDriverGrantsPagesAndAFrame) {
    struct Case {
        const char* name;
        uint16_t driverPages;
        bool frame;
        bool usesEms;
    };
    const Case cases[] = {
        {"enough pages", 5, true, true},
        {"one page too few", 4, true, false},
        {"pages but no frame", 8, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        Case cc = c;
        lm.m.config.setUp = [&lm, cc] {
            setenv("TARVELLO_CHILD_LOG", lm.log.c_str(), 1);
            host::installEms(cc.driverPages, 16, cc.frame);
        };
        plan.marked = {1, 2};
        static unsigned callsAfterRuns;
        plan.action = [] {
            note("pages " + std::to_string(host::emsPagesAllocated()));
            unsigned calls = host::emsCalls();
            runForChosenFiles(1);
            callsAfterRuns = host::emsCalls();
            note("calls " + std::to_string(callsAfterRuns - calls));
        };
        RunResult r = lm.run([] {
            setExitProc([] {
                note("pages at the end " + std::to_string(host::emsPagesAllocated()) + ", calls " +
                     std::to_string(host::emsCalls() - callsAfterRuns));
            });
            launchProgram();
        });
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), 2u);
        std::vector<std::string> notes = lm.notes();
        ASSERT_EQ(notes.size(), 3u);
        if (c.usesEms) {
            // 67,017 bytes: four full pages and one of 1,481 bytes.
            EXPECT_EQ(notes[0], "pages 5");
            for (auto& run : runs) EXPECT_EQ(run.swap, "none");
            // Per run: save, 5 maps, restore out; the same back.
            EXPECT_EQ(notes[1], "calls 28");
            EXPECT_EQ(notes[2], "pages at the end 0, calls 1");  // 45h
        } else {
            EXPECT_EQ(notes[0], "pages 0");
            for (auto& run : runs) EXPECT_EQ(run.swap, "67017/600");
            EXPECT_EQ(notes[1], "calls 0");
            EXPECT_EQ(notes[2], "pages at the end 0, calls 0");
        }
        EXPECT_FALSE(lm.m.exists('C', "SWAP.$$$"));
    }
}

TEST(LaunchSwap, EmsPageCountIsTheRegionInPagesRoundedUp) {
    struct Case {
        uint32_t resident;
        const char* pages;
    };
    // A block of 1000h paragraphs, 65,536 bytes.
    const Case cases[] = {
        {0x4000, "pages 3"},      // exactly three pages
        {0x3FFF, "pages 4"},      // one byte more
        {0x0100, "pages 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        LaunchMachine lm;
        uint32_t resident = c.resident;
        lm.m.config.setUp = [&lm, resident] {
            setenv("TARVELLO_CHILD_LOG", lm.log.c_str(), 1);
            host::installEms(8);
            host::setProgramImage(0x1000, resident);
        };
        plan.action = [] {
            note("pages " + std::to_string(host::emsPagesAllocated()));
            runForChosenFiles(1);
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(lm.notes(), (std::vector<std::string>{c.pages}));
        EXPECT_EQ(lm.childRuns().size(), 1u);
    }
}

TEST(LaunchSwap, MemoryThatCannotComeBackEndsAtOnceWithoutExitProcedures) {
    struct Case {
        const char* name;
        const char* childDoes;
        bool ems;
        int exitCode;
    };
    const Case cases[] = {
        {"a block left above the program", "keep=64", false, 255},
        {"a block left above, with EMS", "keep=64", true, 255},
        {"a truncated swap file", "truncate=40000", false, 254},
        {"an emptied swap file", "truncate=0", false, 254},
        {"an EMS page that cannot be mapped back", "", true, 253},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        lm.actions = c.childDoes;
        Case cc = c;
        lm.m.config.setUp = [&lm, cc] {
            setenv("TARVELLO_CHILD_LOG", lm.log.c_str(), 1);
            setenv("TARVELLO_CHILD_DO", lm.actions.c_str(), 1);
            if (cc.ems) host::installEms(8);
            // Five maps on the way out succeed; the first on the way back fails.
            if (cc.exitCode == 253) host::failService("67:44", 0x80, 5, 1);
        };
        plan.action = [] {
            runForChosenFiles(1);
            note("returned");
        };
        RunResult r = lm.run(launchWithExitNote);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(lm.childRuns().size(), 1u);
        EXPECT_TRUE(lm.notes().empty());
        // No release ran: the swap file stays on the disk.
        EXPECT_EQ(lm.m.exists('C', "SWAP.$$$"), !c.ems);
    }
}

TEST(LaunchSwap, AFailedSwapOutRunsNoChildAndTheProgramGoesOn) {
    struct Case {
        const char* name;
        const char* service;
        int skip;
        bool ems;
    };
    const Case cases[] = {
        {"the file cannot be positioned", "21:42", 0, false},
        {"a write fails", "21:40", 1, false},
        {"an EMS page cannot be mapped", "67:44", 2, true},
        {"DOS refuses to shrink the block", "21:4A", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        Case cc = c;
        lm.m.config.setUp = [&lm, cc] {
            setenv("TARVELLO_CHILD_LOG", lm.log.c_str(), 1);
            if (cc.ems) host::installEms(8);
            host::failService(cc.service, 5, cc.skip, 1);
        };
        plan.action = [] {
            Text255 tail;
            tail.assign(" X");
            note(std::to_string(execWithSwap(settings.command, tail)));
            note(std::to_string(execWithSwap(settings.command, tail)));
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        // The first run fails; the second, with the service back, runs the child.
        EXPECT_EQ(lm.notes(), (std::vector<std::string>{"1", "0"}));
        EXPECT_EQ(lm.childRuns().size(), 1u);
        EXPECT_FALSE(lm.m.exists('C', "SWAP.$$$"));
    }
}

TEST(LaunchSwap, NothingReservedGivesOneAndRunsNothing) {
    LaunchMachine lm;
    RunResult r = lm.m.run(
        [] {
            Text255 program, tail;
            program.assign("D:\\CHILD.EXE");
            tail.assign(" X");
            note(std::to_string(execWithSwap(program, tail)));
            haltProgram(0);
        },
        "");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"1"}));
    EXPECT_TRUE(lm.childRuns().empty());
}

TEST(LaunchSwap, TheChildGetsTheTailAsGivenUpTo126Characters) {
    struct Case {
        std::string text, tail;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", "", {}},
        {" A  B", " A  B", {"A", "B"}},
        {std::string(126, 'x') + "yz", std::string(126, 'x'), {std::string(126, 'x')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        LaunchMachine lm;
        static std::string text;
        text = c.text;
        plan.action = [] {
            Text255 tail;
            tail.assign(text.c_str());
            note(std::to_string(execWithSwap(settings.command, tail)));
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(lm.notes(), (std::vector<std::string>{"0"}));
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].tail, c.tail);
        EXPECT_EQ(runs[0].args, c.args);
    }
}

TEST(LaunchSwap, ABrokenSwapBackIsCaughtByTheImageCheck) {
    LaunchMachine lm;
    lm.actions = "flip=30000";
    plan.action = [] {
        runForChosenFiles(1);
        note("returned");
    };
    RunResult r = lm.run();
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("Aborted"), std::string::npos) << r.failure;
    EXPECT_TRUE(lm.notes().empty());
}

}  // namespace
