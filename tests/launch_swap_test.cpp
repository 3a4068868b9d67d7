// The swap space and the swap-out around a child: the swap file or the EMS
// pages, their release at every orderly end, the start-up failure, the fatal
// ends when the memory cannot come back, and the machine's image check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/dos.h"
#include "tests/support/launch_fixture.h"
#include "tests/support/screens.h"

using namespace launch_fixture;
using screens::fatalLine;

namespace {

// The default image of the simulated machine: a block of 1200h paragraphs
// with 1A37h resident bytes. The swap file holds the owner record's sector
// (512 bytes) and then the image.
const uint32_t defaultSwapBytes = 0x12000 - 0x1A37;
static_assert(defaultSwapBytes == 67017, "the default image's saved bytes");

// An exit procedure that runs after the swap release (it is installed first).
void noteExit() { note("exit procedures ran"); }

void launchWithExitNote() {
    setExitProc(noteExit);
    launchProgram();
}

// An image whose saved region has an even length, as the DOS build's always
// has (XMS moves no other): 67,016 bytes, 66 KB.
void evenImage() { host::setProgramImage(0x1200, 0x1A38); }

std::string swapSearch() {
    SearchRecord r;
    if (dosFindFirst("C:\\SWAP.$$$", attrHidden | attrSystem, r) != 0) return "not found";
    SearchRecord plain;
    bool visibleWithoutMask = dosFindFirst("C:\\SWAP.$$$", 0, plain) == 0;
    char s[40];
    std::snprintf(s, sizeof s, "attr %02X%s", r.attr & (attrHidden | attrSystem), visibleWithoutMask ? " visible" : "");
    return s;
}

TEST(LaunchSwap, SwapFileIsHiddenPrivateRewrittenEachRunAndRemovedAtTheEnd) {
    LaunchMachine lm;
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
    for (auto& run : runs) EXPECT_EQ(run.swap, "67529/600");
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
    lm.m.config.alsoSetUp([] { host::setFreeSpace('C', 1, 10, 512); });
    RunResult r = lm.m.runTrx("/?");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lineOutput, "Unable to allocate swap space\r\n"
                            "No EMS or XMS driver; a swap file needs over 67,529 bytes, C: has 5,120 free\r\n");
}

// The release floppy's directory, read-only, without EMS or XMS: TRX /?
// says why there is no swap space (tests/screens/trx-no-swap.txt), as on
// FreeDOS.
TEST(LaunchSwap, TheUsageInAReadOnlyDirectorySaysWhyThereIsNoSwapSpace) {
    LaunchMachine lm;
    std::string b = lm.m.mount('B');
    std::string dir = b + "/DOC/TARVELLO";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    chmod(dir.c_str(), 0555);
    lm.m.setCurrent('B', "\\DOC\\TARVELLO");
    // Root writes in any directory: DOS's answer for it, as a read-only disk gives.
    if (geteuid() == 0) lm.m.config.alsoSetUp([] { host::failService("21:5B", 5, 0, -1); });
    RunResult r = lm.m.runTrx("/?");
    chmod(dir.c_str(), 0755);
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.lineOutput, screens::joined("trx-no-swap", "\r\n"));
    std::vector<std::string> lines = screens::lines("trx-no-swap");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(r.finalScreen.row(1), padded(lines[0])) << r.finalScreen.dump();
    EXPECT_EQ(r.finalScreen.row(2), padded(lines[1])) << r.finalScreen.dump();
}

