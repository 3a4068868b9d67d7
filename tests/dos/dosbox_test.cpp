// The DOS build in DOSBox: what a user of TRX.EXE and CFGTR.EXE sees on the
// screen, the children it runs and their command tails, the swap file, the
// exit codes; and the same screens as the host build gives.
#include <dirent.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/dos/dos_build_test.h"
#include "tests/dos/dosbox.h"
#include "tests/dos/freedos.h"
#include "tests/dos/scenario.h"
#include "tests/support/screens.h"
#include "tests/machine/test_machine.h"
#include "tests/support/cfgtr_machine.h"

using dosbox::Outcome;
using dosbox::Session;

namespace {

using testing_machine::padded;

// The same screen on the host build: text and attributes of every cell. With
// mouseCursor, FEED's mouse driver has drawn its text cursor (the cell's
// attribute changed) at the centre of the screen, where it starts.
void expectSameScreen(const dosbox::Screen& dos, const testing_machine::ScreenText& host,
                      bool mouseCursor = false) {
    ASSERT_TRUE(dos.valid());
    for (int r = 1; r <= 25; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(dos.row(r), host.row(r));
        std::string attrs = dos.attrs(r);
        if (mouseCursor && r == 13) attrs[40] = char(host.attr(41, 13));
        EXPECT_EQ(attrs, host.attrs(r));
    }
    if (mouseCursor) EXPECT_NE(dos.attr(41, 13), host.attr(41, 13)) << "the mouse cursor";
}

}  // namespace


TEST_F(DosBuild, SwapSpaceOfAShortRunIsGivenBack) {
    // Even /ver reserves the swap space first; without EMS that is the swap
    // file, gone again at the end. What holds SWAP.$$$ before decides: a
    // file without an owner record, a read-only file and a directory stay as
    // they were (TRX takes SWAP1.$$$); a stale swap file (its owner's
    // segment prefix holds no program) is taken back. A drive with more
    // than 2 GB free has room.
    struct Case {
        const char* name;
        bool ems;
        const char* before;  // "file", "readonly", "directory", "stale" or ""
        const char* size;    // the mount's -size, or ""
    };
    const Case cases[] = {
        {"EMS", true, "", ""},
        {"swap file", false, "", ""},
        {"swap file over an old SWAP.$$$", false, "file", ""},
        {"a read-only SWAP.$$$", false, "readonly", ""},
        {"a directory SWAP.$$$", false, "directory", ""},
        {"a stale swap file", false, "stale", ""},
        {"4 GB free", false, "", "512,127,65535,65535"},
    };
    // A DOS owner record naming segment prefix 0001h: no memory control
    // block there.
    const std::string stale = std::string("TRXSWAP") + 'D' + std::string("\x01\x00\x00\x01\x12\x34\x56\x78", 8) +
                              std::string(2000, 'i');
    for (const Case& c : cases) {
        if (c.ems && !dosbox::hasEms()) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(c.name);
        Session s;
        s.ems = c.ems;
        s.mountSize = c.size;
        std::string kind = c.before;
        if (kind == "file" || kind == "readonly") s.writeFile("SWAP.$$$", "old contents");
        if (kind == "readonly") chmod((s.dir() + "/SWAP.$$$").c_str(), 0444);
        if (kind == "directory") mkdir((s.dir() + "/SWAP.$$$").c_str(), 0755);
        if (kind == "stale") s.writeFile("SWAP.$$$", stale);
        Outcome r = s.run("TRX.EXE", "/ver");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.finalScreen.row(1), padded("Tarvello  v 1.40"));
        if (kind == "file" || kind == "readonly")
            EXPECT_EQ(s.readFile("SWAP.$$$"), "old contents");
        else if (kind == "directory")
            EXPECT_TRUE(s.exists("SWAP.$$$"));
        else
            EXPECT_FALSE(s.exists("SWAP.$$$"));
        EXPECT_FALSE(s.exists("SWAP1.$$$"));
    }
}


// Attribute of the first character of text on the screen, 0 when missing.
int attrOf(const dosbox::Screen& screen, const std::string& text) {
    for (int r = 1; r <= 25; ++r) {
        size_t c = screen.row(r).find(text);
        if (c != std::string::npos) return screen.attr(int(c) + 1, r);
    }
    return 0;
}

TEST_F(DosBuild, MenuOfADirectoryIsTheHostsMenu) {
    const char* names[] = {"ALPHA.TXT", "BETA.TXT", "GAMMA.TXT"};
    // Choices yellow on blue (1Eh), the bar black on cyan (30h), a marked
    // entry under the bar light red on magenta (5Ch).
    const std::string line =
        "/FALPHA.TXT /FBETA.TXT /FGAMMA.TXT /CCHILD.EXE /TDos_Menu /A114 /A21 /A30 /A43 /A912 /A05";
    Session s;
    for (const char* n : names) s.writeFile(n, "x");
    s.snapshot();
    s.key(dosbox::keyDown);
    s.key(dosbox::keySpace);
    s.snapshot();
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", line);
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_NE(r.snapshots[0].dump().find("Dos Menu"), std::string::npos) << r.snapshots[0].dump();
    struct Cell {
        int snapshot;
        const char* name;
        int attr;
    } cells[] = {
        {0, "ALPHA.TXT", 0x30}, {0, "BETA.TXT", 0x1E}, {0, "GAMMA.TXT", 0x1E},
        {1, "ALPHA.TXT", 0x1E}, {1, "BETA.TXT", 0x5C}, {1, "GAMMA.TXT", 0x1E},
    };
    for (const Cell& c : cells) {
        SCOPED_TRACE(std::string(c.name) + " in snapshot " + std::to_string(c.snapshot));
        EXPECT_EQ(attrOf(r.snapshots[c.snapshot], c.name), c.attr) << r.snapshots[c.snapshot].dump();
    }
    // Escape clears the screen in the colours of the start.
    for (int row = 1; row <= 25; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' '));
        EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, '\x07'));
    }

    // FEED's mouse driver is there: the menu shows the mouse key bar and cursor.
    testing_machine::Machine host;
    host.config.mouse = true;
    host.mount('C');
    host.setCurrent('C');
    for (const char* n : names) host.writeFile('C', n, "x");
    host.writeFile('C', "CHILD.EXE", "");
    host.script.snapshot().ext(testing_machine::Down).key(' ').snapshot().key(27);
    testing_machine::RunResult h = host.runTrx(line);
    ASSERT_TRUE(h.ok()) << h.failure;
    ASSERT_EQ(h.snapshots.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("snapshot " + std::to_string(i));
        expectSameScreen(r.snapshots[i], h.snapshots[i], true);
    }
}

TEST_F(DosBuild, HelpScreenAndPreviewAreTheHosts) {
    // H opens the help screen, Escape closes it; "!" shows the command line
    // of the entry under the bar until a key, which then acts on the menu.
    const std::string line = "/FALPHA.TXT /FBETA.TXT /CCHILD.EXE /1-x /2/y";
    Session s;
    for (const char* n : {"ALPHA.TXT", "BETA.TXT"}) s.writeFile(n, "x");
    s.type("h");
    s.snapshot();
    s.key(dosbox::keyEscape);
    s.snapshot();
    s.type("!");
    s.snapshot();
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", line);
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 3u);
    EXPECT_NE(r.snapshots[2].row(1).find("CHILD.EXE -x C:\\ALPHA.TXT /y"), std::string::npos)
        << r.snapshots[2].dump();

    testing_machine::Machine host;
    host.config.mouse = true;
    host.mount('C');
    host.setCurrent('C');
    for (const char* n : {"ALPHA.TXT", "BETA.TXT"}) host.writeFile('C', n, "x");
    host.script.key('h').snapshot().key(27).snapshot().key('!').snapshot().key(27);
    testing_machine::RunResult h = host.runTrx(line);
    ASSERT_TRUE(h.ok()) << h.failure;
    ASSERT_EQ(h.snapshots.size(), 3u);
    // The help screen and the preview are drawn with the mouse cursor hidden.
    const bool mouseCursorShown[3] = {false, true, false};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("snapshot " + std::to_string(i));
        expectSameScreen(r.snapshots[i], h.snapshots[i], mouseCursorShown[i]);
    }
}

