// The DOS release: TARVELLO.ZIP and the floppy image TARVELLO.IMG hold the
// DOS package tree; unpacked onto a DOSBox drive, BIN\TRX.EXE and
// BIN\CFGTR.EXE run from there; the guide is a DOS text file a DOS screen
// shows whole.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/dos/engine.h"
#include "tests/machine/test_machine.h"
#include "tests/support/temp_dir.h"
#include "tests/support/screens.h"

using dos_engine::Outcome;
using dos_engine::Session;

namespace {

const std::vector<std::string> packageFiles = {"BIN/TRX.EXE",
                                               "BIN/CFGTR.EXE",
                                               "BIN/TRXSHOW.EXE",
                                               "DOC/TARVELLO/TARVELLO.TXT",
                                               "DOC/TARVELLO/CONFIG.TR",
                                               "DOC/TARVELLO/LICENSE.TXT",
                                               "APPINFO/TARVELLO.LSM",
                                               "SOURCE/TARVELLO/SOURCES.ZIP"};

using test_support::readWhole;

std::string output(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// A member of the archive, as unzip gives it.
std::string member(const std::string& name) {
    return output(std::string(UNZIP_TOOL) + " -p '" PACKAGE_ZIP "' '" + name + "'");
}

void unzipInto(const std::string& dir) {
    ASSERT_EQ(std::system((std::string(UNZIP_TOOL) + " -q -o '" PACKAGE_ZIP "' -d '" + dir + "'").c_str()), 0);
}

void copyImageInto(const std::string& dir) {
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 " + std::string(MCOPY_TOOL) +
                           " -s -n -i '" PACKAGE_IMG "' ::/BIN ::/DOC ::/APPINFO ::/SOURCE '" + dir + "/'")
                              .c_str()),
              0);
}

bool isShortName(const std::string& part) {
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot), ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos) return false;
    for (char c : base + ext)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '$' || c == '~'))
            return false;
    return true;
}

using testing_machine::padded;

}  // namespace

TEST(DosPackage, ArchiveHoldsTheDosTreeIn83Names) {
    std::set<std::string> files, dirs;
    for (const std::string& name : lines(output(std::string(UNZIP_TOOL) + " -Z1 '" PACKAGE_ZIP "'"))) {
        if (!name.empty() && name.back() == '/')
            dirs.insert(name);
        else
            files.insert(name);
        SCOPED_TRACE(name);
        std::string rest = name;
        while (!rest.empty()) {
            size_t slash = rest.find('/');
            EXPECT_TRUE(isShortName(rest.substr(0, slash)));
            rest = slash == std::string::npos ? "" : rest.substr(slash + 1);
        }
    }
    EXPECT_EQ(files, std::set<std::string>(packageFiles.begin(), packageFiles.end()));
    EXPECT_EQ(dirs,
              (std::set<std::string>{"BIN/", "DOC/", "DOC/TARVELLO/", "APPINFO/", "SOURCE/", "SOURCE/TARVELLO/"}));
    EXPECT_EQ(member("BIN/TRX.EXE"), readWhole(DOS_BIN_DIR "/TRX.EXE"));
    EXPECT_EQ(member("BIN/CFGTR.EXE"), readWhole(DOS_BIN_DIR "/CFGTR.EXE")) << "as sealed";
    EXPECT_EQ(member("BIN/TRXSHOW.EXE"), readWhole(DOS_BIN_DIR "/SHOW.EXE"));
    // Made with zip -k: every entry carries DOS attributes ("fat").
    for (const std::string& l : lines(output(std::string(UNZIP_TOOL) + " -Z -s '" PACKAGE_ZIP "'")))
        if (!l.empty() && (l[0] == '-' || l[0] == 'd')) EXPECT_NE(l.find(" fat "), std::string::npos) << l;
}

// The licence: the MIT text of the source tree's LICENSE as a DOS text file,
// named by the package description.
TEST(DosPackage, LicenceIsTheMitTextOfTheSourceTree) {
    std::string dos = member("DOC/TARVELLO/LICENSE.TXT");
    std::string lf = readWhole(SOURCE_DIR "/LICENSE");
    ASSERT_NE(lf.find("MIT License"), std::string::npos);
    ASSERT_NE(lf.find("Copyright (c) 2026 The Tarvello developers"), std::string::npos);
    std::string crlf;
    for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(dos, crlf);
    EXPECT_NE(member("APPINFO/TARVELLO.LSM").find("Copying-policy: MIT\r\n"), std::string::npos);
}

