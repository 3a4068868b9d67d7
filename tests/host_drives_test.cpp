// The simulated DOS machine's drives and directory search: what a DOS program
// sees of host directories through 19h, 47h, 4Eh and 4Fh, and where the DOS
// paths it names land on the host.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host/machine.h"
#include "tests/machine/test_machine.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_machine;

namespace {

std::string zname(const SearchRecord& r) { return std::string(r.name.ch, r.name.len); }

// Names the search reports for path, in its order; error receives the code
// that ended the search (18 after a search that found something).
std::vector<std::string> search(const std::string& path, uint8_t mask = attrAny, int* error = nullptr) {
    std::vector<std::string> v;
    SearchRecord r;
    int e = dosFindFirst(path.c_str(), mask, r);
    if (error) *error = e;
    while (e == 0) {
        v.push_back(zname(r));
        e = dosFindNext(r);
    }
    return v;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class HostDrives : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(c_);
        fs::create_directories(d_);
    }
    void machine(const std::string& cDir = "\\") { directMachine({{'C', c_}, {'D', d_}}, 'C', {{'C', cDir}}); }
    static void touch(const std::string& p, const std::string& content = "x") {
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << content;
    }

    test_support::TempDir tmp_;
    const std::string root_ = tmp_.path, c_ = root_ + "/c", d_ = root_ + "/d";
};

TEST_F(HostDrives, WildcardsFollowTheDosFieldRules) {
    for (const char* n :
         {"README", "README.TXT", "A.TXT", "AB.TXT", "ABC.DOC", "cat.gif", "VERYLONG.TXT", "NOEXT", "X.Y"})
        touch(c_ + "/" + n);
    machine();
    struct Case {
        const char* pattern;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"*.*", {"A.TXT", "AB.TXT", "ABC.DOC", "CAT.GIF", "NOEXT", "README", "README.TXT", "VERYLONG.TXT", "X.Y"}},
        // "*" alone leaves the extension blank: only names without one.
        {"*", {"NOEXT", "README"}},
        {"README.*", {"README", "README.TXT"}},
        {"README", {"README"}},
        {"*.TXT", {"A.TXT", "AB.TXT", "README.TXT", "VERYLONG.TXT"}},
        {"*.T*", {"A.TXT", "AB.TXT", "README.TXT", "VERYLONG.TXT"}},
        // "?" also matches the blanks after a shorter name.
        {"?.TXT", {"A.TXT"}},
        {"??.TXT", {"A.TXT", "AB.TXT"}},
        {"A*.*", {"A.TXT", "AB.TXT", "ABC.DOC"}},
        // A "*" fills the rest of its field; what follows it there is ignored.
        {"R*ME.*", {"README", "README.TXT"}},
        {"a*.txt", {"A.TXT", "AB.TXT"}},
        {"Cat.Gif", {"CAT.GIF"}},
        // The name is cut to 8 characters and the extension to 3.
        {"VERYLONGNAME.TXTX", {"VERYLONG.TXT"}},
        {"*.TX", {}},
        {"X.?", {"X.Y"}},
        {"????????.???",
         {"A.TXT", "AB.TXT", "ABC.DOC", "CAT.GIF", "NOEXT", "README", "README.TXT", "VERYLONG.TXT", "X.Y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(sorted(search(std::string("C:\\") + c.pattern)), c.names);
    }
}

TEST_F(HostDrives, LongHostNamesGetShortAliases) {
    const char* hostNames[] = {"longfilename.txt",         "longfilexyz.txt", "archive.tar.gz", ".bashrc", "lower.txt",
                               "My Document.doc",          "a+b.txt",         "data.json",      "readme",  "README",
                               "r\xc3\xa9sum\xc3\xa9.txt", "Makefile",        "trailing.",      "x.abcd"};
    for (const char* n : hostNames) touch(c_ + "/" + n, n);
    machine();
    struct Case {
        const char* alias;
        const char* hostName;
    };
    const Case cases[] = {
        {"LONGFI~1.TXT", "longfilename.txt"},
        {"LONGFI~2.TXT", "longfilexyz.txt"},
        // Several dots: the extension follows the last one.
        {"ARCHIV~1.GZ", "archive.tar.gz"},
        // A leading dot is dropped.
        {"BASHRC~1", ".bashrc"},
        // Lower-case names that fit 8.3 are shown in upper case.
        {"LOWER.TXT", "lower.txt"},
        {"MAKEFILE", "Makefile"},
        {"MYDOCU~1.DOC", "My Document.doc"},
        {"A_B~1.TXT", "a+b.txt"},
        {"DATA~1.JSO", "data.json"},
        // Two names that differ only in case: the upper-case one keeps the name.
        {"README", "README"},
        {"README~1", "readme"},
        {"R_SUM_~1.TXT", "r\xc3\xa9sum\xc3\xa9.txt"},
        {"TRAILI~1", "trailing."},
        {"X~1.ABC", "x.abcd"},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) expected.push_back(c.alias);
    EXPECT_EQ(sorted(search("C:\\*.*")), sorted(expected));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alias);
        // The alias leads back to the host file, in any case.
        EXPECT_EQ(host::hostPath(std::string("C:\\") + c.alias), c_ + "/" + c.hostName);
        std::string lower = c.alias;
        for (auto& ch : lower) ch = char(tolower(ch));
        EXPECT_EQ(host::hostPath("c:\\" + lower), c_ + "/" + c.hostName);
    }
}