// What each medium answered and why no swap file could be made, in the
// second line.
TEST(LaunchSwap, TheSecondLineSaysWhatWasTriedAndWhyEachFailed) {
    struct Case {
        const char* name;
        std::function<void()> setUp;
        const char* reason;
    };
    const Case cases[] = {
        {"EMS and XMS without room, a full disk",
         [] {
             evenImage();
             host::installEms(2);
             host::installXms(8);
             host::setFreeSpace('C', 1, 10, 512);
         },
         "No room in EMS or XMS; a swap file needs over 67,528 bytes, C: has 5,120 free"},
        {"EMS without room, no XMS driver, a directory DOS refuses",
         [] {
             host::installEms(2);
             host::failService("21:5B", 3, 0, -1);
         },
         "No room in EMS, no XMS driver; C:\\ cannot be written: Path not found"},
        {"no EMS driver, XMS without room, a write-protected disk",
         [] {
             evenImage();
             host::installXms(8);
             host::failService("21:5B", 19, 0, -1);
         },
         "No EMS driver, no room in XMS; C:\\ cannot be written: Disk is write protected"},
        {"EMS without a page frame, all names taken",
         [] {
             host::installEms(8, 64, false);
             host::failService("21:5B", 80, 0, -1);
         },
         "No EMS page frame, no XMS driver; all of SWAP.$$$ to SWAP9.$$$ in C:\\ are taken; a left-over one may be "
         "deleted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        lm.m.config.alsoSetUp(c.setUp);
        RunResult r = lm.m.runTrx("/ver");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.lineOutput, std::string("Unable to allocate swap space\r\n") + c.reason + "\r\n");
    }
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
    // 120 sectors of 512 bytes, and the owner record's sector.
    struct Case {
        const char* name;
        uint16_t freeClusters;
        bool readOnlyFile;
        bool starts;
    };
    // An old read-only SWAP.$$$ is left alone: the next name is used.
    const Case cases[] = {
        {"free space exactly the record and the region", 121, false, false},
        {"one cluster more", 122, false, true},
        {"a read-only file of the name", 5000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        if (c.readOnlyFile) {
            lm.m.writeFile('C', "SWAP.$$$", "keep");
            chmod((lm.c + "/SWAP.$$$").c_str(), 0444);
        }
        uint16_t clusters = c.freeClusters;
        const char* swapName = c.readOnlyFile ? "SWAP1.$$$" : "SWAP.$$$";
        lm.m.config.alsoSetUp([clusters, swapName] {
            setenv("TARVELLO_CHILD_SWAP", swapName, 1);
            host::setProgramImage(0x1000, 0x1000);
            host::setFreeSpace('C', 1, clusters, 512);
        });
        plan.action = [] { runForChosenFiles(1); };
        RunResult r = lm.run(launchWithExitNote);
        ASSERT_TRUE(r.ok()) << r.failure;
        if (c.starts) {
            EXPECT_EQ(r.exitCode, 0);
            ASSERT_EQ(lm.childRuns().size(), 1u);
            EXPECT_EQ(lm.childRuns()[0].swap, "61952/600");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.lineOutput,
                      "Unable to allocate swap space\r\n"
                      "No EMS or XMS driver; a swap file needs over 61,952 bytes, C: has 61,952 free\r\n");
            EXPECT_TRUE(lm.childRuns().empty());
            // An orderly end: the exit procedures run.
            EXPECT_EQ(lm.notes(), (std::vector<std::string>{"exit procedures ran"}));
        }
        if (c.readOnlyFile) EXPECT_EQ(lm.m.readFile('C', "SWAP.$$$"), "keep");
        EXPECT_FALSE(lm.m.exists('C', "SWAP1.$$$"));
    }
}

// The names the swap file may take, in the order they are tried.
const char* const swapNames[] = {"SWAP.$$$",  "SWAP1.$$$", "SWAP2.$$$", "SWAP3.$$$", "SWAP4.$$$",
                                 "SWAP5.$$$", "SWAP6.$$$", "SWAP7.$$$", "SWAP8.$$$", "SWAP9.$$$"};