namespace {

// Lines of C:\CHILD.LOG: "[tail] free=N parent=N swap=0|1".
std::vector<std::string> childLines(const Session& s) {
    std::vector<std::string> lines;
    std::string log = s.readFile("CHILD.LOG");
    size_t p = 0;
    while (p < log.size()) {
        size_t e = log.find("\r\n", p);
        if (e == std::string::npos) e = log.size();
        lines.push_back(log.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

std::string tailOf(const std::string& line) { return line.substr(1, line.find(']') - 1); }

// The one line of a fatal end (tests/screens/trx-memory-ends.txt: 253 from
// EMS, 254, 255, then 253 from XMS); 253 is EMS's or, with xms, XMS's.
std::string fatalLine(int code, bool xms = false) {
    return screens::lines("trx-memory-ends")[xms && code == 253 ? 3 : size_t(code - 253)];
}

bool anySwapFile(const Session& s) {
    for (const char* name : {"SWAP.$$$", "SWAP1.$$$", "SWAP2.$$$"})
        if (s.exists(name)) return true;
    return false;
}
bool sawSwapFile(const std::string& line) { return line.find(" swap=1") != std::string::npos; }

// A menu of three files, one /F switch each so that the list order is
// fixed; the bar on entry 1.
Session& menuOfThree(Session& s) {
    for (const char* n : {"C.TXT", "A.TXT", "B.TXT"}) s.writeFile(n, "x");
    return s;
}
const char* threeFiles = "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /1-x /2/y";

// The menu with children: C.TXT and B.TXT marked, Enter runs CHILD.EXE for
// each in list order, and the menu comes back as it was.
void expectChildrenForTheMarkedFiles(Session& s) {
    menuOfThree(s);
    s.key(dosbox::keyDown);
    s.key(dosbox::keyDown);
    s.key(dosbox::keySpace);  // B.TXT
    s.key(dosbox::keyUp);
    s.key(dosbox::keyUp);
    s.key(dosbox::keySpace);  // C.TXT
    s.snapshot();
    s.key(dosbox::keyEnter);
    s.key(dosbox::pauseMark);  // after each run TRX takes one waiting key
    s.key(dosbox::pauseMark);
    s.snapshot();
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", threeFiles);
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = childLines(s);
    ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
    EXPECT_EQ(tailOf(lines[0]), " -x C:\\C.TXT /y ");
    EXPECT_EQ(tailOf(lines[1]), " -x C:\\B.TXT /y ");
    // Back from the children (which overwrote the memory TRX gave away)
    // the menu is drawn again as it was, marks and bar included.
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
    EXPECT_NE(r.snapshots[0].dump().find("C.TXT"), std::string::npos) << r.snapshots[0].dump();
    EXPECT_FALSE(s.exists("SWAP.$$$"));
}

}  // namespace

TEST_F(DosBuild, EnterRunsTheChildForEachMarkedFileInListOrder) {
    for (bool ems : {true, false}) {
        if (ems && !dosbox::hasEms()) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(ems ? "ems=true" : "ems=false");
        Session s;
        s.ems = ems;
        expectChildrenForTheMarkedFiles(s);
    }
}

TEST_F(DosBuild, ATailLongerThanDosTakesIsCutAt126) {
    // The parameters come from CONFIG.TR: TRX's own command line is held to
    // 126 characters by DOS as well.
    const std::string z(110, 'Z'), y(100, 'Y'), x(20, 'X');
    struct Case {
        const char* name;
        std::string config;
        std::string tail;
    } cases[] = {
        {"121 characters arrive whole", "/FA.TXT\r\n/CCHILD.EXE\r\n/2" + z + "\r\n", " C:\\A.TXT " + z + " "},
        {"132 characters are cut to 126", "/FA.TXT\r\n/CCHILD.EXE\r\n/2" + y + "\r\n/2" + x + "\r\n",
         (" C:\\A.TXT " + y + " " + x + " ").substr(0, 126)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.writeFile("A.TXT", "x");
        s.writeFile("CONFIG.TR", "remark\r\n" + c.config);
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", "");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 1u) << s.readFile("CHILD.LOG");
        EXPECT_EQ(tailOf(lines[0]), c.tail);
    }
}

TEST_F(DosBuild, ALongCommandLineIsCutWhereDosCutsItOnBothBuilds) {
    // The shell passes TRX the blank before the first word and then the
    // words, 126 characters in all; of a /1 of 130 characters the child
    // gets what is left of them, the same on the host. A /1 of 99 fits
    // whole (125 characters). FreeDOS's FreeCOM cuts nothing: it refuses a
    // line whose tail would be longer than 125 ("Line too long").
    bool refuses = dosbox::engine() == dosbox::Engine::freedos;
    for (int xs : {99, 130}) {
        SCOPED_TRACE(xs);
        const std::string line = "/FA.TXT /C" + std::string("C:\\CHILD.EXE") + " /1" + std::string(size_t(xs), 'X');
        const std::string kept = (" " + line).substr(0, 126);
        const std::string expected = " " + kept.substr(kept.find("/1") + 2) + " C:\\A.TXT ";
        ASSERT_EQ(expected, " " + std::string(size_t(xs < 100 ? xs : 100), 'X') + " C:\\A.TXT ");

        Session s;
        s.ownScreens = refuses && xs > 99;
        s.viaShell = true;
        s.writeFile("A.TXT", "x");
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", line);
        std::vector<std::string> lines = childLines(s);
        if (refuses && xs > 99) {
            EXPECT_TRUE(lines.empty()) << s.readFile("CHILD.LOG");
            EXPECT_NE(r.finalScreen.dump().find("Line too long"), std::string::npos) << r.finalScreen.dump();
            continue;
        }
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.finalScreen.row(1), std::string(80, ' ')) << "Escape ended the menu";
        ASSERT_EQ(lines.size(), 1u) << s.readFile("CHILD.LOG");
        EXPECT_EQ(tailOf(lines[0]), expected);

        // The host's child on D: in place of C:\CHILD.EXE: a line of the same length.
        testing_machine::Machine host;
        host.mount('C');
        host.setCurrent('C');
        host.writeFile('C', "A.TXT", "x");
        host.mountAt('D', TARVELLO_CHILD_DIR);
        std::string log = host.hostDir('C') + "/../child.log";
        host.config.setUp = [log] { setenv("TARVELLO_CHILD_LOG", log.c_str(), 1); };
        host.script.key(13).wait(500).key(27);
        std::string hostLine = line;
        hostLine.replace(hostLine.find("C:\\CHILD"), 2, "D:");
        testing_machine::RunResult h = host.runTrx(hostLine);
        ASSERT_TRUE(h.ok()) << h.failure;
        EXPECT_EQ(h.exitCode, 0);
        std::ifstream in(log);
        std::string record;
        std::getline(in, record);
        std::vector<std::string> fields;
        std::istringstream split(record);
        for (std::string f; std::getline(split, f, '\t');) fields.push_back(f);
        ASSERT_GT(fields.size(), 3u) << record;
        EXPECT_EQ(fields[3], expected);
    }
}

TEST_F(DosBuild, PastFiveHundredFilesALineSaysSoBeforeTheMenu) {
    // The line and its wait are the host's; up to 500 entries the menu comes
    // first. Up from the first entry shows the fifth page: 481 to 500. Each
    // file is found by two specifications, so that 350 files give 700
    // entries: a FAT16 root directory holds no more than 512.
    for (int entries : {700, 500}) {
        SCOPED_TRACE(entries);
        int files = entries / 2;
        Session s;
        testing_machine::Machine host;
        host.mount('C');
        host.setCurrent('C');
        for (int i = 1; i <= files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "N%03d.TXT", i);
            s.writeFile(name, "");
            host.writeFile('C', name, "");
        }
        bool notice = entries > 500;
        s.snapshot();
        if (notice) s.key(dosbox::keySpace);
        s.key(dosbox::keyUp);
        s.snapshot();
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", "/F*.TXT /F*.TXT /CCHILD.EXE");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.snapshots.size(), 2u);
        if (notice) {
            host.script.snapshot().key(' ').key(27);
            testing_machine::RunResult h = host.runTrx("/F*.TXT /F*.TXT /CCHILD.EXE");
            ASSERT_TRUE(h.ok()) << h.failure;
            ASSERT_EQ(h.snapshots.size(), 1u);
            expectSameScreen(r.snapshots[0], h.snapshots[0]);
            EXPECT_EQ(r.snapshots[0].row(1).substr(0, 41), "700 files found; the first 500 are listed");
        } else {
            EXPECT_EQ(r.snapshots[0].row(2).substr(0, 1), "N") << r.snapshots[0].dump();
        }
        const dosbox::Screen& last = r.snapshots[1];
        EXPECT_EQ(last.row(21).substr(0, 1), "N") << last.dump();
        EXPECT_EQ(last.row(2).substr(13, 12), std::string(12, ' ')) << last.dump();
    }
}

// The run says so, and after its key the menu comes back as it was.
TEST_F(DosBuild, MissingProgramIsSaidSoAndTheMenuComesBack) {
    for (bool ems : {true, false}) {
        if (ems && !dosbox::hasEms()) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(ems ? "ems=true" : "ems=false");
        Session s;
        s.ems = ems;
        menuOfThree(s);
        s.snapshot();
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.snapshot();
        s.key('x');
        s.key(dosbox::pauseMark);
        s.snapshot();
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", "/FC.TXT /FA.TXT /CNOPE.EXE");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.snapshots.size(), 3u);
        EXPECT_EQ(r.snapshots[1].row(1), padded("Cannot run NOPE.EXE: File not found [Press any key to continue]"))
            << r.snapshots[1].dump();
        EXPECT_EQ(r.snapshots[2].cells, r.snapshots[0].cells) << r.snapshots[2].dump();
        EXPECT_FALSE(s.exists("SWAP.$$$"));
    }
}

TEST_F(DosBuild, SwapFileOnlyWithoutEmsAndGoneAfterEscape) {
    for (bool ems : {true, false}) {
        if (ems && !dosbox::hasEms()) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(ems ? "ems=true" : "ems=false");
        Session s;
        s.ems = ems;
        menuOfThree(s);
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", threeFiles);
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 1u) << s.readFile("CHILD.LOG");
        EXPECT_EQ(tailOf(lines[0]), " -x C:\\C.TXT /y ");
        EXPECT_EQ(sawSwapFile(lines[0]), !ems) << lines[0];
        EXPECT_FALSE(s.exists("SWAP.$$$"));
    }
}

TEST_F(DosBuild, ScreenSaverRunsTheCommandWhenTheKeyboardRests) {
    // /S2: after two seconds without a key the command runs for a file
    // picked at random, here the only one.
    Session s;
    // Fixed cycles put the machine's clock and the feeder's ticks on the
    // same emulated time, however busy the host is.
    s.cycles = "fixed 5000";
    s.writeFile("A.TXT", "x");
    s.waitTicks(55);  // three seconds without a key
    // The look that ends the wait takes the first pause; the second is for
    // the key that a run starting on the same tick takes when it ends.
    s.key(dosbox::pauseMark);
    s.key(dosbox::pauseMark);
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", "/FA.TXT /CCHILD.EXE /S2");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = childLines(s);
    ASSERT_GE(lines.size(), 1u);
    ASSERT_LE(lines.size(), 3u) << s.readFile("CHILD.LOG");
    for (const std::string& l : lines) EXPECT_EQ(tailOf(l), " C:\\A.TXT ");
}

namespace {
// A field of a line of CHILD.LOG: the free EMS pages ("ems"), the free XMS
// kilobytes ("xms"), the largest free block ("free").
std::string fieldOf(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos) return "?";
    at += name.size() + 2;
    return line.substr(at, line.find(' ', at) - at);
}
}  // namespace

