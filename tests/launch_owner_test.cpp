// Swap files known by who owns them: the owner record at the start of every
// swap file, stale files of gone owners taken back, live ones and others'
// files left alone and never listed, a swap file that a child took away
// never closed or deleted through, removal by identity, and free space
// beyond 2 GB.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "platform/dos.h"
#include "tests/support/launch_fixture.h"

using namespace launch_fixture;

namespace {

const char* const swapNames[] = {"SWAP.$$$",  "SWAP1.$$$", "SWAP2.$$$", "SWAP3.$$$", "SWAP4.$$$",
                                 "SWAP5.$$$", "SWAP6.$$$", "SWAP7.$$$", "SWAP8.$$$", "SWAP9.$$$"};

// An owner record as TRX writes it: "TRXSWAP", 'H', the process id and the
// process's start. Of this test process (alive), or of one that has ended.
std::string ownerRecord(bool alive) {
    uint32_t tag;
    uint8_t id[programIdBytes];
    programIdentity(tag, id);
    if (!alive) {
        pid_t gone = fork();
        if (gone == 0) _exit(0);
        waitpid(gone, nullptr, 0);
        for (int i = 0; i < 4; ++i) id[1 + i] = uint8_t(uint32_t(gone) >> (8 * i));
    }
    return "TRXSWAP" + std::string(reinterpret_cast<char*>(id), sizeof id) + std::string(600, 'i');
}

std::vector<std::string> swapFilesIn(const LaunchMachine& lm, const std::string& dir = "") {
    std::vector<std::string> found;
    for (const char* name : swapNames)
        if (lm.m.exists('C', dir + name)) found.push_back(name);
    return found;
}

// The names of the file list after a start in C:\ with the specification.
void listAndEnd() {
    installSwapRelease();
    reserveSwapAtStartup();
    reserveFileList();
    settings.fileSpecCount = 1;
    settings.fileSpecs[1].assign("*.*");
    buildFileList();
    for (int i = 1; i <= fileList.fileCount; ++i) note(std::string(entryRecord(i).name.ch, entryRecord(i).name.len));
    haltProgram(0);
}

TEST(LaunchOwner, CrashesDuringAChildLeaveNothingThatBlocksTheNextStart) {
    // Ten times TRX is killed while its child runs (the child kills it), in
    // one directory: each start takes the last one's file back. Then TRX
    // starts, lists no swap file, runs, and leaves none behind.
    LaunchMachine lm;
    lm.actions = "killparent";
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        plan.action = [] { runForChosenFiles(1); };
        RunResult r = lm.run();
        EXPECT_TRUE(r.crashed);
        EXPECT_EQ(swapFilesIn(lm), (std::vector<std::string>{"SWAP.$$$"}));
    }
    lm.actions = "";
    lm.m.writeFile('C', "A.TXT", "a");
    RunResult listed = lm.m.run(listAndEnd, "");
    ASSERT_TRUE(listed.ok()) << listed.failure;
    std::vector<std::string> names = lm.notes();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT"}));
    EXPECT_TRUE(swapFilesIn(lm).empty());
    plan.action = [] { runForChosenFiles(1); };
    size_t before = lm.childRuns().size();
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lm.childRuns().size(), before + 1);
    EXPECT_TRUE(swapFilesIn(lm).empty());
}