TEST(LaunchSwap, FilesOfTheSwapFilesNamesAreLeftAloneAndTheNextFreeNameIsUsed) {
    // Left over from a crash, or another instance's: never opened, never
    // removed. With every name of the family taken there is no swap space.
    struct Case {
        const char* name;
        int taken;  // the first names of the family that exist
        bool readOnly;
        const char* used;  // the instance's swap file, or nullptr
    };
    const Case cases[] = {
        {"no file there", 0, false, "SWAP.$$$"},
        {"an old SWAP.$$$", 1, false, "SWAP1.$$$"},
        {"an old read-only SWAP.$$$", 1, true, "SWAP1.$$$"},
        {"SWAP.$$$ to SWAP4.$$$", 5, false, "SWAP5.$$$"},
        {"all ten names", 10, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        for (int i = 0; i < c.taken; ++i) {
            lm.m.writeFile('C', swapNames[i], "not ours " + std::to_string(i));
            if (c.readOnly) chmod((lm.c + "/" + swapNames[i]).c_str(), 0444);
        }
        const char* used = c.used ? c.used : "SWAP.$$$";
        lm.m.config.alsoSetUp([used] { setenv("TARVELLO_CHILD_SWAP", used, 1); });
        plan.action = [] { runForChosenFiles(1); };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        if (c.used) {
            EXPECT_EQ(r.exitCode, 0);
            ASSERT_EQ(lm.childRuns().size(), 1u);
            EXPECT_EQ(lm.childRuns()[0].swap, "67529/600");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.lineOutput,
                      "Unable to allocate swap space\r\n"
                      "No EMS or XMS driver; all of SWAP.$$$ to SWAP9.$$$ in C:\\ are taken; a left-over one may be "
                      "deleted\r\n");
            EXPECT_TRUE(lm.childRuns().empty());
        }
        for (int i = 0; i < 10; ++i) {
            SCOPED_TRACE(swapNames[i]);
            if (i < c.taken)
                EXPECT_EQ(lm.m.readFile('C', swapNames[i]), "not ours " + std::to_string(i));
            else
                EXPECT_FALSE(lm.m.exists('C', swapNames[i]));
        }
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
        lm.m.config.alsoSetUp([cc] {
            host::setFreeSpace('C', 1, cc.clustersC, 512);
            host::setFreeSpace('E', 1, cc.clustersE, 512);
        });
        RunResult r = lm.m.run(
            [] {
                FarPtr end = {0, peekWord(pspSegment(), offsetof(Psp, memoryTop))};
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
        uint8_t version;         // of the driver: 4.0 moves the region by 57h
        const char* calls;       // of the two runs
        bool movesFail = false;  // 57h answers 84h (undefined function)
    };
    const Case cases[] = {
        // Per run: save, one move, restore out; the same back.
        {"enough pages", 5, true, true, 0x40, "calls 12"},
        // Per run: save, 5 maps, restore out; the same back.
        {"enough pages, a driver of EMS 3.2", 5, true, true, 0x32, "calls 28"},
        {"enough pages, a 4.0 driver that moves nothing", 5, true, true, 0x40, "calls 28", true},
        {"one page too few", 4, true, false, 0x40, ""},
        {"pages but no frame", 8, false, false, 0x40, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        Case cc = c;
        lm.m.config.alsoSetUp([cc] {
            host::installEms(cc.driverPages, 16, cc.frame, cc.version);
            if (cc.movesFail) host::failService("67:57", 0x84, 0, 1000);
        });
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
            EXPECT_EQ(notes[1], c.calls);
            EXPECT_EQ(notes[2], "pages at the end 0, calls 1");  // 45h
        } else {
            EXPECT_EQ(notes[0], "pages 0");
            for (auto& run : runs) EXPECT_EQ(run.swap, "67529/600");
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
        {0x4000, "pages 3"},  // exactly three pages
        {0x3FFF, "pages 4"},  // one byte more
        {0x0100, "pages 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages);
        LaunchMachine lm;
        uint32_t resident = c.resident;
        lm.m.config.alsoSetUp([resident] {
            host::installEms(8);
            host::setProgramImage(0x1000, resident);
        });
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

TEST(LaunchSwap, XmsIsTakenWhenEmsIsNotAndTheDriverGrantsTheBlock) {
    // The order is EMS, XMS, the swap file. With XMS no file is written
    // while a child runs; each run is one move out and one back, and the
    // block is freed at the end.
    struct Case {
        const char* name;
        bool ems, evenRegion;
        uint32_t xmsKilobytes;
        const char* failing;  // an XMS call that fails, or ""
        const char* medium;
    };
    const Case cases[] = {
        {"XMS only", false, true, 4096, "", "xms"},
        {"EMS before XMS", true, true, 4096, "", "ems"},
        {"XMS one kilobyte too small", false, true, 65, "", "file"},
        {"XMS refuses the block", false, true, 4096, "xms:09", "file"},
        {"a region of odd length", false, false, 4096, "", "file"},
        {"no driver at all", false, true, 0, "", "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        Case cc = c;
        lm.m.config.alsoSetUp([cc] {
            if (cc.evenRegion) evenImage();
            if (cc.ems) host::installEms(8);
            if (cc.xmsKilobytes) host::installXms(cc.xmsKilobytes);
            if (*cc.failing) host::failService(cc.failing, 0xA0);
        });
        plan.marked = {1, 2};
        static unsigned callsAfterRuns;
        plan.action = [] {
            note("XMS " + std::to_string(host::xmsKilobytesAllocated()) + " KB");
            unsigned calls = host::xmsCalls();
            runForChosenFiles(1);
            callsAfterRuns = host::xmsCalls();
            note("calls " + std::to_string(callsAfterRuns - calls));
        };
        RunResult r = lm.run([] {
            setExitProc([] {
                note("XMS at the end " + std::to_string(host::xmsKilobytesAllocated()) + " KB, calls " +
                     std::to_string(host::xmsCalls() - callsAfterRuns));
            });
            launchProgram();
        });
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        std::vector<ChildRun> runs = lm.childRuns();
        ASSERT_EQ(runs.size(), 2u);
        std::string medium = c.medium;
        bool xms = medium == "xms";
        for (auto& run : runs) EXPECT_EQ(run.swap != "none", medium == "file") << run.swap;
        EXPECT_EQ(lm.notes(),
                  (std::vector<std::string>{xms ? "XMS 66 KB" : "XMS 0 KB", xms ? "calls 4" : "calls 0",
                                            xms ? "XMS at the end 0 KB, calls 1" : "XMS at the end 0 KB, calls 0"}));
        EXPECT_EQ(host::emsPagesAllocated(), 0u);
        for (const char* name : swapNames) EXPECT_FALSE(lm.m.exists('C', name)) << name;
    }
}

TEST(LaunchSwap, WithXmsTheStartNeedsNoRoomForASwapFile) {
    // A directory where no file can be made (read-only, or a full disk):
    // with XMS TRX starts and runs its children; without, it cannot start.
    for (bool xms : {true, false}) {
        SCOPED_TRACE(xms ? "XMS" : "no XMS");
        LaunchMachine lm;
        lm.m.config.alsoSetUp([xms] {
            evenImage();
            if (xms) host::installXms(1024);
            host::failService("21:5B", 5, 0, -1);
        });
        plan.marked = {1};
        plan.action = [] {
            runForChosenFiles(1);
            note("returned");
        };
        RunResult r = lm.run();
        ASSERT_TRUE(r.ok()) << r.failure;
        if (xms) {
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(lm.childRuns().size(), 1u);
            EXPECT_EQ(lm.notes(), (std::vector<std::string>{"returned"}));
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.finalScreen.row(1), padded("Unable to allocate swap space")) << r.finalScreen.dump();
            EXPECT_TRUE(lm.childRuns().empty());
        }
    }
}

TEST(LaunchSwap, MemoryThatCannotComeBackEndsAtOnceWithoutExitProcedures) {
    // A read, a map or the growth of the block that fails, or a swap file or
    // EMS page that the child changed (only the check value shows that): no
    // exit procedure runs, but the EMS pages are given back, the swap file
    // is closed and deleted, and one line gives the code.
    // EMS of a 4.0 driver moves the region by 57h; one of 3.2 (emsFrame)
    // through the frame.
    enum Medium { file, ems, emsFrame, xms };
    struct Case {
        const char* name;
        const char* childDoes;
        Medium medium;
        int exitCode;
    };
    const Case cases[] = {
        {"a block left above the program", "keep=64", file, 255},
        {"a block left above, with EMS", "keep=64", ems, 255},
        {"a block left above, with XMS", "keep=64", xms, 255},
        {"a truncated swap file", "truncate=40000", file, 254},
        {"an emptied swap file", "truncate=0", file, 254},
        {"a swap file written over", "rewrite=1024", file, 254},
        {"one byte of the swap file changed", "flip=30000", file, 254},
        {"an emptied swap file, the directory changed", "truncate=0,cd=C:\\SUB", file, 254},
        {"an EMS move back that fails", "", ems, 253},
        {"EMS pages freed by the child", "emsfree=1", ems, 253},
        {"EMS pages written over", "emswrite=1", ems, 253},
        {"a block left above, with EMS through the frame", "keep=64", emsFrame, 255},
        {"an EMS page that cannot be mapped back", "", emsFrame, 253},
        {"EMS pages freed by the child, through the frame", "emsfree=1", emsFrame, 253},
        {"EMS pages written over, through the frame", "emswrite=1", emsFrame, 253},
        {"an XMS move back that fails", "", xms, 253},
        {"the XMS block freed by the child", "xmsfree=1", xms, 253},
        {"the XMS block written over", "xmswrite=1", xms, 253},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        // Another directory's swap file of the same name stays.
        lm.m.writeFile('C', "SUB/SWAP.$$$", "not ours");
        lm.actions = c.childDoes;
        Case cc = c;
        lm.m.config.alsoSetUp([cc] {
            if (cc.medium == ems) host::installEms(8);
            if (cc.medium == emsFrame) host::installEms(8, 64, true, 0x32);
            if (cc.medium == xms) {
                evenImage();
                host::installXms(1024);
            }
            // The way out succeeds (five maps; one move, after the two of the
            // driver's probe with EMS); the first map or move on the way back
            // fails.
            if (cc.exitCode == 253 && std::string(cc.childDoes).empty()) {
                if (cc.medium == emsFrame) host::failService("67:44", 0x80, 5, 1);
                if (cc.medium == ems) host::failService("67:57", 0x80, 3, 1);
                if (cc.medium == xms) host::failService("xms:0B", 0x80, 1, 1);
            }
        });
        lm.m.config.atEnd = [] {
            note("EMS pages at the end " + std::to_string(host::emsPagesAllocated()) + ", XMS " +
                 std::to_string(host::xmsKilobytesAllocated()) + " KB");
        };
        plan.action = [] {
            runForChosenFiles(1);
            note("returned");
        };
        RunResult r = lm.run(launchWithExitNote);
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(lm.childRuns().size(), 1u);
        EXPECT_EQ(lm.notes(), (std::vector<std::string>{"EMS pages at the end 0, XMS 0 KB"}));
        EXPECT_EQ(r.finalScreen.row(1), padded(fatalLine(c.exitCode, c.medium == xms))) << r.finalScreen.dump();
        for (const char* name : swapNames) EXPECT_FALSE(lm.m.exists('C', name)) << name;
        EXPECT_EQ(lm.m.readFile('C', "SUB/SWAP.$$$"), "not ours");
    }
}

TEST(LaunchSwap, ADeletedSwapFileIsStillReadBackThroughItsHandle) {
    // The host, like DOSBox, keeps a deleted file's bytes for the handle
    // that has it open: the memory comes back whole and the menu goes on.
    LaunchMachine lm;
    lm.actions = "delete";
    plan.marked = {1, 2};
    plan.action = [] {
        runForChosenFiles(1);
        note("returned");
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lm.childRuns().size(), 2u);
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"returned"}));
    EXPECT_FALSE(lm.m.exists('C', "SWAP.$$$"));
}

TEST(LaunchSwap, AFailedSwapOutRunsNoChildAndTheProgramGoesOn) {
    struct Case {
        const char* name;
        const char* service;
        int skip;
        bool ems, xms;
        uint8_t emsVersion = 0x40;
    };
    const Case cases[] = {
        {"the file cannot be positioned", "21:42", 0, false, false},
        {"a write fails", "21:40", 1, false, false},
        {"an EMS page cannot be mapped", "67:44", 2, true, false, 0x32},
        {"the EMS move out fails", "67:57", 2, true, false},
        {"the XMS move out fails", "xms:0B", 0, false, true},
        {"DOS refuses to shrink the block", "21:4A", 0, false, false},
        {"DOS refuses to shrink the block, with XMS", "21:4A", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        Case cc = c;
        lm.m.config.alsoSetUp([cc] {
            if (cc.ems) host::installEms(8, 64, true, cc.emsVersion);
            if (cc.xms) {
                evenImage();
                host::installXms(1024);
            }
            host::failService(cc.service, 5, cc.skip, 1);
        });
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
    // A byte of the image that the swap-back got wrong, unseen by the
    // program's own check: the machine still sees it when the program takes
    // its vectors over again.
    LaunchMachine lm;
    plan.action = [] {
        Text255 tail;
        tail.assign(" X");
        swapVectors();
        execWithSwap(settings.command, tail);
        FarPtr wrong = savedRegionStart();
        wrong.off = uint16_t(wrong.off + 30000 % 16);
        wrong.seg = uint16_t(wrong.seg + 30000 / 16);
        uint8_t b = uint8_t(~peekByte(wrong.seg, wrong.off));
        farCopy(wrong, farAddress(&b), 1);
        swapVectors();
        note("returned");
    };
    RunResult r = lm.run();
    EXPECT_TRUE(r.crashed);
    EXPECT_NE(r.failure.find("Aborted"), std::string::npos) << r.failure;
    EXPECT_TRUE(lm.notes().empty());
}

}  // namespace

namespace {

struct FileFacts {
    std::string content;
    mode_t mode = 0;
    uid_t owner = 0;
    nlink_t links = 0;
};

FileFacts factsOf(const std::string& path) {
    FileFacts f;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return f;
    f.mode = st.st_mode & 07777;
    f.owner = st.st_uid;
    f.links = st.st_nlink;
    std::ifstream in(path);
    f.content.assign(std::istreambuf_iterator<char>(in), {});
    return f;
}

}  // namespace

TEST(LaunchSwap, ASwapFileNameHeldByALinkOrAnotherUsersFileIsNeverWritten) {
    // A hard link to another file, a symbolic link, another user's
    // world-writable file in a shared sticky directory: the instance takes
    // the next name, and what was there keeps its content, mode, owner and
    // links, also after a run and after /ver.
    struct Case {
        const char* name;
        bool needsRoot;
        std::function<void(const std::string& dir)> prepare;
    };
    const Case cases[] = {
        {"a hard link to another file", false,
         [](const std::string& dir) {
             std::ofstream(dir + "/../precious") << "precious data";
             chmod((dir + "/../precious").c_str(), 0644);
             link((dir + "/../precious").c_str(), (dir + "/SWAP.$$$").c_str());
         }},
        {"a symbolic link", false,
         [](const std::string& dir) {
             std::ofstream(dir + "/../precious") << "precious data";
             chmod((dir + "/../precious").c_str(), 0644);
             symlink((dir + "/../precious").c_str(), (dir + "/SWAP.$$$").c_str());
         }},
        {"another user's file in a sticky directory", true,
         [](const std::string& dir) {
             chmod(dir.c_str(), 01777);
             std::ofstream(dir + "/SWAP.$$$") << "their bytes";
             chmod((dir + "/SWAP.$$$").c_str(), 0666);
             if (chown((dir + "/SWAP.$$$").c_str(), 65534, 65534) != 0) ADD_FAILURE() << "chown";
         }},
    };
    for (const Case& c : cases) {
        for (const char* line : {"run", "/ver"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + line);
            if (c.needsRoot && geteuid() != 0) {
                std::printf("skipped: %s needs root to give a file to another user\n", c.name);
                continue;
            }
            LaunchMachine lm;
            c.prepare(lm.c);
            std::string watched = lm.c + "/SWAP.$$$";
            FileFacts before = factsOf(watched);
            FileFacts target = factsOf(lm.c + "/../precious");
            RunResult r;
            if (std::string(line) == "run") {
                lm.m.config.alsoSetUp([] { setenv("TARVELLO_CHILD_SWAP", "SWAP1.$$$", 1); });
                plan.action = [] { runForChosenFiles(1); };
                r = lm.run();
                ASSERT_EQ(lm.childRuns().size(), 1u);
                EXPECT_EQ(lm.childRuns()[0].swap, "67529/600");
            } else {
                r = lm.m.runTrx("/ver");
            }
            ASSERT_TRUE(r.ok()) << r.failure;
            EXPECT_EQ(r.exitCode, 0);
            FileFacts after = factsOf(watched);
            EXPECT_EQ(after.content, before.content);
            EXPECT_EQ(after.mode, before.mode);
            EXPECT_EQ(after.owner, before.owner);
            EXPECT_EQ(after.links, before.links);
            FileFacts targetAfter = factsOf(lm.c + "/../precious");
            EXPECT_EQ(targetAfter.content, target.content);
            EXPECT_EQ(targetAfter.mode, target.mode);
            EXPECT_FALSE(lm.m.exists('C', "SWAP1.$$$"));
        }
    }
}

TEST(LaunchSwap, TwoInstancesInOneDirectoryRunTheirChildrenAtTheSameTime) {
    // Each child waits until the other one runs, so both swap files are in
    // use at once. The second program's image differs from the first's by
    // its resident part, so an image read from the other's file would show.
    LaunchMachine first, second;
    second.m.mountAt('C', first.c);
    const std::string meet = first.c + "/..";
    first.actions = "touch=" + meet + "/first-runs,await=" + meet + "/second-runs";
    second.actions = "touch=" + meet + "/second-runs,await=" + meet + "/first-runs";
    second.m.config.alsoSetUp([] { host::setProgramImage(0x1200, 0x1A38); });
    LaunchMachine* machines[] = {&first, &second};
    plan.action = [] { runForChosenFiles(1); };
    RunResult results[2];
    std::thread other([&] { results[1] = second.run(); });
    results[0] = first.run();
    other.join();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "first" : "second");
        ASSERT_TRUE(results[i].ok()) << results[i].failure;
        EXPECT_EQ(results[i].exitCode, 0) << results[i].lineOutput;
        EXPECT_EQ(machines[i]->childRuns().size(), 1u);
    }
    EXPECT_TRUE(first.m.exists('C', "../first-runs"));
    EXPECT_TRUE(first.m.exists('C', "../second-runs"));
    for (const char* name : swapNames) EXPECT_FALSE(first.m.exists('C', name)) << name;
}

TEST(LaunchSwap, TheListNeverOffersTheInstancesOwnSwapFile) {
    // Whatever specification reaches the swap file's directory; other
    // hidden files, and a swap file of another instance, stay listed.
    struct Case {
        const char* spec;
        bool otherSwapFile;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"*.*", false, {"A.TXT", "HIDDEN.SYS", "SUB"}},
        {"*.$$$", false, {}},
        {"C:\\*.*", false, {"A.TXT", "HIDDEN.SYS", "SUB"}},
        {"SUB\\..\\SWAP*.*", false, {}},
        {"c:.\\SWAP.$$$", false, {}},
        {"*.*", true, {"A.TXT", "HIDDEN.SYS", "SUB", "SWAP.$$$"}},
        {"SUB\\*.*", false, {".", "..", "SWAP.$$$"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + (c.otherSwapFile ? " beside another's SWAP.$$$" : ""));
        LaunchMachine lm;
        lm.m.writeFile('C', "A.TXT", "a");
        lm.m.writeFile('C', "HIDDEN.SYS", "h");
        lm.m.writeFile('C', "SUB/SWAP.$$$", "another directory's");
        if (c.otherSwapFile) lm.m.writeFile('C', "SWAP.$$$", "another instance's");
        static std::string spec;
        spec = c.spec;
        lm.m.config.alsoSetUp([] { dosSetAttributes("C:\\HIDDEN.SYS", attrHidden); });
        RunResult r = lm.m.run(
            [] {
                installSwapRelease();
                reserveSwapAtStartup();
                reserveFileList();
                settings.fileSpecCount = 1;
                settings.fileSpecs[1].assign(spec.c_str());
                buildFileList();
                for (int i = 1; i <= fileList.fileCount; ++i)
                    note(std::string(entryRecord(i).name.ch, entryRecord(i).name.len));
                haltProgram(0);
            },
            "");
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<std::string> names = lm.notes();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.listed);
    }
}

TEST(LaunchSwap, TheFreeSpaceIsMeasuredWhereTheSwapFileGoes) {
    // The current directory is a small file system of its own below C:'s
    // root, too small for the region: TRX does not start, as on a full DOS
    // disk, instead of failing every run later.
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    LaunchMachine lm;
    std::string small = lm.c + "/SMALL";
    mkdir(small.c_str(), 0755);
    if (system(("mount -t tmpfs -o size=48k tmpfs '" + small + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "tmpfs cannot be mounted here";
    struct Unmount {
        std::string dir;
        ~Unmount() {
            if (system(("umount '" + dir + "'").c_str()) != 0) std::printf("umount %s failed\n", dir.c_str());
        }
    } unmount{small};
    for (const char* dir : {"\\", "\\SMALL"}) {
        SCOPED_TRACE(dir);
        lm.m.setCurrent('C', dir);
        RunResult r = lm.m.runTrx("/ver");
        ASSERT_TRUE(r.ok()) << r.failure;
        bool room = std::string(dir) == "\\";
        EXPECT_EQ(r.exitCode, room ? 0 : 1);
        if (!room) EXPECT_EQ(r.lineOutput.substr(0, 53), "Unable to allocate swap space\r\nNo EMS or XMS driver; ");
        EXPECT_FALSE(lm.m.exists('C', "SMALL/SWAP.$$$"));
    }
}