TEST_F(HostDrives, AliasesAreStableUniqueAndLeaveRealNamesAlone) {
    // Two directories with the same names, made in opposite orders.
    std::vector<std::string> names;
    for (int i = 1; i <= 120; ++i) names.push_back("long name number " + std::to_string(i) + ".text");
    for (const auto& n : names) touch(c_ + "/ONE/" + n);
    for (auto it = names.rbegin(); it != names.rend(); ++it) touch(c_ + "/TWO/" + *it);
    // One holding a real 8.3 name of the alias form.
    touch(c_ + "/THREE/longname.text");
    touch(c_ + "/THREE/longname2.text");
    touch(c_ + "/THREE/LONGNA~1.TEX", "real");
    machine();

    auto one = search("C:\\ONE\\*.*", 0);
    EXPECT_EQ(one.size(), 120u);
    EXPECT_EQ(std::set<std::string>(one.begin(), one.end()).size(), 120u) << "aliases are unique";
    EXPECT_EQ(search("C:\\ONE\\*.*", 0), one) << "the same every time";
    EXPECT_EQ(search("C:\\TWO\\*.*", 0), one) << "whatever order the files were made in";
    for (const std::string& a :
         {"LONGNA~1.TEX", "LONGNA~9.TEX", "LONGN~10.TEX", "LONGN~99.TEX", "LONG~100.TEX", "LONG~120.TEX"})
        EXPECT_NE(std::find(one.begin(), one.end(), a), one.end()) << a;
    for (const auto& a : one) {
        SCOPED_TRACE(a);
        std::string inOne = host::hostPath("C:\\ONE\\" + a), inTwo = host::hostPath("C:\\TWO\\" + a);
        EXPECT_EQ(fs::path(inOne).filename(), fs::path(inTwo).filename());
        EXPECT_TRUE(fs::exists(inOne));
    }

    EXPECT_EQ(search("C:\\THREE\\*.*", 0), (std::vector<std::string>{"LONGNA~1.TEX", "LONGNA~2.TEX", "LONGNA~3.TEX"}));
    EXPECT_EQ(host::hostPath("C:\\THREE\\LONGNA~1.TEX"), c_ + "/THREE/LONGNA~1.TEX");
    EXPECT_EQ(host::hostPath("C:\\THREE\\LONGNA~2.TEX"), c_ + "/THREE/longname.text");
    EXPECT_EQ(host::hostPath("C:\\THREE\\LONGNA~3.TEX"), c_ + "/THREE/longname2.text");
}

TEST_F(HostDrives, TheAttributeMaskAdmitsHiddenSystemAndDirectoriesOnlyByTheirBits) {
    touch(c_ + "/PLAIN.TXT");
    touch(c_ + "/LOCKED.TXT");
    fs::permissions(c_ + "/LOCKED.TXT", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::create_directories(c_ + "/SUBDIR");
    machine();
    struct Case {
        uint8_t mask;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0x00, {"LOCKED.TXT", "PLAIN.TXT"}},
        {attrReadOnly | attrArchive, {"LOCKED.TXT", "PLAIN.TXT"}},
        {attrHidden | attrSystem, {"LOCKED.TXT", "PLAIN.TXT"}},
        {attrDirectory, {"LOCKED.TXT", "PLAIN.TXT", "SUBDIR"}},
        {attrAny, {"LOCKED.TXT", "PLAIN.TXT", "SUBDIR"}},
        // The volume label alone: there is none.
        {attrVolume, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mask));
        EXPECT_EQ(sorted(search("C:\\*.*", c.mask)), c.names);
    }
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\SUBDIR", attrDirectory, r), 0);
    EXPECT_EQ(r.attr, attrDirectory);
    EXPECT_EQ(r.size, 0);
    ASSERT_EQ(dosFindFirst("C:\\LOCKED.TXT", 0, r), 0);
    EXPECT_EQ(r.attr & (attrReadOnly | attrDirectory), attrReadOnly);
    ASSERT_EQ(dosFindFirst("C:\\PLAIN.TXT", 0, r), 0);
    EXPECT_EQ(r.attr & (attrReadOnly | attrDirectory), 0);
}