TEST_F(DosBuild, ChildThatCannotBeUndoneEndsTrxAtOnce) {
    // The memory cannot come back whole: TRX ends at once with the code and
    // one line, without a hang, its swap file deleted and its EMS pages or
    // XMS block given back (a program after it finds as much free EMS and
    // XMS as one before it). A swap file that the child changed may no
    // longer be provably TRX's own (its directory entry differs, unless the
    // change fell in the same two seconds and kept the size): then it is
    // neither closed nor deleted, and the next start takes it back by its
    // owner record, or, emptied, as a file that holds less than a record
    // and that no instance holds. emsFrame: EMS through the page frame,
    // EMSF.COM in front of the driver making it one of EMS 3.2.
    enum Medium { file, ems, emsFrame, xms, xmsUmb };
    struct Case {
        const char* name;
        Medium medium;
        const char* request;
        int exitCode;
        const char* left;  // the file that may be left behind until the next start
    } cases[] = {
        {"resident child, EMS", ems, "/TSR", 255, nullptr},
        {"resident child, XMS", xms, "/TSR", 255, nullptr},
        {"resident child, swap file", file, "/TSR", 255, nullptr},
        {"swap file truncated", file, "/TRUNC", 254, "SWAP.$$$"},
        {"swap file written over", file, "/OVERWRITE", 254, "SWAP.$$$"},
        {"EMS pages written over", ems, "/EMSWRITE", 253, nullptr},
        {"EMS pages freed", ems, "/EMSFREE", 253, nullptr},
        {"EMS pages written over, through the frame", emsFrame, "/EMSWRITE", 253, nullptr},
        {"EMS pages freed, through the frame", emsFrame, "/EMSFREE", 253, nullptr},
        {"XMS block written over", xms, "/XMSWRITE", 253, nullptr},
        {"XMS block freed", xms, "/XMSFREE", 253, nullptr},
        {"XMS block freed, the swap routine in upper memory", xmsUmb, "/XMSFREE", 253, nullptr},
        {"resident child, the swap routine in upper memory", xmsUmb, "/TSR", 255, nullptr},
    };
    for (const Case& c : cases) {
        bool withEms = c.medium == ems || c.medium == emsFrame;
        if ((withEms && !dosbox::hasEms()) || (c.medium >= xms && !dosbox::hasXms())) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(c.name);
        Session s;
        s.ems = withEms;
        s.xms = c.medium == xms || c.medium == xmsUmb;
        s.umb = c.medium == xmsUmb;
        menuOfThree(s);
        if (c.medium == emsFrame) s.before.push_back("EMSF 3");
        s.before.push_back("CHILD /NOFILL before");
        s.after.push_back("CHILD /NOFILL after");
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", std::string(threeFiles) + " /2" + c.request);
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, c.exitCode);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 3u) << s.readFile("CHILD.LOG");
        EXPECT_EQ(tailOf(lines[0]), " /NOFILL before");
        EXPECT_EQ(tailOf(lines[2]), " /NOFILL after");
        for (const char* field : {"ems", "xms", "umb"})
            EXPECT_EQ(fieldOf(lines[2], field), fieldOf(lines[0], field)) << field;
        if (withEms) EXPECT_NE(fieldOf(lines[0], "ems"), "-");
        if (c.medium == emsFrame) EXPECT_EQ(fieldOf(lines[1], "moves"), "0") << lines[1];
        if (c.medium == xms) EXPECT_NE(fieldOf(lines[0], "xms"), "-");
        if (c.medium == xmsUmb) EXPECT_NE(fieldOf(lines[0], "umb"), "-");
        EXPECT_EQ(fieldOf(lines[2], "chain").find("bad"), std::string::npos) << lines[2];
        EXPECT_EQ(r.finalScreen.row(1), padded(fatalLine(c.exitCode, c.medium == xms || c.medium == xmsUmb)))
            << r.finalScreen.dump();
        EXPECT_FALSE(s.exists("SWAP1.$$$"));
        EXPECT_EQ(r.diskCheck, "");
        if (!c.left) {
            EXPECT_FALSE(s.exists("SWAP.$$$"));
            continue;
        }
        s.before.clear();
        s.after.clear();
        s.keys.clear();
        Outcome again = s.run("TRX.EXE", "/ver");
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_FALSE(s.exists("SWAP.$$$"));
        EXPECT_FALSE(s.exists("SWAP1.$$$"));
    }
}

TEST_F(DosBuild, WithXmsAndNoEmsNoSwapFileIsWritten) {
    // EMS first, then XMS, then the swap file: while each child runs there
    // is a swap file only when neither driver is there, and the menu comes
    // back as it was.
    struct Case {
        const char* name;
        bool ems, xms, file;
    } cases[] = {
        {"XMS only", false, true, false},
        {"EMS and XMS", true, true, false},
        {"neither", false, false, true},
    };
    for (const Case& c : cases) {
        if ((c.ems && !dosbox::hasEms()) || (c.xms && !dosbox::hasXms())) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(c.name);
        Session s;
        s.ems = c.ems;
        s.xms = c.xms;
        expectChildrenForTheMarkedFiles(s);
        std::vector<std::string> lines = childLines(s);
        for (const std::string& line : lines) EXPECT_EQ(sawSwapFile(line), c.file) << line;
    }
}