// SOURCE\TARVELLO\SOURCES.ZIP: the source tree with its own names, each file
// as the tree holds it; no build output.
TEST(DosPackage, SourceArchiveHoldsTheSourceTree) {
    test_support::TempDir tmp((std::string(::testing::TempDir()) + "/trx-source-XXXXXX").c_str());
    std::string inner = tmp.path + "/SOURCES.ZIP";
    {
        std::ofstream out(inner, std::ios::binary);
        out << member("SOURCE/TARVELLO/SOURCES.ZIP");
    }
    std::set<std::string> names;
    for (const std::string& n : lines(output(std::string(UNZIP_TOOL) + " -Z1 '" + inner + "'"))) names.insert(n);
    for (const char* f : {"LICENSE", "README.md", "CMakeLists.txt", "run-tests", "menu/loop.cpp", "platform/dos/crt0.S",
                          "dist/dos/TARVELLO.TXT", "tests/dos/dosbox_test.cpp"}) {
        SCOPED_TRACE(f);
        ASSERT_EQ(names.count(f), 1u);
        EXPECT_EQ(output(std::string(UNZIP_TOOL) + " -p '" + inner + "' '" + f + "'"),
                  readWhole(std::string(SOURCE_DIR "/") + f));
    }
    for (const std::string& n : names) EXPECT_NE(n.rfind("build", 0), 0u) << n;
}

// CR LF after every line and nowhere else, at most 78 columns, and only
// printable characters that code page 437 shows as ASCII does.
TEST(DosPackage, TextsAreDosTextFiles) {
    for (const char* name :
         {"DOC/TARVELLO/TARVELLO.TXT", "DOC/TARVELLO/CONFIG.TR", "DOC/TARVELLO/LICENSE.TXT", "APPINFO/TARVELLO.LSM"}) {
        SCOPED_TRACE(name);
        std::string text = member(name);
        ASSERT_GT(text.size(), 100u);
        ASSERT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line ends too";
        int line = 1, column = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = uint8_t(text[i]);
            if (c == '\r') {
                EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "a CR without LF on line " << line;
            } else if (c == '\n') {
                EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "an LF without CR on line " << line;
                ++line;
                column = 0;
            } else {
                EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << "byte " << int(c) << " on line " << line;
                ++column;
                EXPECT_LE(column, 78) << "line " << line;
            }
        }
    }
}

TEST(DosPackage, DescriptionNamesWhatADosDistributionAsksFor) {
    std::string lsm = member("APPINFO/TARVELLO.LSM");
    std::vector<std::string> l = lines(lsm);
    ASSERT_FALSE(l.empty());
    EXPECT_EQ(l.front(), "Begin3\r");
    EXPECT_EQ(l.back(), "End\r");
    for (const char* field : {"Title:", "Version:", "Entered-date:", "Description:", "Keywords:", "Author:",
                              "Primary-site:", "Platforms:", "Copying-policy:"}) {
        SCOPED_TRACE(field);
        bool found = false;
        for (const std::string& s : l)
            if (s.rfind(field, 0) == 0 && s.find_first_not_of(' ', std::string(field).size()) < s.size() - 1)
                found = true;
        EXPECT_TRUE(found);
    }
    EXPECT_NE(lsm.find("Title:          Tarvello\r\n"), std::string::npos);
    EXPECT_NE(lsm.find("Version:        1.40\r\n"), std::string::npos);
    EXPECT_NE(lsm.find("Platforms:      DOS"), std::string::npos);
}

// A 1.44 MB FAT12 floppy with the same files.
TEST(DosPackage, FloppyImageHoldsTheSameTree) {
    std::string img = readWhole(PACKAGE_IMG);
    ASSERT_EQ(img.size(), 1474560u);
    EXPECT_EQ(img.substr(54, 8), "FAT12   ");
    EXPECT_EQ(uint8_t(img[510]), 0x55);
    EXPECT_EQ(uint8_t(img[511]), 0xAA);
    EXPECT_EQ(uint8_t(img[11]) | uint8_t(img[12]) << 8, 512) << "bytes a sector";
    EXPECT_EQ(uint8_t(img[19]) | uint8_t(img[20]) << 8, 2880) << "sectors";
    Session s;
    copyImageInto(s.dir());
    for (const std::string& f : packageFiles) {
        SCOPED_TRACE(f);
        EXPECT_EQ(readWhole(s.dir() + "/" + f), member(f));
    }
}