TEST_F(HostDrives, DotAndDotDotStandFirstBelowTheRootOnly) {
    touch(c_ + "/TOP.TXT");
    touch(c_ + "/WORK/IN.TXT");
    fs::create_directories(c_ + "/WORK/DEEP");
    machine();
    EXPECT_EQ(search("C:\\*.*"), (std::vector<std::string>{"TOP.TXT", "WORK"}));
    EXPECT_EQ(search("C:\\WORK\\*.*"), (std::vector<std::string>{".", "..", "DEEP", "IN.TXT"}));
    EXPECT_EQ(search("C:\\WORK\\*.*", 0), (std::vector<std::string>{"IN.TXT"}));
    EXPECT_EQ(search("C:\\WORK\\DEEP\\*.*"), (std::vector<std::string>{".", ".."}));
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\WORK\\..", attrDirectory, r), 0);
    EXPECT_EQ(zname(r), "..");
    EXPECT_EQ(r.attr, attrDirectory);
    // The parent listed through "..".
    EXPECT_EQ(search("C:\\WORK\\..\\*.*"), (std::vector<std::string>{"TOP.TXT", "WORK"}));
    EXPECT_EQ(search("C:\\WORK\\DEEP\\..\\*.*"), (std::vector<std::string>{".", "..", "DEEP", "IN.TXT"}));
}