TEST_F(DosBuild, EmsMovesTheRegionByItsDriverOrThroughTheFrame) {
    // A driver of EMS 4.0 moves the whole region by 57h: no page is mapped.
    // One of 3.2, or one whose 57h fails (TRX's probe at the start finds
    // it), gets the region through the page frame. Either way the children
    // (which fill the memory TRX gave away) come back to the menu as it
    // was: the check value found the image whole. EMSF.COM counts the calls
    // that pass it; at the first child: the probe's two moves and the way
    // out; at the second the way back and out again.
    if (!dosbox::hasEms()) GTEST_SKIP() << "no EMS driver on " << dosbox::engineName();
    struct Case {
        const char* name;
        const char* filter;  // EMSF's tail
        const char* moves[2];
        bool frame;
    } cases[] = {
        {"EMS 4.0", "", {"3", "5"}, false},
        {"EMS 3.2", "3", {"0", "0"}, true},
        {"EMS 4.0 without moves", "N", {"1", "1"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.before.push_back(std::string("EMSF ") + c.filter);
        expectChildrenForTheMarkedFiles(s);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 2u);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(fieldOf(lines[size_t(i)], "moves"), c.moves[i]) << lines[size_t(i)];
        long maps = std::atol(fieldOf(lines[0], "maps").c_str());
        if (c.frame) {
            // The region's pages mapped out, then back and out again.
            EXPECT_GE(maps, 4) << lines[0];
            EXPECT_EQ(fieldOf(lines[1], "maps"), std::to_string(3 * maps)) << lines[1];
        } else {
            EXPECT_EQ(fieldOf(lines[0], "maps"), "0") << lines[0];
            EXPECT_EQ(fieldOf(lines[1], "maps"), "0") << lines[1];
        }
    }
}

TEST_F(DosBuild, WithXmsTrxStartsInAReadOnlyDirectory) {
    // The current directory is on DOSBox's own drive Z:, where no file can
    // be made: with XMS TRX starts and runs the child, without it cannot.
    if (dosbox::engine() == dosbox::Engine::freedos) GTEST_SKIP() << "DOSBox's drive Z: only";
    if (!dosbox::hasXms()) GTEST_SKIP() << "no XMS driver on " << dosbox::engineName();
    for (bool xms : {true, false}) {
        SCOPED_TRACE(xms ? "XMS" : "no XMS");
        Session s;
        s.ems = false;
        s.xms = xms;
        menuOfThree(s);
        s.before.push_back("Z:");
        s.after.push_back("C:");
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        Outcome r = s.run("C:\\TRX.EXE", "/FC:\\C.TXT /FC:\\A.TXT /CC:\\CHILD.EXE");
        ASSERT_EQ(r.failure, "");
        std::vector<std::string> lines = childLines(s);
        if (xms) {
            EXPECT_EQ(r.exitCode, 0) << r.finalScreen.dump();
            ASSERT_EQ(lines.size(), 1u) << s.readFile("CHILD.LOG");
            EXPECT_EQ(tailOf(lines[0]), " C:\\C.TXT ");
        } else {
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(lines.empty()) << s.readFile("CHILD.LOG");
            EXPECT_EQ(r.finalScreen.row(1), padded("Unable to allocate swap space")) << r.finalScreen.dump();
        }
    }
}

namespace {
// The memory control blocks as the child found them: walked from the first
// to the one marked 'Z', each where its predecessor's size says, and its
// parent's environment one of them, with a control block of its own (the
// parent's, marked 'M' or 'Z').
void expectWholeChain(const std::string& line) {
    EXPECT_EQ(fieldOf(line, "chain").find("bad"), std::string::npos) << line;
    EXPECT_EQ(fieldOf(line, "envinchain"), "1") << line;
    std::string sig = fieldOf(line, "envsig");
    EXPECT_TRUE(sig == "M" || sig == "Z") << line;
    EXPECT_EQ(fieldOf(line, "envowner"), fieldOf(line, "parentpsp")) << line;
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
    if (!dosbox::hasXms()) GTEST_SKIP() << "no XMS driver or upper memory on " << dosbox::engineName();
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
        if (c.ems && !dosbox::hasEms()) {
            dosbox::skipRun();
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
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.snapshot();
        s.key(dosbox::keyEscape);
        s.after.push_back("RUN C:\\RC0.TXT CHILD.EXE /NOFILL after");
        Outcome r = s.run("TRX.EXE", threeFiles);
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 3u) << s.readFile("CHILD.LOG");
        long alone = std::stol(fieldOf(lines[0], "free")), under = std::stol(fieldOf(lines[1], "free"));
        if (c.umb) {
            EXPECT_LE(alone - under, 512) << lines[0] << "\n" << lines[1];
            EXPECT_EQ(fieldOf(lines[1], "parent"), "256");
        } else {
            EXPECT_GT(alone - under, 512) << lines[0] << "\n" << lines[1];
        }
        // TRX gave its memory back, the upper memory blocks too, and left
        // the link state and the strategy as it found them.
        for (const char* field : {"free", "umb", "link", "strategy"})
            EXPECT_EQ(fieldOf(lines[2], field), fieldOf(lines[0], field)) << field;
        if (c.umb) EXPECT_LT(std::stol(fieldOf(lines[1], "umb")), std::stol(fieldOf(lines[0], "umb")));
        for (const std::string& line : lines) expectWholeChain(line);
        // TRX's environment: DOS's own block without upper memory; in upper
        // memory, a block of the same size.
        std::string env = fieldOf(lines[1], "parentenv");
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

TEST_F(DosBuild, ADeletedSwapFileStillComesBackThroughItsHandle) {
    // DOSBox keeps the bytes of a deleted file for the handle that has it
    // open: the memory comes back whole, the menu with it, and the next run
    // works. FreeDOS gives the file's clusters back at the delete.
    if (dosbox::engine() == dosbox::Engine::freedos) GTEST_SKIP() << "DOSBox only";
    Session s;
    s.ems = false;
    menuOfThree(s);
    s.snapshot();
    s.key(dosbox::keyEnter);
    s.key(dosbox::pauseMark);
    s.snapshot();
    s.key(dosbox::keyDown);
    s.key(dosbox::keyEnter);
    s.key(dosbox::pauseMark);
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", std::string(threeFiles) + " /2/DELETE");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(childLines(s).size(), 2u) << s.readFile("CHILD.LOG");
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
    EXPECT_FALSE(anySwapFile(s));
}

// OWN.DAT as CHILD /DELWRITE writes it: byte p is p % 251.
bool ownDataWhole(const Session& s) {
    std::string data = s.readFile("OWN.DAT");
    if (data.size() != 40000) return false;
    for (size_t p = 0; p < data.size(); ++p)
        if (uint8_t(data[p]) != p % 251) return false;
    return true;
}

TEST_F(DosBuild, AChildThatDeletesTheSwapFileAndWritesAFileKeepsItWhole) {
    // The child deletes TRX's swap file and writes a file of its own (which
    // takes the clusters the swap file gave up). TRX never closes or
    // deletes through its old handle or name: whether the memory came back
    // (DOSBox still reads the deleted file through the handle; the menu
    // goes on with a new swap file, and a second run and the normal end
    // follow) or not (254), the child's file is whole, the disk consistent,
    // and no swap file is left.
    Session s;
    s.ownScreens = true;
    s.ems = false;
    menuOfThree(s);
    s.key(dosbox::keyEnter);
    s.key(dosbox::pauseMark);
    s.key(dosbox::keyEnter);
    s.key(dosbox::pauseMark);
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", "/FC.TXT /CCHILD.EXE /2/DELWRITE");
    EXPECT_FALSE(r.timedOut);
    std::vector<std::string> lines = childLines(s);
    if (r.exitCode == 254) {
        EXPECT_EQ(r.finalScreen.row(1), padded(fatalLine(254))) << r.finalScreen.dump();
        EXPECT_EQ(lines.size(), 1u) << s.readFile("CHILD.LOG");
    } else {
        EXPECT_EQ(r.exitCode, 0) << r.failure;
        // The second run found a swap file again: the new one.
        ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
        EXPECT_TRUE(sawSwapFile(lines[1])) << lines[1];
    }
    EXPECT_TRUE(ownDataWhole(s)) << s.readFile("OWN.DAT").size();
    EXPECT_EQ(r.diskCheck, "");
    EXPECT_FALSE(anySwapFile(s));
}

TEST_F(DosBuild, CfgtrInterviewWritesTheConfigFile) {
    // The answers, one line each: a specification and no other, the title,
    // pause, path, the command, two parameters before and one after the
    // file name, a different program as screen saver with its parameters
    // and the seconds.
    const char* answers[] = {"C:\\*.TXT", "N", "Round Trip", "Y",  "N",          "C:\\RUN.EXE",
                             "-x",       "y", "-y",         "n",  "/R",         "n",
                             "y",        "d", "C:\\RUN.EXE", "a_b", "$3C"};
    Session s;
    s.writeFile("A.TXT", "x");
    for (const char* a : answers) s.line(a);
    // Colours: choices 14 on 1, the other parts as they start.
    s.key(dosbox::keyLeft);
    s.key(0x5100);  // PgDn
    s.key(dosbox::keyEscape);
    Outcome r = s.run("CFGTR.EXE", "");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::string file = s.readFile("CONFIG.TR");
    size_t firstEnd = file.find("\r\n");
    ASSERT_NE(firstEnd, std::string::npos) << file;
    std::string expected =
        "/FC:\\*.TXT\r\n/TRound_Trip\r\n/PY\r\n/IN\r\n/CC:\\RUN.EXE\r\n/1-x\r\n/1-y\r\n/2/R\r\n"
        "/!CC:\\RUN.EXE\r\n/!Pa_b\r\n/S$3C\r\n/A114\r\n/A21\r\n";
    EXPECT_EQ(file.substr(firstEnd + 2, expected.size()), expected) << file;

    // The host build, given the same keys, writes the same file and leaves
    // the same colour set-up screen.
    cfgtr_test::CfgtrMachine host;
    host.writeFile('C', "A.TXT", "x");
    host.writeFile('C', "RUN.EXE", "");
    for (const char* a : answers) host.script.line(a);
    host.script.ext(testing_machine::Left).ext(testing_machine::PgDn).key(27);
    testing_machine::RunResult h = host.runCfgtr("");
    ASSERT_TRUE(h.ok()) << h.failure;
    EXPECT_EQ(file, host.readFile('C', "CONFIG.TR"));
    expectSameScreen(r.finalScreen, h.finalScreen);
}

// Ctrl-C (03h) and Ctrl-Break (the 0000h the BIOS puts in the buffer) end
// the menu as Escape does: exit code 0, the screen cleared in the colours of
// the start. No cursor while the menu waits; the child and the shell after
// TRX get the shape back.
// FreeDOS looks for Ctrl-C itself at every call and takes the key first:
// its Ctrl-C cases are its own.
TEST_F(DosBuild, CtrlCAndCtrlBreakEndTheMenuAsEscape) {
    if (dosbox::engine() == dosbox::Engine::freedos) GTEST_SKIP() << "FreeDOS takes Ctrl-C itself";
    for (uint16_t breakKey : {uint16_t(0x2E03), uint16_t(0x0000)}) {
        SCOPED_TRACE(breakKey ? "Ctrl-C" : "Ctrl-Break");
        Session s;
        s.writeFile("A.TXT", "x");
        s.snapshot();
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.snapshot();
        s.key(breakKey);
        s.after.push_back("CHILD /NOFILL after");
        Outcome r = s.run("TRX.EXE", "/FA.TXT /CCHILD.EXE");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        ASSERT_EQ(r.snapshots.size(), 2u);
        for (const dosbox::Screen& shot : r.snapshots) EXPECT_EQ(shot.cursorShape, 0x2000);
        for (int row = 1; row <= 25; ++row) {
            EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' ')) << row;
            EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, '\x07')) << row;
        }
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
        std::string child = lines[0].substr(lines[0].find(" cursor="), 13);
        EXPECT_EQ(child, lines[1].substr(lines[1].find(" cursor="), 13));
        EXPECT_NE(child, " cursor=2000");
        EXPECT_FALSE(s.exists("SWAP.$$$"));
    }
}

// In CFGTR they cancel: CONFIG.TR byte for byte as it was, exit code 130, and
// the screen the host's CFGTR leaves. No cursor on the colour screen.
TEST_F(DosBuild, CtrlCAndCtrlBreakCancelCfgtr) {
    if (dosbox::engine() == dosbox::Engine::freedos) GTEST_SKIP() << "FreeDOS takes Ctrl-C itself";
    const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
    struct Case {
        const char* what;
        bool colourScreen;
        uint16_t breakKey;
    } cases[] = {{"Ctrl-C at the first question", false, 0x2E03}, {"Ctrl-Break on the colour screen", true, 0x0000}};
    const char* empty[] = {"", "", "N", "", "", "", "", "", "", "N", "", "N", "N"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        s.writeFile("CONFIG.TR", old);
        cfgtr_test::CfgtrMachine host;
        host.writeFile('C', "CONFIG.TR", old);
        if (c.colourScreen) {
            for (const char* a : empty) s.line(a);
            cfgtr_test::emptyInterview(host.script);
            s.key(dosbox::keyRight);
            s.snapshot();
            host.script.ext(testing_machine::Right);
        } else {
            s.type("*.TX");
            host.script.type("*.TX");
        }
        s.key(c.breakKey);
        host.script.together({c.breakKey});
        Outcome r = s.run("CFGTR.EXE", "");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 130);
        EXPECT_EQ(s.readFile("CONFIG.TR"), old);
        EXPECT_FALSE(s.exists("CONFIG.$$$"));
        testing_machine::RunResult h = host.runCfgtr("");
        ASSERT_TRUE(h.ok()) << h.failure;
        EXPECT_EQ(h.exitCode, 130);
        expectSameScreen(r.finalScreen, h.finalScreen);
        if (c.colourScreen) {
            ASSERT_EQ(r.snapshots.size(), 1u);
            EXPECT_EQ(r.snapshots[0].cursorShape, 0x2000) << "no cursor on the colour screen";
        }
    }
}

// A CONFIG.TR edited on Linux: LF alone ends a line in the DOS build too,
// and the menu is the one the same file gives on the host.
TEST_F(DosBuild, ConfigFileWithLfLineEndsGivesItsMenu) {
    const std::string config = "/FALPHA.TXT\n/FBETA.TXT\n/CCHILD.EXE\n/TLf_Menu\n";
    Session s;
    s.writeFile("CONFIG.TR", config);
    for (const char* n : {"ALPHA.TXT", "BETA.TXT"}) s.writeFile(n, "x");
    s.snapshot();
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", "");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 1u);
    EXPECT_NE(r.snapshots[0].dump().find("Lf Menu"), std::string::npos) << r.snapshots[0].dump();

    testing_machine::Machine host;
    host.config.mouse = true;
    host.mount('C');
    host.setCurrent('C');
    host.writeFile('C', "CONFIG.TR", config);
    for (const char* n : {"ALPHA.TXT", "BETA.TXT", "CHILD.EXE"}) host.writeFile('C', n, "x");
    host.script.snapshot().key(27);
    testing_machine::RunResult h = host.runTrx("");
    ASSERT_TRUE(h.ok()) << h.failure;
    ASSERT_EQ(h.snapshots.size(), 1u);
    expectSameScreen(r.snapshots[0], h.snapshots[0], true);
}