class DosPackageInDosbox : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = dos_engine::unavailable();
        if (!why.empty()) GTEST_SKIP() << why;
    }
};

TEST_F(DosPackageInDosbox, ProgramsRunFromBin) {
    struct Case {
        const char* from;
        void (*unpack)(const std::string&);
    };
    const Case cases[] = {{"TARVELLO.ZIP", unzipInto}, {"TARVELLO.IMG", copyImageInto}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        {
            Session s;
            c.unpack(s.dir());
            Outcome r = s.run("BIN\\TRX.EXE", "/ver");
            ASSERT_EQ(r.failure, "");
            EXPECT_EQ(r.exitCode, 0);
            const std::vector<std::string> trx = screens::lines("trx-version");
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(r.finalScreen.row(i + 1), padded(trx[size_t(i)])) << r.finalScreen.dump();
        }
        {
            // CFGTR checks its own file, C:\BIN\CFGTR.EXE, before it answers.
            Session s;
            c.unpack(s.dir());
            Outcome r = s.run("BIN\\CFGTR.EXE", "/ver");
            ASSERT_EQ(r.failure, "");
            EXPECT_EQ(r.exitCode, 0);
            const std::vector<std::string> cfgtr = screens::lines("cfgtr-version");
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(r.finalScreen.row(i + 1), padded(cfgtr[size_t(i)])) << r.finalScreen.dump();
            EXPECT_EQ(r.finalScreen.row(5), std::string(80, ' '));
        }
    }
}

// The sample configuration file of the package, as the guide has it run:
// TRX started in DOC\TARVELLO lists the guide and the licence under its
// title, and Enter runs the package's own TRXSHOW.EXE on the file under
// the bar; after the pause the menu is back.
TEST_F(DosPackageInDosbox, SampleConfigurationGivesItsMenuAndRunsItsCommand) {
    Session s;
    unzipInto(s.dir());
    s.before = {"CD \\DOC\\TARVELLO"};
    // FEED writes its screen copies into the current directory.
    s.after = {"COPY SCR*.BIN C:\\ >NUL", "CD \\"};
    s.key('a');  // sorted: LICENSE.TXT, then TARVELLO.TXT
    s.snapshot();
    s.key(dos_engine::keyEnter);
    s.snapshot();
    s.key('x');
    s.key(dos_engine::pauseMark);
    s.snapshot();
    s.key(dos_engine::keyEscape);
    Outcome r = s.run("C:\\BIN\\TRX.EXE", "");
    ASSERT_EQ(r.failure, "");
    EXPECT_EQ(r.exitCode, 0);
    ASSERT_EQ(r.snapshots.size(), 3u);
    const dos_engine::Screen& menu = r.snapshots[0];
    EXPECT_NE(menu.row(1).find("Text files: Space marks, Enter shows, Esc ends"), std::string::npos) << menu.dump();
    EXPECT_EQ(menu.row(2).substr(0, 13), "LICENSE.TXT  ") << menu.dump();
    EXPECT_EQ(menu.row(3).substr(0, 13), "TARVELLO.TXT ") << menu.dump();
    EXPECT_EQ(menu.attr(1, 2), 0x70) << "the bar, black on light grey";
    const dos_engine::Screen& shown = r.snapshots[1];
    std::string size = std::to_string(readWhole(s.dir() + "/DOC/TARVELLO/LICENSE.TXT").size());
    EXPECT_EQ(shown.row(1), padded("C:\\DOC\\TARVELLO\\LICENSE.TXT, " + size + " bytes")) << shown.dump();
    EXPECT_NE(shown.dump().find("(Press a key to go back to the menu.)"), std::string::npos) << shown.dump();
    EXPECT_EQ(r.snapshots[2].cells, menu.cells) << r.snapshots[2].dump();
}