TEST_F(HostDrives, FailedSearchesReportTheDosErrorNumber) {
    touch(c_ + "/FILE.TXT");
    fs::create_directories(c_ + "/SUB");
    machine();
    struct Case {
        const char* path;
        uint8_t mask;
        int error;
    };
    const Case cases[] = {
        {"Q:*.*", attrAny, 15},           {"1:*.*", attrAny, 15},
        {"C:\\NOWHERE\\*.*", attrAny, 3}, {"C:\\FILE.TXT\\*.*", attrAny, 3},
        {"C:\\*\\*.*", attrAny, 3},       {"C:\\..\\*.*", attrAny, 3},
        {"C:\\SUB\\", attrDirectory, 3},  {"C:", attrDirectory, 3},
        {"C:\\*.XYZ", attrAny, 18},       {"C:\\SUB", 0, 18},  // a directory, not admitted by the mask
        {"C:\\SUB\\*.*", 0, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int error = -1;
        EXPECT_TRUE(search(c.path, c.mask, &error).empty());
        EXPECT_EQ(error, c.error);
    }
    // 4Fh past the end, and on a record no search filled.
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\FILE.TXT", attrAny, r), 0);
    EXPECT_EQ(dosFindNext(r), 18);
    EXPECT_EQ(dosFindNext(r), 18);
    std::memset(&r, 0, sizeof r);
    EXPECT_EQ(dosFindNext(r), 18);
}

TEST_F(HostDrives, ACopiedRecordContinuesItsOwnSearch) {
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT"}) touch(c_ + "/" + n);
    machine();
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\*.TXT", 0, r), 0);
    SearchRecord copy = r;
    // A search in between, as the menu's existence tests do.
    SearchRecord other;
    ASSERT_EQ(dosFindFirst("C:\\B.TXT", 0, other), 0);
    ASSERT_EQ(dosFindNext(r), 0);
    EXPECT_EQ(zname(r), "B.TXT");
    ASSERT_EQ(dosFindNext(copy), 0);
    EXPECT_EQ(zname(copy), "B.TXT");
    ASSERT_EQ(dosFindNext(r), 0);
    EXPECT_EQ(zname(r), "C.TXT");
    EXPECT_EQ(dosFindNext(r), 18);
}

TEST_F(HostDrives, TheRecordCarriesSizeAndPackedTime) {
    touch(c_ + "/SIZED.DAT", std::string(1234, 'x'));
    touch(c_ + "/OLD.DAT");
    machine();
    auto setTime = [](const std::string& p, int y, int mo, int d, int h, int mi, int s) {
        tm v{};
        v.tm_year = y - 1900;
        v.tm_mon = mo - 1;
        v.tm_mday = d;
        v.tm_hour = h;
        v.tm_min = mi;
        v.tm_sec = s;
        v.tm_isdst = -1;
        timespec ts[2];
        ts[0].tv_sec = ts[1].tv_sec = mktime(&v);
        ts[0].tv_nsec = ts[1].tv_nsec = 0;
        utimensat(AT_FDCWD, p.c_str(), ts, 0);
    };
    setTime(c_ + "/SIZED.DAT", 2024, 3, 15, 13, 45, 31);
    setTime(c_ + "/OLD.DAT", 1975, 6, 1, 8, 0, 0);
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\SIZED.DAT", 0, r), 0);
    EXPECT_EQ(r.size, 1234);
    EXPECT_EQ(r.time & 0xFFFF, uint32_t(13 << 11 | 45 << 5 | 15));  // seconds in 2s steps
    EXPECT_EQ(r.time >> 16, uint32_t((2024 - 1980) << 9 | 3 << 5 | 15));
    // Before 1980 DOS cannot date a file: the earliest date it knows.
    ASSERT_EQ(dosFindFirst("C:\\OLD.DAT", 0, r), 0);
    EXPECT_EQ(r.time, uint32_t(0 << 9 | 1 << 5 | 1) << 16);
}

TEST_F(HostDrives, DosPathsResolveToHostPaths) {
    touch(c_ + "/work/readme");
    touch(c_ + "/work/Sub Dir Long/a.txt");
    touch(d_ + "/NOTE.TXT");
    machine("\\WORK");
    struct Case {
        const char* dos;
        std::string host;
    };
    const Case cases[] = {
        {"C:\\WORK\\README", c_ + "/work/readme"},
        {"README", c_ + "/work/readme"},
        {"c:readme", c_ + "/work/readme"},
        {"C:\\work\\.\\Readme", c_ + "/work/readme"},
        {"C:\\WORK\\..\\WORK\\README", c_ + "/work/readme"},
        {"C:/WORK/README", c_ + "/work/readme"},
        {"SUBDIR~1\\A.TXT", c_ + "/work/Sub Dir Long/a.txt"},
        {"C:\\WORK\\SUBDIR~1", c_ + "/work/Sub Dir Long"},
        {"C:\\", c_},
        {"D:NOTE.TXT", d_ + "/NOTE.TXT"},
        {"D:", d_},
        // Names still to be created are stored the DOS way: upper case, 8.3.
        {"new.txt", c_ + "/work/NEW.TXT"},
        {"C:\\WORK\\verylongname.text", c_ + "/work/VERYLONG.TEX"},
        {"C:\\NOWHERE\\X.TXT", c_ + "/NOWHERE/X.TXT"},
        // Nothing above a drive's root, nothing on an unmounted drive.
        {"C:\\..", ""},
        {"C:\\..\\c\\WORK", ""},
        {"Q:\\X.TXT", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(host::hostPath(c.dos), c.host);
    }
}

TEST_F(HostDrives, CurrentDriveAndDirectories) {
    fs::create_directories(c_ + "/work/pics");
    directMachine({{'C', c_}, {'D', d_}}, 'D', {{'C', "\\work\\pics"}});
    EXPECT_EQ(dosCurrentDrive(), 3);
    char dir[64];
    struct Case {
        uint8_t drive;
        int error;
        const char* dir;
    };
    const Case cases[] = {
        {0, 0, ""},  // the current drive, D:, at its root
        {3, 0, "WORK\\PICS"}, {4, 0, ""}, {1, 15, nullptr}, {17, 15, nullptr}, {27, 15, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.drive));
        ASSERT_EQ(dosCurrentDir(c.drive, dir), c.error);
        if (c.dir) EXPECT_STREQ(dir, c.dir);
    }
    touch(c_ + "/work/pics/CAT.GIF");
    EXPECT_EQ(search("C:*.GIF"), (std::vector<std::string>{"CAT.GIF"}));
    // The current directory taken away on the host: paths through it no
    // longer lead anywhere; put back under another name that has the same
    // DOS name, they lead there.
    fs::rename(c_ + "/work", c_ + "/moved");
    int error = 0;
    EXPECT_TRUE(search("C:*.GIF", attrAny, &error).empty());
    EXPECT_EQ(error, 3);
    fs::create_directories(c_ + "/Work/pics");
    touch(c_ + "/Work/pics/DOG.GIF");
    EXPECT_EQ(search("C:*.GIF"), (std::vector<std::string>{"DOG.GIF"}));
    EXPECT_EQ(host::hostPath("C:DOG.GIF"), c_ + "/Work/pics/DOG.GIF");
}

// Runs f with the process in dir, back in the old working directory afterwards.
template <typename F>
void inDirectory(const std::string& dir, F f) {
    char old[PATH_MAX];
    ASSERT_TRUE(getcwd(old, sizeof old));
    ASSERT_EQ(chdir(dir.c_str()), 0);
    f();
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(HostDrives, ByDefaultDriveCIsTheHostRootAtTheWorkingDirectory) {
    std::string work = root_ + "/Long Directory Name/sub";
    fs::create_directories(work);
    touch(work + "/HERE.TXT");
    inDirectory(work, [&] {
        host::reset();
        EXPECT_EQ(dosCurrentDrive(), 2);
        char dir[64];
        ASSERT_EQ(dosCurrentDir(0, dir), 0);
        std::string d = dir;
        const std::string tail = "\\LONGDI~1\\SUB";
        ASSERT_GE(d.size(), tail.size());
        EXPECT_EQ(d.substr(d.size() - tail.size()), tail);
        for (char ch : d) EXPECT_FALSE(ch >= 'a' && ch <= 'z') << d;
        EXPECT_EQ(fs::canonical(host::hostPath("C:\\" + d)), fs::canonical(work));
        EXPECT_EQ(search("*.*", 0), (std::vector<std::string>{"HERE.TXT"}));
    });
}

TEST_F(HostDrives, AWorkingDirectoryTooDeepForDosBecomesTheRootOfC) {
    std::string work = root_;
    for (int i = 0; i < 8; ++i) work += "/level" + std::to_string(i);
    fs::create_directories(work);
    touch(work + "/HERE.TXT");
    inDirectory(work, [&] {
        host::reset();
        char dir[64];
        ASSERT_EQ(dosCurrentDir(3, dir), 0);
        EXPECT_STREQ(dir, "");
        EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"HERE.TXT"}));
    });
}

