// The file list on the simulated machine: resolving specifications into a
// drive-and-directory prefix and a name mask, and scanning them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "menu/file_scan.h"
#include "platform/host/machine.h"
#include "platform/runtime.h"
#include "settings/settings.h"
#include "tests/machine/test_machine.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_machine;

namespace {

class MenuFileScan : public ::testing::Test {
protected:
    void SetUp() override {
        cDir_ = root_.path + "/c";
        dDir_ = root_.path + "/d";
        fs::create_directories(cDir_ + "/WORK/SUB");
        fs::create_directories(cDir_ + "/GAMES");
        fs::create_directories(dDir_);
        touch(cDir_ + "/WORK/README");
        touch(cDir_ + "/WORK/cat.gif");
        touch(cDir_ + "/WORK/DOG.GIF");
        touch(cDir_ + "/WORK/SUB/A.TXT");
        touch(dDir_ + "/NOTE.TXT");
        directMachine({{'C', cDir_}, {'D', dDir_}}, 'C', {{'C', "\\WORK"}});
        heapStart_ = heapMark();
        reserveFileList();
    }
    static void touch(const std::string& p) { std::ofstream(p) << "x"; }

    // One specification scanned: its prefix and the names it found, sorted.
    std::pair<std::string, std::vector<std::string>> scanOne(const char* spec) {
        heapRelease(heapStart_);
        freshCoreState();
        reserveFileList();
        settings.fileSpecCount = 1;
        settings.fileSpecs[1].assign(spec);
        buildFileList();
        std::vector<std::string> v;
        for (int i = 1; i <= fileList.fileCount; ++i)
            v.push_back(std::string(entryRecord(i).name.ch, entryRecord(i).name.len));
        std::sort(v.begin(), v.end());
        return {std::string(settings.fileSpecs[1].ch, settings.fileSpecs[1].len), v};
    }