// CFGTR.EXE writes the new file under a name of its own and puts it in the
// old one's place (41h, then 56h); what the shell writes next goes below the
// colour screen, not over a label.
TEST_F(DosBuild, CfgtrReplacesTheOldFileAndTheShellGoesOnBelowTheColourScreen) {
    Session s;
    s.writeFile("CONFIG.TR", std::string(3000, 'x'));
    for (const char* a : {"", "", "N", "", "", "", "", "", "", "N", "", "N", "N"}) s.line(a);
    s.key(dosbox::keyEscape);
    s.after = {"echo NEXT"};
    Outcome r = s.run("CFGTR.EXE", "");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::string expected = std::string(cfgtr_test::remark) + "\r\n/!CSTOP\r\n";
    for (auto& l : cfgtr_test::whiteOnBlack()) expected += l + "\r\n";
    EXPECT_EQ(s.readFile("CONFIG.TR"), expected);
    EXPECT_FALSE(s.exists("CONFIG.$$$"));
    const char* labels[] = {"Menu Choices              <------", "Hilight bar", "Menu Title", "Selected Items",
                            "Selected+Highlited Items"};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(r.finalScreen.row(10 + k), padded(labels[k])) << r.finalScreen.dump();
    EXPECT_EQ(r.finalScreen.row(16), padded("NEXT"));
}

// Line input in the DOS build: Backspace moves back across the wrap onto
// the row above, and the screen shows the line as the host build does.
TEST_F(DosBuild, CfgtrBackspaceAcrossTheWrapIsTheHosts) {
    std::string typed;
    for (int i = 0; i < 100; ++i) typed += char('a' + i % 26);
    Session s;
    s.type(typed);
    for (int i = 0; i < 25; ++i) s.key(dosbox::keyBackspace);
    s.snapshot();
    Outcome r = s.run("CFGTR.EXE", "");
    ASSERT_EQ(r.snapshots.size(), 1u) << r.failure;
    EXPECT_EQ(r.snapshots[0].row(12), padded(typed.substr(0, 75)));
    EXPECT_EQ(r.snapshots[0].row(13), padded(""));

    cfgtr_test::CfgtrMachine host;
    host.script.type(typed);
    for (int i = 0; i < 25; ++i) host.script.key(8);
    host.script.snapshot();
    testing_machine::RunResult h = host.runCfgtr("");
    ASSERT_EQ(h.snapshots.size(), 1u);
    expectSameScreen(r.snapshots[0], h.snapshots[0]);
}