TEST_F(HostDrives, ASearchSeesChangesMadeSinceTheLastOne) {
    touch(c_ + "/DIR/FIRST.TXT");
    machine();
    EXPECT_EQ(search("C:\\DIR\\*.*", 0), (std::vector<std::string>{"FIRST.TXT"}));
    touch(c_ + "/DIR/second file.txt");
    EXPECT_EQ(search("C:\\DIR\\*.*", 0), (std::vector<std::string>{"FIRST.TXT", "SECOND~1.TXT"}));
    EXPECT_EQ(host::hostPath("C:\\DIR\\SECOND~1.TXT"), c_ + "/DIR/second file.txt");
    fs::rename(c_ + "/DIR/FIRST.TXT", c_ + "/DIR/THIRD.TXT");
    EXPECT_EQ(search("C:\\DIR\\*.*", 0), (std::vector<std::string>{"SECOND~1.TXT", "THIRD.TXT"}));
}

TEST_F(HostDrives, AKeptListingGivesWayToChanges) {
    touch(c_ + "/DIR/FIRST.TXT");
    machine();
    // A directory left alone for a moment has its listing kept.
    usleep(250 * 1000);
    EXPECT_EQ(search("C:\\DIR\\*.*", 0), (std::vector<std::string>{"FIRST.TXT"}));
    struct stat before;
    ASSERT_EQ(stat((c_ + "/DIR").c_str(), &before), 0);
    touch(c_ + "/DIR/LATER.TXT");
    // Even with the directory's modification time put back, the change shows.
    timespec ts[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, (c_ + "/DIR").c_str(), ts, 0), 0);
    EXPECT_EQ(search("C:\\DIR\\*.*", 0), (std::vector<std::string>{"FIRST.TXT", "LATER.TXT"}));
    EXPECT_EQ(host::hostPath("C:\\DIR\\LATER.TXT"), c_ + "/DIR/LATER.TXT");
}

}  // namespace

namespace {

// Regression: aliases were numbered afresh from each listing, so a long name
// made beside another one moved that one's alias, and a name the menu had
// already shown then led to a different file.
TEST(HostDrivesAliases, AnAliasStaysWithItsFileWhenTheDirectoryChanges) {
    test_support::TempDir tmp;
    const std::string& dir = tmp.path;
    std::ofstream(dir + "/report for march.txt") << "m";
    testing_machine::directMachine({{'C', dir}}, 'C', {});
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\*.TXT", attrAny, r), 0);
    EXPECT_TRUE(r.name.equals("REPORT~1.TXT"));
    // A name that sorts first, made after the listing was taken.
    std::ofstream(dir + "/report for april.txt") << "a";
    EXPECT_EQ(host::hostPath("C:\\REPORT~1.TXT"), dir + "/report for march.txt");
    EXPECT_EQ(host::hostPath("C:\\REPORT~2.TXT"), dir + "/report for april.txt");
}

}  // namespace

namespace {

class HostDrivesListing : public ::testing::Test {
protected:
    test_support::TempDir tmp_;
    const std::string dir_ = tmp_.path;
};

// The program's own create and delete change the directory it has a kept
// listing of: the next search shows the change, aliases stay where they
// were, and a change by another program afterwards shows too.
TEST_F(HostDrivesListing, TheProgramsOwnCreateAndDeleteShowInTheNextSearch) {
    std::ofstream(dir_ + "/OLD.TXT") << "o";
    std::ofstream(dir_ + "/quarterly report.txt") << "q";
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    usleep(250 * 1000);  // settled: the listing is kept
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"OLD.TXT", "QUARTE~1.TXT"}));
    uint16_t h;
    ASSERT_EQ(dosCreate("C:\\NEW.TXT", 0, h), 0);
    ASSERT_EQ(dosClose(h), 0);
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"NEW.TXT", "OLD.TXT", "QUARTE~1.TXT"}));
    EXPECT_EQ(search("C:\\NEW.TXT", 0), (std::vector<std::string>{"NEW.TXT"}));
    ASSERT_EQ(dosDelete("C:\\OLD.TXT"), 0);
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"NEW.TXT", "QUARTE~1.TXT"}));
    EXPECT_TRUE(search("C:\\OLD.TXT", 0).empty());
    EXPECT_EQ(host::hostPath("C:\\QUARTE~1.TXT"), dir_ + "/quarterly report.txt");
    usleep(20 * 1000);  // past the file system's clock tick
    std::ofstream(dir_ + "/LATER.TXT") << "l";
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"LATER.TXT", "NEW.TXT", "QUARTE~1.TXT"}));
    ASSERT_EQ(dosDelete("C:\\NEW.TXT"), 0);
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"LATER.TXT", "QUARTE~1.TXT"}));
}