    test_support::TempDir root_;
    std::string cDir_, dDir_;
    HeapMark heapStart_;
};

TEST_F(MenuFileScan, ResolvesTheWorkedSpecifications) {
    struct Case {
        const char* spec;
        const char* prefix;
        const char* mask;
    };
    const Case cases[] = {
        {"*.gif", "C:\\WORK\\", "*.GIF"},
        {"D:*.TXT", "D:\\", "*.TXT"},
        {"SUB\\*.TXT", "C:SUB\\", "*.TXT"},
        {"C:\\GAMES", "C:\\GAMES\\", "*.*"},
        {"C:\\GAMES\\", "C:\\GAMES\\", "*.*"},
        {"..", "C:\\WORK\\..\\", "*.*"},
        {"README", "C:\\WORK\\", "README.*"},
        // Lower case becomes upper case; a long name part is cut to 8.
        {"c:\\games\\", "C:\\GAMES\\", "*.*"},
        {"verylongname.txt", "C:\\WORK\\", "VERYLONG.TXT"},
        {"D:", "D:\\", "*.*"},
        {"", "C:\\WORK\\", "*.*"},
        {"C:\\WORK\\..", "C:\\WORK\\..\\", "*.*"},
        // "/" separates as "\\" does.
        {"/games/*.txt", "C:\\GAMES\\", "*.TXT"},
        {"c:/games/", "C:\\GAMES\\", "*.*"},
        {"C:/GAMES", "C:\\GAMES\\", "*.*"},
        {"SUB/*.TXT", "C:SUB\\", "*.TXT"},
        {"D:/*.TXT", "D:\\", "*.TXT"},
        {"/WORK\\SUB/", "C:\\WORK\\SUB\\", "*.*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        Text255 spec, prefix, mask;
        spec.assign(c.spec);
        resolveFileSpec(spec, prefix, mask);
        EXPECT_EQ(std::string(prefix.ch, prefix.len), c.prefix);
        EXPECT_EQ(std::string(mask.ch, mask.len), c.mask);
    }
}

std::vector<std::string> names() {
    std::vector<std::string> v;
    for (int i = 1; i <= fileList.fileCount; ++i)
        v.push_back(std::string(entryRecord(i).name.ch, entryRecord(i).name.len) + "/" +
                    std::to_string(entryFlags(i).specIndex));
    return v;
}

TEST_F(MenuFileScan, AFileFoundByTwoSpecificationsIsListedTwice) {
    settings.fileSpecCount = 2;
    settings.fileSpecs[1].assign("*.GIF");
    settings.fileSpecs[2].assign("C:\\WORK\\CAT.*");
    buildFileList();
    auto v = names();
    std::sort(v.begin(), v.begin() + 2);
    EXPECT_EQ(v, (std::vector<std::string>{"CAT.GIF/1", "DOG.GIF/1", "CAT.GIF/2"}));
    EXPECT_TRUE(settings.fileSpecs[1].equals("C:\\WORK\\"));
    EXPECT_TRUE(settings.fileSpecs[2].equals("C:\\WORK\\"));
}

TEST_F(MenuFileScan, StarDotStarBelowTheRootListsDotAndDotDot) {
    buildFileList();  // no specification: "*.*" in the current directory
    auto v = names();
    ASSERT_GE(v.size(), 2u);
    EXPECT_EQ(v[0], "./1");
    EXPECT_EQ(v[1], "../1");
    EXPECT_EQ(settings.fileSpecCount, 1);
    EXPECT_EQ(v.size(), 6u);  // ., .., README, CAT.GIF, DOG.GIF, SUB
}

TEST_F(MenuFileScan, TenSpecificationsAreScannedInOrder) {
    settings.fileSpecCount = 10;
    for (int k = 1; k <= 10; ++k) settings.fileSpecs[k].assign(k % 2 ? "D:*.TXT" : "SUB\\*.TXT");
    buildFileList();
    ASSERT_EQ(fileList.fileCount, 10);
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(entryFlags(i).specIndex, i);
        EXPECT_TRUE(entryRecord(i).name.equals(i % 2 ? "NOTE.TXT" : "A.TXT"));
    }
}

TEST_F(MenuFileScan, MissingPathsAndDrivesAddNothing) {
    settings.fileSpecCount = 3;
    settings.fileSpecs[1].assign("C:\\NOWHERE\\*.*");
    settings.fileSpecs[2].assign("Q:*.*");
    settings.fileSpecs[3].assign("*.XYZ");
    buildFileList();
    EXPECT_EQ(fileList.fileCount, 0);
}

TEST_F(MenuFileScan, FiveHundredTenFilesStoreFiveHundredAndNothingPastTheArrays) {
    for (int i = 0; i < 510; ++i) touch(dDir_ + "/F" + std::to_string(i) + ".DAT");
    // The byte after the two arrays carries a sentinel.
    unsigned char* after = static_cast<unsigned char*>(heapReserve(1));
    *after = 0xC3;
    settings.fileSpecCount = 1;
    settings.fileSpecs[1].assign("D:*.DAT");
    buildFileList();
    EXPECT_EQ(fileList.fileCount, 500);
    EXPECT_EQ(*after, 0xC3);
    // Every stored entry is a different file of the scan.
    std::set<std::string> distinct;
    for (int i = 1; i <= fileList.fileCount; ++i) {
        std::string n(entryRecord(i).name.ch, entryRecord(i).name.len);
        EXPECT_EQ(n.substr(0, 1), "F");
        distinct.insert(n);
    }
    EXPECT_EQ(distinct.size(), 500u);
}

TEST_F(MenuFileScan, SpecificationsListWhatDosShows) {
    touch(cDir_ + "/WORK/Holiday Picture.gif");
    fs::create_directories(cDir_ + "/My Pictures");
    touch(cDir_ + "/My Pictures/Beach.png");
    fs::create_directories(dDir_ + "/PICS");
    touch(dDir_ + "/PICS/X.GIF");
    struct Case {
        const char* spec;
        const char* prefix;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        // Long host names appear under their short aliases.
        {"*.GIF", "C:\\WORK\\", {"CAT.GIF", "DOG.GIF", "HOLIDA~1.GIF"}},
        {"c:\\work\\*.gif", "C:\\WORK\\", {"CAT.GIF", "DOG.GIF", "HOLIDA~1.GIF"}},
        {"c:\\mypict~1", "C:\\MYPICT~1\\", {".", "..", "BEACH.PNG"}},
        {"sub\\*.txt", "C:SUB\\", {"A.TXT"}},
        {"readme", "C:\\WORK\\", {"README"}},
        {"..", "C:\\WORK\\..\\", {"GAMES", "MYPICT~1", "WORK"}},
        {"C:\\GAMES", "C:\\GAMES\\", {".", ".."}},
        // A drive alone: every entry of its current directory.
        {"D:", "D:\\", {"NOTE.TXT", "PICS"}},
        {"d:pics\\", "D:PICS\\", {".", "..", "X.GIF"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        auto r = scanOne(c.spec);
        EXPECT_EQ(r.first, c.prefix);
        EXPECT_EQ(r.second, c.names);
    }
    host::setCurrentDir('D', "\\PICS");
    auto r = scanOne("D:");
    EXPECT_EQ(r.first, "D:\\PICS\\");
    EXPECT_EQ(r.second, (std::vector<std::string>{".", "..", "X.GIF"}));
}

// A wildcard that also matches a directory took that directory for the one
// named: "S*" became the prefix C:\WORK\S*\ with the mask *.*, which lists
// nothing. With "*" or "?" in it, a specification names files.
TEST_F(MenuFileScan, AWildcardNameNeverCountsAsADirectory) {
    touch(cDir_ + "/WORK/SEA.TXT");
    struct Case {
        const char* spec;
        const char* prefix;
        const char* mask;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"S*", "C:\\WORK\\", "S*.*", {"SEA.TXT", "SUB"}},
        {"?UB", "C:\\WORK\\", "?UB.*", {"SUB"}},
        {"S*.*", "C:\\WORK\\", "S*.*", {"SEA.TXT", "SUB"}},
        {"C:\\WORK\\SU?", "C:\\WORK\\", "SU?.*", {"SUB"}},
        {"SUB.*", "C:\\WORK\\", "SUB.*", {"SUB"}},
        // Without a wildcard the directory is still what is listed.
        {"SUB", "C:\\WORK\\SUB\\", "*.*", {".", "..", "A.TXT"}},
        {"SUB\\", "C:SUB\\", "*.*", {".", "..", "A.TXT"}},
        {"c:\\work\\sub", "C:\\WORK\\SUB\\", "*.*", {".", "..", "A.TXT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        Text255 spec, prefix, mask;
        spec.assign(c.spec);
        resolveFileSpec(spec, prefix, mask);
        EXPECT_EQ(std::string(prefix.ch, prefix.len), c.prefix);
        EXPECT_EQ(std::string(mask.ch, mask.len), c.mask);
        auto r = scanOne(c.spec);
        EXPECT_EQ(r.first, c.prefix);
        EXPECT_EQ(r.second, c.names);
    }
}

}  // namespace