TEST_F(DosBuild, CrashesWhileAChildRunsLeaveNothingThatBlocksTheNextStart) {
    // Ten times the machine goes down while TRX's child runs, in one
    // directory: on FreeDOS the monitor resets it (QEMU's system_reset) once
    // the child echoes what it reads; on DOSBox the child waits for keys,
    // the script runs dry and the engine is killed. Each start takes the
    // last one's swap file back by its owner record, the disk consistent.
    // Then TRX starts, lists no swap file, runs its child and leaves none.
    bool freedos = dosbox::engine() == dosbox::Engine::freedos;
    Session s;
    s.ems = false;
    s.writeFile("A.TXT", "x");
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        s.keys.clear();
        s.monitor.clear();
        s.key(dosbox::keyEnter);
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
    s.key(dosbox::keyEnter);
    s.key(dosbox::pauseMark);
    s.key(dosbox::keyEscape);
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

TEST_F(DosBuild, ATrxStartedFromTheShellListsNoSwapFile) {
    // Without EMS the outer TRX's swap file lies in the directory; the
    // inner one, started from the menu's shell there, proves it live (the
    // outer's block and tag are in memory), takes SWAP1.$$$, and lists
    // neither, and never opens the outer's file (on FreeDOS a second open
    // of an open file breaks the first handle's reads). The outer menu
    // comes back as it was.
    Session s;
    s.ems = false;
    s.writeFile("A.TXT", "x");
    s.snapshot();
    s.key(dosbox::keyEnter);
    s.line("TRX /F*.* /CCHILD.EXE");
    s.key(dosbox::pauseMark);
    s.snapshot();
    s.key(dosbox::keyEscape);
    s.line("EXIT");
    s.key(dosbox::pauseMark);
    s.snapshot();
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", "/F*.* /C" + dosbox::shellPath() + " /IN");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 3u);
    std::string inner = r.snapshots[1].dump();
    EXPECT_NE(inner.find("A.TXT"), std::string::npos) << inner;
    EXPECT_EQ(inner.find("SWAP"), std::string::npos) << inner;
    EXPECT_EQ(r.snapshots[0].dump().find("SWAP"), std::string::npos) << r.snapshots[0].dump();
    EXPECT_EQ(r.snapshots[2].cells, r.snapshots[0].cells) << r.snapshots[2].dump();
    EXPECT_FALSE(anySwapFile(s));
}

TEST_F(DosBuild, TrxStartedAgainFromItsShellComesBackAsItWas) {
    // The menu runs COMMAND.COM; at its prompt TRX is started again in the
    // same directory, runs a child and ends; EXIT brings the first menu back
    // cell for cell, and its next run works.
    for (bool ems : {true, false}) {
        if (ems && !dosbox::hasEms()) {
            dosbox::skipRun();
            continue;
        }
        SCOPED_TRACE(ems ? "ems=true" : "ems=false");
        Session s;
        s.ems = ems;
        s.writeFile("A.TXT", "x");
        s.writeFile("B.TXT", "x");
        s.snapshot();
        s.key(dosbox::keyEnter);
        s.line("TRX /FB.TXT /CCHILD.EXE /2inner");
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        s.line("EXIT");
        s.key(dosbox::pauseMark);
        s.snapshot();
        s.key(dosbox::keyEnter);
        s.line("CHILD /NOFILL outer");
        s.line("EXIT");
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", "/FA.TXT /C" + dosbox::shellPath() + " /IN");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
        EXPECT_EQ(tailOf(lines[0]), " C:\\B.TXT inner ");
        EXPECT_EQ(tailOf(lines[1]), " /NOFILL outer");
        ASSERT_EQ(r.snapshots.size(), 2u);
        EXPECT_EQ(r.snapshots[1].cells, r.snapshots[0].cells) << r.snapshots[1].dump();
        EXPECT_FALSE(anySwapFile(s));
    }
}

TEST_F(DosBuild, AChildsChangeOfDirectoryIsUndone) {
    // Each run's child changes to SUB; the next one still starts in C:\ (it
    // is found there by its bare name), and so does what follows TRX.
    Session s;
    s.ems = false;
    menuOfThree(s);
    s.before.push_back("MD SUB");
    s.key('M');
    s.key(dosbox::keyEnter);
    for (int i = 0; i < 3; ++i) s.key(dosbox::pauseMark);
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", "/FC.TXT /FA.TXT /FB.TXT /CCHILD.EXE /IN /2/CD");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = childLines(s);
    ASSERT_EQ(lines.size(), 3u) << s.readFile("CHILD.LOG");
    for (const std::string& l : lines) {
        EXPECT_NE(l.find(" dir=\\"), std::string::npos) << l;
        EXPECT_EQ(l.substr(l.find(" dir=")), " dir=\\") << l;
    }
    EXPECT_FALSE(s.exists("SUB/RC.TXT"));
}

TEST_F(DosBuild, TheMenuNeverListsItsOwnSwapFile) {
    // Without EMS the swap file lies in the listed directory; an old one of
    // another instance is listed, the menu's own is not.
    Session s;
    s.ems = false;
    s.writeFile("A.TXT", "x");
    s.writeFile("SWAP.$$$", "old");
    s.snapshot();
    s.key(dosbox::keyEscape);
    Outcome r = s.run("TRX.EXE", "/F*.* /CCHILD.EXE");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 1u);
    std::string menu = r.snapshots[0].dump();
    EXPECT_NE(menu.find("A.TXT"), std::string::npos) << menu;
    EXPECT_NE(menu.find("SWAP.$$$"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("SWAP1.$$$"), std::string::npos) << menu;
    EXPECT_FALSE(s.exists("SWAP1.$$$"));
}

TEST_F(DosBuild, KeysReadThroughDosWhileTheScriptRunsOut) {
    // CHILD.EXE /KEYS reads a line and then single characters through DOS:
    // FEED answers the keyboard from inside DOS, takes its screen copies
    // there and runs dry there, and writes its files once DOS is free. DOS
    // ends the line with a carriage return alone: "x" lands on the "a".
    Session s;
    s.type("ab");
    s.snapshot();
    s.line("c");
    s.type("x");
    s.snapshot();
    Outcome r = s.run("CHILD.EXE", "/KEYS");
    EXPECT_TRUE(r.dry);
    EXPECT_FALSE(r.timedOut);
    std::vector<std::string> lines = childLines(s);
    ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
    EXPECT_EQ(lines[1], "[abc]x");
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[0].row(1), padded("ab"));
    EXPECT_EQ(r.snapshots[1].row(1), padded("xbc"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(r.snapshots[i].row(2), padded("")) << i;
}

TEST_F(DosBuild, FeedWritesOnlyWhileDosIsFree) {
    // CHILD.EXE /BUSY reads keys while DOS looks busy (InDOS, then the
    // critical-error flag, set by hand). The screen copies taken meanwhile
    // reach the disk only once DOS is free: at DOS's idle call INT 28h, at
    // the timer tick; each shows the screen of the moment the key was asked
    // for, not of the moment it was written. FreeDOS runs a call made with
    // the critical-error flag set on a stack of its own, InDOS left alone:
    // the flag set by hand is no state of its.
    if (dosbox::engine() == dosbox::Engine::freedos) GTEST_SKIP() << "DOSBox only";
    Session s;
    s.snapshot();
    s.type("kpx");
    s.snapshot();
    s.type("k");
    Outcome r = s.run("CHILD.EXE", "/BUSY");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    std::vector<std::string> lines = childLines(s);
    ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
    EXPECT_EQ(lines[1], "[copies 0 0 1 1 2]");
    ASSERT_EQ(r.snapshots.size(), 2u);
    EXPECT_EQ(r.snapshots[0].ch(1, 1), 'A');
    EXPECT_EQ(r.snapshots[1].ch(1, 1), 'B');
    EXPECT_EQ(r.finalScreen.ch(1, 1), 'C');
}

// What only the FreeDOS engine does: the QEMU monitor types keys and
// resets the machine, a second floppy is B:, and C: stays a disk from run
// to run.
class FreeDos : public DosBuild {
protected:
    void SetUp() override {
        if (dosbox::engine() != dosbox::Engine::freedos) GTEST_SKIP() << "FreeDOS only";
        DosBuild::SetUp();
    }
};

TEST_F(FreeDos, KeysTypedThroughTheMonitorReachDos) {
    // The script is empty: FEED lets the BIOS answer, and the keys come
    // from the monitor once the batch has come this far (keys typed while
    // the machine boots are lost); the run ends when they are used up.
    Session s;
    s.before = {"ECHO ready"};
    s.waitFor("ready");
    for (const char* k : {"shift-h", "i", "ret"}) s.sendKey(k);
    Outcome r = s.run("CHILD.EXE", "/KEYS");
    EXPECT_TRUE(r.dry);
    EXPECT_FALSE(r.timedOut);
    std::vector<std::string> lines = childLines(s);
    ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
    EXPECT_EQ(lines[1], "[Hi]");
    EXPECT_EQ(r.diskCheck, "");
}

TEST_F(FreeDos, FloppyBIsReadAndItsFilesCopied) {
    Session s;
    std::string floppy = s.dir() + ".b.img";
    std::string cmd = "mkfs.fat -C '" + floppy + "' 1440 >/dev/null && echo floppy > '" + floppy +
                      ".txt' && MTOOLSRC=/dev/null mcopy -i '" + floppy + "' '" + floppy + ".txt' ::/X.TXT";
    ASSERT_EQ(std::system(("PATH=$PATH:/usr/sbin:/sbin; " + cmd).c_str()), 0);
    s.floppyB = floppy;
    s.before = {"COPY B:\\X.TXT C:\\Y.TXT"};
    Outcome r = s.run("TRX.EXE", "/ver");
    std::remove(floppy.c_str());
    std::remove((floppy + ".txt").c_str());
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(s.readFile("Y.TXT"), "floppy\n");
}

TEST_F(FreeDos, AResetWhileAChildRunsLeavesTheDiskToTheNextRun) {
    // The child waits for a line when the monitor resets the machine: the
    // swap file stays behind on C:, the disk consistent, and the next boot's
    // TRX runs on it.
    Session s;
    s.ems = false;
    menuOfThree(s);
    s.key(dosbox::keyEnter);
    s.type("qz");
    s.waitFor("qz");
    s.resetMachine();
    Outcome r = s.run("TRX.EXE", std::string(threeFiles) + " /2/KEYS");
    EXPECT_TRUE(r.reset);
    EXPECT_EQ(r.exitCode, -1);
    EXPECT_EQ(r.diskCheck, "");
    std::vector<std::string> lines = childLines(s);
    ASSERT_EQ(lines.size(), 1u) << s.readFile("CHILD.LOG");
    EXPECT_EQ(tailOf(lines[0]), " -x C:\\C.TXT /y /KEYS ");
    EXPECT_TRUE(s.exists("SWAP.$$$"));

    s.keys.clear();
    s.monitor.clear();
    r = s.run("TRX.EXE", "/ver");
    ASSERT_EQ(r.failure, "");
    EXPECT_FALSE(r.reset);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.finalScreen.row(1), padded("Tarvello  v 1.40"));
    EXPECT_EQ(r.diskCheck, "");
}

TEST_F(FreeDos, TheShellComesBackAfterTrxOnEveryMemoryMachine) {
    // FreeCOM on the floppy with memory managers keeps its own image in XMS
    // while a program runs. On each machine TRX swaps to what is there, runs
    // its child and ends; the shell comes back and runs the batch's next
    // line.
    if (!freedos::hasMemoryManagers()) GTEST_SKIP() << "no floppy with memory managers";
    struct Case {
        const char* name;
        bool ems, umb;
        const char* emsField;  // "-": no EMS device (NOEMS leaves INT 67h
        bool umbThere;         // answering, but names no EMMXXXX0)
    } cases[] = {
        {"HimemX and Jemm386", true, true, nullptr, true},
        {"JEMM386 NOEMS", false, true, "-", true},
        {"JEMM386 NORAM", true, false, nullptr, false},
        {"HimemX alone", false, false, "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.ems = c.ems;
        s.xms = true;
        s.umb = c.umb;
        menuOfThree(s);
        s.key(dosbox::keyEnter);
        s.key(dosbox::pauseMark);
        s.key(dosbox::keyEscape);
        s.after.push_back("CHILD /NOFILL after");
        Outcome r = s.run("TRX.EXE", threeFiles);
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        std::vector<std::string> lines = childLines(s);
        ASSERT_EQ(lines.size(), 2u) << s.readFile("CHILD.LOG");
        EXPECT_EQ(tailOf(lines[0]), " -x C:\\C.TXT /y ");
        EXPECT_FALSE(sawSwapFile(lines[0])) << lines[0];
        EXPECT_EQ(tailOf(lines[1]), " /NOFILL after");
        if (c.emsField)
            EXPECT_EQ(fieldOf(lines[1], "ems"), c.emsField) << lines[1];
        else
            EXPECT_NE(fieldOf(lines[1], "ems"), "-") << lines[1];
        EXPECT_NE(fieldOf(lines[1], "xms"), "-") << lines[1];
        EXPECT_EQ(fieldOf(lines[1], "umb") != "-", c.umbThere) << lines[1];
        EXPECT_FALSE(s.exists("SWAP.$$$"));
    }
}

// What only DOSBox-X can set up: other processors, another DOS version, XMS
// and upper memory. These scenarios run on DOSBox-X alone.
class DosBoxX : public DosBuild {
protected:
    void SetUp() override {
        if (dosbox::engine() != dosbox::Engine::dosboxX) GTEST_SKIP() << "DOSBox-X only";
        DosBuild::SetUp();
    }
};

TEST_F(DosBoxX, ProcessorsBeforeThe386AreRefused) {
    struct Case {
        const char* cpu;
        const char* program;
    } cases[] = {{"8086", "TRX.EXE"}, {"8086", "CFGTR.EXE"}, {"286", "TRX.EXE"}, {"286", "CFGTR.EXE"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " on the " + c.cpu);
        Session s;
        s.cpu = c.cpu;
        Outcome r = s.run(c.program, "/ver");
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 2);
        ASSERT_TRUE(r.finalScreen.valid());
        EXPECT_EQ(r.finalScreen.row(1), padded("This program needs an 80386 or later processor."));
        for (int row = 1; row <= 25; ++row) {
            SCOPED_TRACE(row);
            if (row > 1) EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' '));
            EXPECT_EQ(r.finalScreen.attrs(row), std::string(80, '\x07'));
        }
        EXPECT_FALSE(s.exists("SWAP.$$$"));
    }
}