// A directory that was changed just before the program started (a download
// under way, the swap file of the TRX before) is listed once for the whole
// start: every search and every absent name of the start is answered from
// that listing. From the program's first wait for input on, such a
// directory is listed anew by each search until its times have settled.
TEST_F(HostDrivesListing, ADirectoryChangedJustBeforeTheStartIsListedOnceForIt) {
    for (const char* n : {"A.TXT", "B.TXT", "long name.txt"}) std::ofstream(dir_ + "/" + n) << "x";
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    host::programStarts();
    unsigned long before = host::directoryListings();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "LONGNA~1.TXT"}));
        EXPECT_TRUE(search("C:\\NONE.TXT", 0).empty());
        EXPECT_EQ(host::hostPath("C:\\LONGNA~1.TXT"), dir_ + "/long name.txt");
    }
    EXPECT_EQ(host::directoryListings() - before, 1u);
    // A change during the start shows in the directory's times: listed anew.
    std::ofstream(dir_ + "/C.TXT") << "x";
    EXPECT_EQ(search("C:\\*.TXT", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "LONGNA~1.TXT"}));
    EXPECT_EQ(host::directoryListings() - before, 2u);
    EXPECT_FALSE(keyPressed());  // the first wait for input ends the start
    before = host::directoryListings();
    search("C:\\*.*", 0);
    search("C:\\*.*", 0);
    EXPECT_EQ(host::directoryListings() - before, 2u);
}

// The program's own create while a search of the directory is under way:
// the search goes on over the listing it started with (each entry once, the
// new file not among them), and the next search shows the new file.
TEST_F(HostDrivesListing, ASearchUnderWayIsNotMovedByTheProgramsOwnCreate) {
    for (const char* n : {"A.TXT", "B.TXT", "C.TXT", "long name.txt"}) std::ofstream(dir_ + "/" + n) << "x";
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    usleep(250 * 1000);  // settled: the listing is kept
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\*.*", 0, r), 0);
    std::vector<std::string> seen{zname(r)};
    uint16_t h;
    ASSERT_EQ(dosCreate("C:\\AA.TXT", 0, h), 0);
    ASSERT_EQ(dosClose(h), 0);
    while (dosFindNext(r) == 0) seen.push_back(zname(r));
    EXPECT_EQ(seen, (std::vector<std::string>{"A.TXT", "B.TXT", "C.TXT", "LONGNA~1.TXT"}));
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"A.TXT", "AA.TXT", "B.TXT", "C.TXT", "LONGNA~1.TXT"}));
    EXPECT_EQ(host::hostPath("C:\\LONGNA~1.TXT"), dir_ + "/long name.txt");
}

// Putting a file in the place of another is the program's own change too:
// the next search shows the new name and not the old one.
TEST_F(HostDrivesListing, AReplacedFileShowsInTheNextSearch) {
    std::ofstream(dir_ + "/OLD.TXT") << "o";
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    usleep(250 * 1000);  // settled: the listing is kept
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"OLD.TXT"}));
    uint16_t h;
    uint16_t done;
    ASSERT_EQ(dosCreate("C:\\NEW.$$$", 0, h), 0);
    ASSERT_EQ(dosWrite(h, "new", 3, done), 0);
    ASSERT_EQ(dosClose(h), 0);
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"NEW.$$$", "OLD.TXT"}));
    ASSERT_EQ(dosReplaceFile("C:\\NEW.$$$", "C:\\NEW.TXT"), 0);
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
    ASSERT_EQ(dosCreate("C:\\OLD.$$$", 0, h), 0);
    ASSERT_EQ(dosClose(h), 0);
    ASSERT_EQ(dosReplaceFile("C:\\OLD.$$$", "C:\\OLD.TXT"), 0);
    EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"NEW.TXT", "OLD.TXT"}));
    EXPECT_TRUE(search("C:\\*.$$$", 0).empty());
    std::ifstream in(dir_ + "/NEW.TXT");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "new");
    EXPECT_EQ(fs::file_size(dir_ + "/OLD.TXT"), 0u);
    // What DOS refuses: a read-only file in the way, a name that is not there.
    std::ofstream(dir_ + "/RO.TXT") << "r";
    fs::permissions(dir_ + "/RO.TXT", fs::perms::owner_read);
    ASSERT_EQ(dosCreate("C:\\RO.$$$", 0, h), 0);
    ASSERT_EQ(dosClose(h), 0);
    EXPECT_EQ(dosReplaceFile("C:\\RO.$$$", "C:\\RO.TXT"), 5);
    EXPECT_EQ(dosReplaceFile("C:\\NONE.$$$", "C:\\X.TXT"), 2);
    EXPECT_EQ(dosReplaceFile("C:\\RO.$$$", "C:\\NOWHERE\\X.TXT"), 3);
}