TEST(LaunchOwner, EachNameIsTakenBackLeftAloneOrPassedOver) {
    // What holds a name of the family decides: a stale swap file is removed
    // and its name used, and so is one cut off before its record was whole
    // (empty, or the record's beginning) that no instance holds; a live one,
    // a file without a record, a held short one, a read-only stale one and
    // a directory stay as they were and the next name is used. All ten
    // taken: a second line names them.
    struct Case {
        const char* name;
        std::vector<std::string> kinds;  // of SWAP.$$$, SWAP1.$$$, ...
        const char* used;                // nullptr: no swap space
        std::vector<std::string> left;
    };
    const Case cases[] = {
        {"a stale file", {"stale"}, "SWAP.$$$", {}},
        {"ten stale files", std::vector<std::string>(10, "stale"), "SWAP.$$$", {}},
        {"a live file", {"live"}, "SWAP1.$$$", {"SWAP.$$$"}},
        {"a file without a record", {"foreign"}, "SWAP1.$$$", {"SWAP.$$$"}},
        {"an empty file", {"empty"}, "SWAP.$$$", {}},
        {"a record cut short", {"cut"}, "SWAP.$$$", {}},
        {"an empty file its owner holds", {"held"}, "SWAP1.$$$", {"SWAP.$$$"}},
        {"ten empty files", std::vector<std::string>(10, "empty"), "SWAP.$$$", {}},
        {"a read-only stale file", {"readonly"}, "SWAP1.$$$", {"SWAP.$$$"}},
        {"a directory", {"directory"}, "SWAP1.$$$", {"SWAP.$$$"}},
        {"live, stale, directory", {"live", "stale", "directory", "stale"}, "SWAP1.$$$", {"SWAP.$$$", "SWAP2.$$$"}},
        {"ten live files", std::vector<std::string>(10, "live"), nullptr,
         std::vector<std::string>(std::begin(swapNames), std::end(swapNames))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        std::map<std::string, std::string> contents;
        std::vector<int> held;
        for (size_t i = 0; i < c.kinds.size(); ++i) {
            std::string path = lm.c + "/" + swapNames[i];
            const std::string& kind = c.kinds[i];
            if (kind == "directory") {
                mkdir(path.c_str(), 0755);
                continue;
            }
            contents[swapNames[i]] = kind == "foreign"                   ? "not ours"
                                     : kind == "empty" || kind == "held" ? ""
                                     : kind == "cut"                     ? ownerRecord(false).substr(0, 9)
                                                                         : ownerRecord(kind == "live");
            lm.m.writeFile('C', swapNames[i], contents[swapNames[i]]);
            if (kind == "readonly") chmod(path.c_str(), 0444);
            if (kind == "held") {
                // The instance that made it holds it alone until its record is written.
                held.push_back(open(path.c_str(), O_RDWR | O_CLOEXEC));
                ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
            }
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
        }
        for (int fd : held) close(fd);
        EXPECT_EQ(swapFilesIn(lm), c.left);
        for (auto& kept : contents)
            if (lm.m.exists('C', kept.first)) EXPECT_EQ(lm.m.readFile('C', kept.first), kept.second) << kept.first;
    }
}

// While this instance reads the stale SWAP.$$$'s record, another takes it
// back and makes its own under the name (and holds it, as a live instance
// does, until the program ends): the file this instance judged stale is
// gone from the name, so nothing is removed, and the next name is this
// instance's.
namespace takenMeanwhile {
std::string path, other;
int held = -1;
// Whether this process has the file of the path open.
bool openHere() {
    for (int fd = 3; fd < 64; ++fd) {
        char link[64], target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        ssize_t n = readlink(link, target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == path) return true;
    }
    return false;
}
void takeItBack() {
    if (held >= 0 || !openHere()) return;
    unlink(path.c_str());
    held = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    flock(held, LOCK_EX);
    if (write(held, other.data(), other.size()) != ssize_t(other.size())) held = -2;
}
void startAndEnd() {
    installSwapRelease();
    host::setWorkStepHook(takeItBack);
    reserveSwapAtStartup();
    host::setWorkStepHook(nullptr);
    note(swapState.swapFileName.ch);
    haltProgram(0);
}
}  // namespace takenMeanwhile

TEST(LaunchOwner, AStaleFileTakenBackMeanwhileCostsTheOtherNothing) {
    LaunchMachine lm;
    char real[4096];
    ASSERT_TRUE(realpath(lm.c.c_str(), real));
    takenMeanwhile::path = std::string(real) + "/SWAP.$$$";
    takenMeanwhile::other = ownerRecord(true);
    takenMeanwhile::held = -1;
    lm.m.writeFile('C', "SWAP.$$$", ownerRecord(false));
    RunResult r = lm.m.run(takenMeanwhile::startAndEnd, "");
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"C:\\SWAP1.$$$"}));
    EXPECT_EQ(swapFilesIn(lm), (std::vector<std::string>{"SWAP.$$$"}));
    EXPECT_EQ(lm.m.readFile('C', "SWAP.$$$"), takenMeanwhile::other);
}