TEST_F(DosBoxX, MenuWithChildrenOnOtherMachines) {
    struct Case {
        const char* name;
        const char* cpu;
        const char* core;
        const char* dosVersion;
        bool umb;
        bool ems;
    } cases[] = {
        {"a 386 on the normal core", "386", "normal", "", false, true},
        {"a 386 on the normal core, swap file", "386", "normal", "", false, false},
        {"DOS 3.30", "", "", "3.30", false, true},
        {"DOS 3.30, swap file", "", "", "3.30", false, false},
        {"XMS, upper memory and EMS", "", "", "", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        s.cpu = c.cpu;
        s.core = c.core;
        s.dosVersion = c.dosVersion;
        s.umb = c.umb;
        s.ems = c.ems;
        expectChildrenForTheMarkedFiles(s);
    }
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
bool listsDotDot(const dosbox::Screen& s) {
    for (int r = 2; r <= 21; ++r)
        for (int c = 0; c + 13 <= 80; c += 13)
            if (s.row(r).compare(size_t(c), 13, "..           ") == 0) return true;
    return false;
}
}  // namespace

TEST(DosEngines, EveryScreenIsTheSameOnEveryEngine) {
    using dosbox::Engine;
    std::string refDir = dosbox::screensDir(Engine::dosbox);
    std::vector<std::string> ref = filesIn(refDir);
    struct Other {
        Engine engine;
        const char* only;  // the scenarios of this engine alone
        bool mayLeaveOut;
    } others[] = {{Engine::dosboxX, "DosBoxX.", false}, {Engine::freedos, "FreeDos.", true}};
    int engines = ref.empty() ? 0 : 1, compared = 0;
    for (const Other& o : others) {
        std::string dir = dosbox::screensDir(o.engine);
        std::vector<std::string> names = filesIn(dir);
        if (names.empty() || ref.empty()) continue;
        ++engines;
        SCOPED_TRACE(dosbox::engineName(o.engine));
        for (const std::string& name : names)
            if (!std::binary_search(ref.begin(), ref.end(), name))
                EXPECT_EQ(name.rfind(o.only, 0), 0u) << name << " ran on " << dosbox::engineName(o.engine) << " alone";
        for (const std::string& name : ref) {
            SCOPED_TRACE(name);
            if (!std::binary_search(names.begin(), names.end(), name)) {
                if (!o.mayLeaveOut) ADD_FAILURE() << "ran on DOSBox 0.74 alone";
                continue;
            }
            dosbox::Screen s1, s2;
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
    if (engines < 2) GTEST_SKIP() << "DOS engine unavailable: fewer than two engines kept screens (their tests skipped)";
    EXPECT_GT(compared, 20);
}

// Ctrl-C and Ctrl-Break typed on the keyboard (the QEMU monitor's keys): in
// the menu they end it as Escape does, and while a child reads keys through
// DOS they end the child, and the menu comes back; never 255, never a menu
// left on the screen, no swap file left.
TEST_F(FreeDos, CtrlCAndCtrlBreakTypedInTheMenuAndDuringAChild) {
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        for (bool duringChild : {false, true}) {
            SCOPED_TRACE(std::string(key) + (duringChild ? " during a child" : " in the menu"));
            Session s;
            s.writeFile("A.TXT", "x");
            s.waitFor("A.TXT");
            if (duringChild) {
                s.sendKey("ret");
                s.sendKey("q");
                s.waitFor("q");  // the child's line input has it
            }
            s.sendKey(key);
            if (duringChild) {
                s.waitFor("A.TXT");
                s.sendKey("esc");
            }
            Outcome r = s.run("TRX.EXE", "/FA.TXT /CCHILD.EXE /1/KEYS");
            EXPECT_FALSE(r.timedOut);
            EXPECT_EQ(r.exitCode, 0);
            for (int row = 1; row <= 25; ++row) EXPECT_EQ(r.finalScreen.row(row), std::string(80, ' ')) << row;
            EXPECT_EQ(childLines(s).size(), duringChild ? 1u : 0u) << s.readFile("CHILD.LOG");
            EXPECT_FALSE(s.exists("SWAP.$$$"));
            EXPECT_EQ(r.diskCheck, "");
        }
    }
}

// The release as a FreeDOS user gets it: TARVELLO.IMG as a write-protected
// B:, TRX and CFGTR run from there (CFGTR checks its own file on B:), and the
// sample configuration gives its menu, the swap file on C:.
TEST_F(FreeDos, TheReleaseRunsFromAReadOnlyFloppy) {
    struct Case {
        const char* program;
        const char* tail;
        const char* firstRow;  // of the final screen, or of the menu
    } cases[] = {
        {"B:\\BIN\\TRX.EXE", "/ver", "Tarvello  v 1.40"},
        {"B:\\BIN\\CFGTR.EXE", "/ver", "Config Tarvello 1.0"},
        {"B:\\BIN\\TRX.EXE", "/@B:\\DOC\\TARVELLO\\CONFIG.TR", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.tail);
        Session s;
        s.floppyB = PACKAGE_IMG;
        s.writeFile("README.TXT", "read me\r\n");
        bool menu = c.firstRow == nullptr;
        if (menu) {
            s.snapshot();
            s.key(dosbox::keyEscape);
        }
        Outcome r = s.run(c.program, c.tail);
        ASSERT_EQ(r.failure, "");
        EXPECT_EQ(r.exitCode, 0);
        if (menu) {
            ASSERT_EQ(r.snapshots.size(), 1u);
            EXPECT_NE(r.snapshots[0].row(1).find("Text files: Space marks, Enter shows, Esc ends"), std::string::npos)
                << r.snapshots[0].dump();
            EXPECT_NE(r.snapshots[0].dump().find("README.TXT"), std::string::npos) << r.snapshots[0].dump();
        } else {
            EXPECT_EQ(r.finalScreen.row(1), padded(c.firstRow)) << r.finalScreen.dump();
        }
        EXPECT_FALSE(s.exists("SWAP.$$$"));
        EXPECT_EQ(r.diskCheck, "");
    }
}

// The guide's first steps on the release floppy, without EMS or XMS: in
// B:\DOC\TARVELLO no swap file can be made, and TRX /? says why in a
// second line (tests/screens/trx-no-swap.txt), as the host does.
TEST_F(FreeDos, TheUsageOnTheReadOnlyReleaseSaysWhyThereIsNoSwapSpace) {
    Session s;
    s.ems = false;
    s.floppyB = PACKAGE_IMG;
    s.before = {"B:", "CD \\DOC\\TARVELLO"};
    s.after = {"C:"};
    Outcome r = s.run("B:\\BIN\\TRX.EXE", "/?");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 1);
    std::vector<std::string> lines = screens::lines("trx-no-swap");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(r.finalScreen.row(1), padded(lines[0])) << r.finalScreen.dump();
    EXPECT_EQ(r.finalScreen.row(2), padded(lines[1])) << r.finalScreen.dump();
    EXPECT_EQ(r.diskCheck, "");
}

// CFGTR on the same keyboard: Ctrl-C at the first question and Ctrl-Break on
// the colour screen (the interview answered from the script) cancel it;
// CONFIG.TR stays byte for byte as it was.
TEST_F(FreeDos, CtrlCAndCtrlBreakTypedInCfgtr) {
    const std::string old = "/FOLD.TXT\r\n/CC:\\OLD.EXE\r\n";
    const char* empty[] = {"", "", "N", "", "", "", "", "", "", "N", "", "N", "N"};
    struct Case {
        const char* key;
        const char* waitFor;  // the screen that takes the key
        bool answerInterview;
    } cases[] = {{"ctrl-c", "Enter the full path/file specification", false},
                 {"ctrl-pause", "Press ESC when you are done.", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Session s;
        s.writeFile("CONFIG.TR", old);
        if (c.answerInterview)
            for (const char* a : empty) s.line(a);
        s.waitFor(c.waitFor);
        s.sendKey(c.key);
        Outcome r = s.run("CFGTR.EXE", "");
        EXPECT_FALSE(r.timedOut);
        EXPECT_EQ(r.exitCode, 130);
        EXPECT_EQ(s.readFile("CONFIG.TR"), old);
        EXPECT_FALSE(s.exists("CONFIG.$$$"));
        EXPECT_EQ(r.finalScreen.row(16).substr(0, 47), "Cancelled: the old CONFIG.TR is left as it was.")
            << r.finalScreen.dump();
        EXPECT_EQ(r.diskCheck, "");
    }
}

namespace {
// The host's screens of a menu of A.TXT whose command is CHILD.EXE: the
// menu (drawn whole: its last row shows), the menu after one run from it (the look for a waiting key after
// the run passed by), and the end by Escape.
testing_machine::RunResult hostMenuRunAndEnd(const std::string& line) {
    testing_machine::Machine host;
    std::string c = host.mount('C');
    host.setCurrent('C');
    // A child that starts and ends, writing nothing, as DOS's CHILD.EXE.
    host.writeFile('C', "CHILD.EXE", "#!/bin/sh\n");
    chmod((c + "/CHILD.EXE").c_str(), 0755);
    host.writeFile('C', "A.TXT", "x");
    host.script.snapshot().key(13).wait(20).snapshot().key(27);
    return host.runTrx(line);
}

// TRX ended by its own Escape (4Dh gives 0000h), on the host's screens: the
// monitor's copies of the menu before and after the run, and the end; no
// swap file on C:, and C: consistent.
void expectEndedInOrder(const Outcome& r, const Session& s, const testing_machine::RunResult& host) {
    ASSERT_TRUE(host.ok()) << host.failure;
    ASSERT_EQ(host.snapshots.size(), 2u);
    EXPECT_FALSE(r.timedOut) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.endType, 0);
    ASSERT_EQ(r.monitorScreens.size(), 2u) << r.failure;
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "the menu after the run" : "the menu");
        dos_scenario::expectHostsScreen(r.monitorScreens[i], host.snapshots[i], 0);
    }
    {
        SCOPED_TRACE("the end");
        dos_scenario::expectHostsScreen(r.finalScreen, host.finalScreen, 0);
    }
    EXPECT_FALSE(s.exists("SWAP.$$$"));
    EXPECT_EQ(r.diskCheck, "");
}

// A writable floppy as B: beside the session's directory, holding the host
// files; the path of its image.
std::string writableFloppyB(Session& s, const std::vector<std::string>& hostFiles) {
    std::string floppy = s.dir() + "/../" + s.dir().substr(s.dir().rfind('/') + 1) + ".b.img";
    std::string why = freedos::makeFloppy(floppy, hostFiles);
    EXPECT_EQ(why, "");
    s.floppyB = floppy;
    s.floppyBWritable = true;
    return floppy;
}

// The menu is up: its copy; keys; half a second of the machine's time, by
// which the run has cleared the screen or is over, and the menu back; its
// copy again.
void aroundOneRun(Session& s, const std::vector<std::string>& keys) {
    s.waitFor("[PGDN]");
    s.monitorSnapshot();
    s.typeInOneGo(keys);
    s.waitGuestTicks(9);
    s.waitFor("[PGDN]");
    s.monitorSnapshot();
}
}  // namespace

// With BREAK ON, Ctrl-C or Ctrl-Break typed at once after Enter (with it, and
// 10 to 120 emulated ms later: during the swap-out, EXEC, the child, the
// swap-back): DOS never ends TRX, whose own time takes no break; the child
// may take it. The menu comes back as the host's, Escape ends it in order.
TEST_F(FreeDos, ABreakJustAfterEnterNeverEndsTrx) {
    const std::string line = "/FA.TXT /CCHILD.EXE";
    testing_machine::RunResult host = hostMenuRunAndEnd(line);
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        for (int ms : {0, 10, 25, 50, 80}) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(ms) + " ms after Enter");
            Session s;
            s.cycles = "fixed 3000";
            s.mouse = Session::Mouse::none;
            s.before = {"BREAK ON"};
            s.writeFile("A.TXT", "x");
            if (ms == 0)
                aroundOneRun(s, {std::string("ret-") + key});
            else
                aroundOneRun(s, {"ret " + std::to_string(ms), key});
            s.sendKey("esc");
            Outcome r = s.run("TRX.EXE", line);
            expectEndedInOrder(r, s, host);
            EXPECT_LE(childLines(s).size(), 1u) << s.readFile("CHILD.LOG");
            for (const dosbox::Screen& m : r.monitorScreens) EXPECT_EQ(m.dump().find("^C"), std::string::npos);
        }
    }
}