// Regression: every alias ever seen was kept for the life of the machine, so
// in a directory where programs make and remove temporary files the numbers
// kept climbing (and the memory with them).
TEST_F(HostDrivesListing, TheAliasOfAGoneNameIsFreeAgain) {
    std::ofstream(dir_ + "/temporary keep.txt") << "k";
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        std::string name = dir_ + "/temporary file " + std::to_string(i) + ".txt";
        std::ofstream(name) << "t";
        // The first time both are new ("file" sorts before "keep"); from
        // then on the kept one holds its alias and each new one gets ~1.
        EXPECT_EQ(search("C:\\*.*", 0), (std::vector<std::string>{"TEMPOR~1.TXT", "TEMPOR~2.TXT"}));
        EXPECT_EQ(host::hostPath("C:\\TEMPOR~1.TXT"), name);
        EXPECT_EQ(host::hostPath("C:\\TEMPOR~2.TXT"), dir_ + "/temporary keep.txt");
        fs::remove(name);
    }
}

}  // namespace

namespace {

// A search over a directory large enough that the stats of its entries are
// taken ahead reports the same records as one over a small directory would:
// each entry's size and attributes, a mask and a pattern applied, a dangling
// link passed over.
TEST_F(HostDrivesListing, ASearchOfThousandsOfEntriesReportsEveryRecordAsASmallOneDoes) {
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/N%05d.TXT", i);
        std::ofstream(dir_ + name) << std::string(size_t(i % 7), 'x');
    }
    std::ofstream(dir_ + "/OTHER.DAT") << "d";
    fs::create_directories(dir_ + "/SUB.TXT");
    fs::permissions(dir_ + "/N00005.TXT", fs::perms::owner_read);
    ASSERT_EQ(symlink("nowhere", (dir_ + "/LINK.TXT").c_str()), 0);
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    ASSERT_EQ(dosSetAttributes("C:\\N00007.TXT", attrHidden), 0);
    struct Case {
        uint8_t mask;
        int files;
        bool subdir;
        bool hidden;
    };
    const Case cases[] = {
        {0, count - 1, false, false},
        {attrHidden, count, false, true},
        {attrAny, count, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mask));
        int files = 0;
        bool subdir = false, hidden = false;
        SearchRecord r;
        for (int e = dosFindFirst("C:\\*.TXT", c.mask, r); e == 0; e = dosFindNext(r)) {
            std::string n = zname(r);
            if (n == "SUB.TXT") {
                subdir = true;
                EXPECT_EQ(r.attr, attrDirectory);
                continue;
            }
            ASSERT_EQ(n.size(), 10u) << n;
            int i = std::atoi(n.substr(1, 5).c_str());
            ++files;
            EXPECT_EQ(r.size, i % 7) << n;
            EXPECT_EQ((r.attr & attrReadOnly) != 0, i == 5) << n;
            if (i == 7) hidden = (r.attr & attrHidden) != 0;
        }
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(subdir, c.subdir);
        EXPECT_EQ(hidden, c.hidden);
    }
    // Two searches at once, one left half-way while the other runs to its
    // end, and a third started over the first's helpers: each gets every
    // entry once, in the listing's order.
    auto names = [](SearchRecord& r, int upTo, std::vector<std::string>& out) {
        int e = 0;
        for (int k = 0; (upTo < 0 || k < upTo) && e == 0; ++k) {
            out.push_back(zname(r));
            e = dosFindNext(r);
        }
        return e;
    };
    SearchRecord a, b, c;
    std::vector<std::string> inA, inB, inC;
    ASSERT_EQ(dosFindFirst("C:\\*.*", 0, a), 0);
    EXPECT_EQ(names(a, 10, inA), 0);
    ASSERT_EQ(dosFindFirst("C:\\*.*", 0, b), 0);
    names(b, -1, inB);
    EXPECT_EQ(names(a, -1, inA), 18);
    ASSERT_EQ(dosFindFirst("C:\\N*.TXT", 0, c), 0);
    EXPECT_EQ(names(c, 5, inC), 0);
    EXPECT_EQ(inA, inB);
    EXPECT_EQ(inA.size(), size_t(count - 1 + 1));  // N00007.TXT hidden, OTHER.DAT
    EXPECT_TRUE(std::is_sorted(inA.begin(), inA.end())) << inA.front();
    fs::permissions(dir_ + "/N00005.TXT", fs::perms::owner_all);
}

}  // namespace