TEST(LaunchOwner, NoSwapFileIsEverListedOtherHiddenFilesAre) {
    // A live one (another instance's, started from this one's shell, say),
    // a stale one, one cut off before its record was whole (also under the
    // name a DOS instance makes it under) and this instance's own are left
    // out; a file without a record of the same name, and other hidden
    // files, are listed.
    struct Case {
        const char* name;
        std::string other;  // what SWAP.$$$ holds before the start
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"another instance's live file", ownerRecord(true), {"A.TXT", "HIDDEN.SYS"}},
        {"a stale file", ownerRecord(false), {"A.TXT", "HIDDEN.SYS"}},
        {"a file without a record", "plain", {"A.TXT", "HIDDEN.SYS", "SWAP.$$$"}},
        {"an empty file", "", {"A.TXT", "HIDDEN.SYS"}},
        {"a record cut short", "TRXSW", {"A.TXT", "HIDDEN.SYS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchMachine lm;
        lm.m.writeFile('C', "A.TXT", "a");
        lm.m.writeFile('C', "HIDDEN.SYS", "h");
        lm.m.writeFile('C', "SWAP.$$$", c.other);
        // What a DOS instance cut off while it made its swap file leaves.
        lm.m.writeFile('C', "TRX1A2F.$$$", "");
        lm.m.config.alsoSetUp([] { dosSetAttributes("C:\\HIDDEN.SYS", attrHidden | attrSystem); });
        RunResult r = lm.m.run(listAndEnd, "");
        ASSERT_TRUE(r.ok()) << r.failure;
        std::vector<std::string> names = lm.notes();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.listed);
    }
}

TEST(LaunchOwner, ASwapFileTheChildTookAwayIsNeitherClosedNorDeletedThrough) {
    // The child deletes the swap file and puts a file of its own under the
    // name: that file stays as the child wrote it, the menu goes on with a
    // new swap file (the next free name), and none is left at the end.
    LaunchMachine lm;
    lm.actions = "replace=the child's own";
    plan.marked = {1, 2};
    plan.action = [] {
        runForChosenFiles(1);
        note("returned");
    };
    lm.m.config.alsoSetUp([] { setenv("TARVELLO_CHILD_SWAP", "SWAP.$$$", 1); });
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lm.childRuns().size(), 2u);
    EXPECT_EQ(lm.notes(), (std::vector<std::string>{"returned"}));
    EXPECT_EQ(lm.m.readFile('C', "SWAP.$$$"), "the child's own");
    EXPECT_EQ(swapFilesIn(lm), (std::vector<std::string>{"SWAP.$$$"}));
}

TEST(LaunchOwner, TheFileRemovedIsTheFileCreatedEvenAfterItsDirectoryMoved) {
    // TRX's directory is moved away and a new one takes its place, with a
    // SWAP.$$$ of someone else's: TRX's end removes its own file (in the
    // moved directory) and leaves the other as it was.
    LaunchMachine lm;
    mkdir((lm.c + "/WORK").c_str(), 0755);
    lm.m.setCurrent('C', "\\WORK");
    static std::string root;
    root = lm.c;
    plan.action = [] {
        runForChosenFiles(1);
        rename((root + "/WORK").c_str(), (root + "/MOVED").c_str());
        mkdir((root + "/WORK").c_str(), 0755);
        std::ofstream(root + "/WORK/SWAP.$$$") << "someone else's";
        runForChosenFiles(1);
    };
    RunResult r = lm.run();
    ASSERT_TRUE(r.ok()) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lm.m.readFile('C', "WORK/SWAP.$$$"), "someone else's");
    EXPECT_TRUE(swapFilesIn(lm, "MOVED/").empty());
}

TEST(LaunchOwner, FreeSpaceAtOrAbove2GbIsRoom) {
    // 64 sectors of 1,024 bytes, 65,535 clusters: 4 GB, which does not fit
    // DOS's signed 32-bit product.
    struct Case {
        uint16_t sectorsPerCluster, clusters, bytesPerSector;
    };
    const Case cases[] = {{64, 65535, 1024}, {64, 32768, 1024}, {128, 65535, 512}};
    for (const Case& c : cases) {
        LaunchMachine lm;
        Case cc = c;
        lm.m.config.alsoSetUp([cc] { host::setFreeSpace('C', cc.sectorsPerCluster, cc.clusters, cc.bytesPerSector); });
        RunResult r = lm.m.runTrx("/ver");
        ASSERT_TRUE(r.ok()) << r.failure;
        EXPECT_EQ(r.exitCode, 0) << r.lineOutput;
    }
}

}  // namespace