// A Ctrl-C or Ctrl-Break typed during the swap-out (with Enter, and 10 ms
// after it) at BREAK ON is TRX's: DOS does not find it at EXEC's entry, so
// the screen cleared for the child shows no "^C" before the child's own
// first line at the top (CHILD.EXE /MARK writes it through the BIOS and
// waits for Space), the child is not broken off (its line is written), and
// the run ends in order.
TEST_F(FreeDos, ABreakInTheSwapOutNeverShowsOnTheChildsScreen) {
    for (const char* key : {"ctrl-c", "ctrl-pause"}) {
        for (int ms : {0, 10}) {
            SCOPED_TRACE(std::string(key) + " " + std::to_string(ms) + " ms after Enter");
            Session s;
            s.ems = false;  // the swap file: a swap-out that lasts past 10 ms
            s.cycles = "fixed 3000";
            s.mouse = Session::Mouse::none;
            s.before = {"BREAK ON"};
            s.writeFile("A.TXT", "x");
            s.waitFor("[PGDN]");
            if (ms == 0)
                s.typeInOneGo({std::string("ret-") + key});
            else
                s.typeInOneGo({"ret " + std::to_string(ms), key});
            s.waitFor("CHILD STARTED");
            s.monitorSnapshot();
            s.sendKey("spc");
            s.waitFor("[PGDN]");
            s.sendKey("esc");
            Outcome r = s.run("TRX.EXE", "/FA.TXT /CCHILD.EXE /1/MARK");
            EXPECT_FALSE(r.timedOut) << r.failure;
            EXPECT_EQ(r.exitCode, 0);
            EXPECT_EQ(r.endType, 0);
            ASSERT_EQ(r.monitorScreens.size(), 1u) << r.failure;
            const dosbox::Screen& child = r.monitorScreens[0];
            EXPECT_EQ(child.row(1), "CHILD STARTED" + std::string(80 - 13, ' ')) << child.dump();
            EXPECT_EQ(child.dump().find("^C"), std::string::npos) << child.dump();
            EXPECT_EQ(childLines(s).size(), 1u) << s.readFile("CHILD.LOG");
            EXPECT_FALSE(s.exists("SWAP.$$$"));
            EXPECT_EQ(r.diskCheck, "");
        }
    }
}

// Three quick Ctrl-C in the menu, typed while it is busy (the script's
// feeder holds keys back for a second meanwhile): the first ends it as
// Escape does; DOS takes none of the others while TRX ends, nor shows "^C"
// on its last screen.
TEST_F(FreeDos, ThreeQuickCtrlCInTheMenuEndItInOrder) {
    const std::string line = "/FA.TXT /CCHILD.EXE";
    testing_machine::RunResult host = hostMenuRunAndEnd(line);
    ASSERT_TRUE(host.ok()) << host.failure;
    Session s;
    s.cycles = "fixed 3000";
    s.mouse = Session::Mouse::none;
    s.before = {"BREAK ON"};
    s.writeFile("A.TXT", "x");
    s.waitTicks(18);
    s.waitFor("[PGDN]");
    s.typeInOneGo({"ctrl-c 10", "ctrl-c 10", "ctrl-c"});
    Outcome r = s.run("TRX.EXE", line);
    EXPECT_FALSE(r.timedOut) << r.failure;
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.endType, 0);
    dos_scenario::expectHostsScreen(r.finalScreen, host.finalScreen, 0);
    EXPECT_FALSE(s.exists("SWAP.$$$"));
    EXPECT_EQ(r.diskCheck, "");
}

// A critical error in TRX's own I/O is answered Fail by TRX: with the swap
// file on a floppy taken out while the menu is up, the run is skipped; with
// the command on one, EXEC fails. No "Abort, Retry" prompt: the line that
// says the command did not start, and after its key the menu as it was;
// Escape (the floppy back in) ends in order with no swap file left on
// either drive, both consistent.
TEST_F(FreeDos, ACriticalErrorInTrxsOwnIoFailsThatStep) {
    const std::string line = "/FA.TXT /CCHILD.EXE";
    testing_machine::RunResult host = hostMenuRunAndEnd(line);
    ASSERT_TRUE(host.ok()) << host.failure;
    struct Case {
        const char* what;
        bool swapFileOnB;
        const char* notStarted;
    } cases[] = {
        {"the swap file is written", true, "Cannot run CHILD.EXE: TRX could not swap itself out [Press any key to continue]"},
        {"the command is read", false, "Cannot run B:\\CHILD.EXE: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("while ") + c.what);
        Session s;
        s.ems = false;  // the swap file
        s.mouse = Session::Mouse::none;
        s.writeFile("A.TXT", "x");
        const std::string floppy = writableFloppyB(s, {s.dir() + "/A.TXT", std::string(DOS_BIN_DIR) + "/CHILD.EXE"});
        if (c.swapFileOnB) {
            s.before = {"B:"};
            s.after = {"C:"};
        }
        s.waitFor("[PGDN]");
        s.monitorSnapshot();
        s.ejectB();
        s.sendKey("ret");
        s.waitFor("[Press any key to continue]");
        s.monitorSnapshot();
        s.sendKey("spc");
        s.waitFor("[PGDN]");
        s.monitorSnapshot();
        s.insertB();
        s.sendKey("esc");
        Outcome r = s.run(c.swapFileOnB ? "C:\\TRX.EXE" : "TRX.EXE", c.swapFileOnB ? line : "/FA.TXT /CB:\\CHILD.EXE");
        EXPECT_FALSE(r.timedOut) << r.failure;
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.endType, 0);
        ASSERT_EQ(r.monitorScreens.size(), 3u) << r.failure;
        const dosbox::Screen& said = r.monitorScreens[1];
        EXPECT_EQ(said.row(1).substr(0, std::string(c.notStarted).size()), c.notStarted) << said.dump();
        for (int row = 2; row <= 25; ++row) EXPECT_EQ(said.row(row), std::string(80, ' ')) << said.dump();
        EXPECT_EQ(r.monitorScreens[2].cells, r.monitorScreens[0].cells) << r.monitorScreens[2].dump();
        if (c.swapFileOnB) {
            SCOPED_TRACE("the host's menu");
            dos_scenario::expectHostsScreen(r.monitorScreens[0], host.snapshots[0], 0);
        }
        dos_scenario::expectHostsScreen(r.finalScreen, host.finalScreen, 0);
        EXPECT_FALSE(s.exists("SWAP.$$$"));
        EXPECT_EQ(r.diskCheck, "");
        EXPECT_EQ(childLines(s).size(), 0u) << s.readFile("CHILD.LOG");
        std::string names = freedos::floppyNames(floppy);
        EXPECT_EQ(names.find("SWAP"), std::string::npos) << names;
        EXPECT_EQ(freedos::checkFloppy(floppy), "");
        unlink(floppy.c_str());
    }
}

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
        s.key(dosbox::keyEscape);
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
        const std::string floppy = writableFloppyB(s, {s.dir() + "/CONFIG.TR"});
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

// DOS's Ctrl-C checking comes back as the user left it: as at TRX's start,
// or as a shell run from the menu set it (BREAK there).
TEST_F(FreeDos, BreakIsGivenBackAsTheUserLeftIt) {
    struct Case {
        const char* atStart;
        const char* inTheChild;  // "" no run
        const char* atEnd;
    } cases[] = {{"BREAK ON", "", "break is on"},
                 {"BREAK OFF", "", "break is off"},
                 {"BREAK OFF", "@BREAK ON\r\n", "break is on"},
                 {"BREAK ON", "@BREAK OFF\r\n", "break is off"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.atStart) + ", then " + (*c.inTheChild ? c.inTheChild : "no run"));
        Session s;
        s.mouse = Session::Mouse::none;
        s.before = {c.atStart};
        s.after = {"BREAK"};
        s.writeFile("A.TXT", "x");
        s.writeFile("SETB.BAT", c.inTheChild);
        if (*c.inTheChild) {
            s.key(dosbox::keyEnter);
            s.key(dosbox::pauseMark);
        }
        s.key(dosbox::keyEscape);
        Outcome r = s.run("TRX.EXE", "/FA.TXT /C" + dosbox::shellPath() + " /1/C /1SETB.BAT");
        EXPECT_EQ(r.exitCode, 0) << r.failure;
        std::string screen = r.finalScreen.dump();
        for (char& ch : screen) ch = char(std::tolower(uint8_t(ch)));
        EXPECT_NE(screen.find(c.atEnd), std::string::npos) << r.finalScreen.dump();
    }
}

// The swap file on a floppy taken out while the child runs: the swap-back
// cannot read it, TRX's own handler fails the read (no prompt) and TRX ends
// with 254 and its line, as when the file is short.
TEST_F(FreeDos, ASwapBackThatCannotBeReadEndsWith254AndNoPrompt) {
    Session s;
    s.ems = false;  // the swap file, on B:
    s.mouse = Session::Mouse::none;
    s.writeFile("A.TXT", "x");
    const std::string floppy = writableFloppyB(s, {s.dir() + "/A.TXT"});
    s.before = {"B:"};
    s.after = {"C:"};
    s.waitFor("[PGDN]");
    s.sendKey("ret");
    s.sendKey("q");
    s.waitFor("q");  // the child's line input has it
    s.ejectB();
    s.sendKey("ctrl-c");
    Outcome r = s.run("C:\\TRX.EXE", "/FA.TXT /CC:\\CHILD.EXE /1/KEYS");
    EXPECT_FALSE(r.timedOut) << r.failure;
    EXPECT_EQ(r.exitCode, 254);
    EXPECT_EQ(r.endType, 0);
    std::string screen = r.finalScreen.dump();
    EXPECT_NE(screen.find("TRX: memory could not be restored from the swap file (254)"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Abort"), std::string::npos) << screen;
    EXPECT_EQ(freedos::checkFloppy(floppy), "");
    EXPECT_EQ(r.diskCheck, "");
    unlink(floppy.c_str());
}