namespace {

// A search for one 8.3 name that a host file has exactly, as the program's
// look for its configuration file: answered without reading the directory,
// with the record a listing gives; a case variant, an alias or a directory
// the mask leaves out are still answered from the listing.
TEST_F(HostDrivesListing, ASearchForAnExactEightThreeNameReadsNoListing) {
    std::ofstream(dir_ + "/CONFIG.TR") << "/F*.*";
    std::ofstream(dir_ + "/Other.Txt") << "other";
    std::ofstream(dir_ + "/a long name.txt") << "long";
    fs::create_directories(dir_ + "/SUB");
    struct Case {
        const char* pattern;
        uint8_t mask;
        int result;
        const char* name;
        int32_t size;
        unsigned long listings;
    };
    const Case cases[] = {
        {"C:\\CONFIG.TR", attrAny, 0, "CONFIG.TR", 5, 0},
        {"C:\\config.tr", 0, 0, "CONFIG.TR", 5, 0},
        {"C:\\OTHER.TXT", 0, 0, "OTHER.TXT", 5, 1},
        {"C:\\ALONGN~1.TXT", 0, 0, "ALONGN~1.TXT", 4, 1},
        {"C:\\SUB", 0, 18, "", 0, 1},
        {"C:\\SUB", attrDirectory, 0, "SUB", 0, 0},
        {"C:\\MISSING.TXT", 0, 18, "", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        testing_machine::directMachine({{'C', dir_}}, 'C', {});  // no listing kept
        unsigned long before = host::directoryListings();
        SearchRecord r;
        ASSERT_EQ(dosFindFirst(c.pattern, c.mask, r), c.result);
        EXPECT_EQ(host::directoryListings() - before, c.listings);
        if (c.result != 0) continue;
        EXPECT_EQ(zname(r), c.name);
        EXPECT_EQ(r.size, c.size);
        EXPECT_EQ(dosFindNext(r), 18);
    }
}

// A directory of thousands of long names, whose stats are taken while it is
// read (on helpers) or, on one processor, as the search goes: the same
// aliases in the same order either way, each record with the size of the
// host file its alias stands for, a pattern applied to the aliases.
TEST_F(HostDrivesListing, ALargeDirectoryOfLongNamesListsTheSameOnOneProcessorAsOnAll) {
    const int count = 3000;
    for (int i = 0; i < count; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "/Report %04d of the year.txt", (i * 1237) % count);
        std::ofstream(dir_ + name) << std::string(size_t(i % 5), 'x');
    }
    for (int i = 0; i < 20; ++i) std::ofstream(dir_ + "/N" + std::to_string(i) + ".DAT") << "dd";
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    struct Listed {
        std::vector<std::string> all, reports;
    };
    auto list = [this](const cpu_set_t& cpus) {
        EXPECT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0);
        testing_machine::directMachine({{'C', dir_}}, 'C', {});
        Listed l;
        SearchRecord r;
        for (int e = dosFindFirst("C:\\*.*", 0, r); e == 0; e = dosFindNext(r)) {
            std::string n = zname(r);
            l.all.push_back(n);
            EXPECT_EQ(r.size, int32_t(fs::file_size(host::hostPath("C:\\" + n)))) << n;
        }
        for (int e = dosFindFirst("C:\\REP*.TXT", 0, r); e == 0; e = dosFindNext(r)) l.reports.push_back(zname(r));
        return l;
    };
    Listed onAll = list(all), onOne = list(one);
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(onAll.all, onOne.all);
    EXPECT_EQ(onAll.reports, onOne.reports);
    EXPECT_EQ(onAll.all.size(), size_t(count + 20));
    EXPECT_EQ(onAll.reports.size(), size_t(count));
    EXPECT_TRUE(std::is_sorted(onAll.all.begin(), onAll.all.end()));
    // In byte order of the host names: the first nine get one digit, the
    // next ninety two, and so on.
    EXPECT_EQ(host::hostPath("C:\\REPORT~1.TXT"), dir_ + "/Report 0000 of the year.txt");
    EXPECT_EQ(host::hostPath("C:\\REPOR~10.TXT"), dir_ + "/Report 0009 of the year.txt");
    EXPECT_EQ(host::hostPath("C:\\REP~3000.TXT"), dir_ + "/Report 2999 of the year.txt");
}

}  // namespace

namespace {

// Counts the front end's calls between the steps of long work.
struct WorkCounter : host::Frontend {
    void idle() override {}
    uint32_t nowMs() override { return 0; }
    void delay(uint16_t) override {}
    void working() override { ++calls; }
    [[noreturn]] void programEnd(int) override { throw 0; }
    long calls = 0;
};

// A directory of long names is sorted three times over while it is listed:
// those sorts, too, look for a request to end the program as they go, not
// only the reading and the naming, once per entry each (a million names
// sort for longer than half a second).
TEST_F(HostDrivesListing, TheSortsOfALongListingLookForAnEndAsTheyGo) {
    const long count = 20000;
    for (long i = 0; i < count; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "/a long host name %06ld.text", (i * 7919) % count);
        int fd = ::open((dir_ + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    testing_machine::directMachine({{'C', dir_}}, 'C', {});
    WorkCounter counter;
    host::Frontend* before = host::frontend();
    host::setFrontend(&counter);
    SearchRecord r;
    int e = dosFindFirst("C:\\*.*", attrAny, r);
    host::setFrontend(before);
    ASSERT_EQ(e, 0);
    // Reading and naming: one call per entry each (and the search's first
    // step); the sorts' own calls come on top: each sort of 20,000 names
    // makes some 300,000 comparisons.
    EXPECT_GE(counter.calls - 2 * count, 3 * 40) << counter.calls;
}

}  // namespace
