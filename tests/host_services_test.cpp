// The simulated machine's services behind launching, as DOS programs see
// them: file creation and attributes with DOS's rules (also for a root host
// process), handles, free disk space, the EMS device, and memory blocks.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "launch/swap.h"
#include "platform/dos.h"
#include "platform/dos_layout.h"
#include "platform/host/include/platform_swap.h"
#include "platform/ems.h"
#include "platform/xms.h"
#include "platform/memory.h"
#include "tests/machine/test_machine.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace testing_machine;

namespace {

class HostServices : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = root_.path + "/c";
        fs::create_directories(dir_ + "/SUB");
        directMachine({{'C', dir_}}, 'C', {{'C', "\\"}});
    }
    void TearDown() override { host::reset(); }
    void write(const std::string& rel, const std::string& content) { std::ofstream(dir_ + "/" + rel) << content; }
    std::string read(const std::string& rel) {
        std::ifstream in(dir_ + "/" + rel);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    mode_t mode(const std::string& rel) {
        struct stat st;
        return stat((dir_ + "/" + rel).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    }

    test_support::TempDir root_;
    std::string dir_;
};

TEST_F(HostServices, CreateFollowsDosRules) {
    write("RO.TXT", "keep");
    chmod((dir_ + "/RO.TXT").c_str(), 0444);
    write("OLD.TXT", "old content");
    write("TARGET", "target");
    symlink((dir_ + "/TARGET").c_str(), (dir_ + "/LINK.TXT").c_str());
    struct Case {
        const char* name;
        uint8_t attr;
        int error;
    };
    const Case cases[] = {
        {"C:\\RO.TXT", 0, 5},                                                    // read-only, whoever the host user is
        {"C:\\LINK.TXT", 0, 5},                                                  // never through a link
        {"C:\\SUB", 0, 5},                                                       // a directory
        {"C:\\NODIR\\A.TXT", 0, 3}, {"Q:\\A.TXT", 0, 3}, {"C:\\OLD.TXT", 0, 0},  // truncated
        {"C:\\NEW.TXT", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t h = 0;
        EXPECT_EQ(dosCreate(c.name, c.attr, h), c.error);
        if (c.error == 0) EXPECT_EQ(dosClose(h), 0);
    }
    EXPECT_EQ(read("RO.TXT"), "keep");
    EXPECT_EQ(read("TARGET"), "target");
    EXPECT_EQ(read("OLD.TXT"), "");
    EXPECT_TRUE(fs::exists(dir_ + "/NEW.TXT"));
}

TEST_F(HostServices, CreateNewNeverTakesAnExistingName) {
    write("OLD.TXT", "old content");
    write("TARGET", "target");
    symlink((dir_ + "/TARGET").c_str(), (dir_ + "/LINK.TXT").c_str());
    symlink((dir_ + "/NOWHERE").c_str(), (dir_ + "/DANGLING.TXT").c_str());
    link((dir_ + "/TARGET").c_str(), (dir_ + "/HARD.TXT").c_str());
    struct Case {
        const char* name;
        uint8_t attr;
        int error;
    };
    const Case cases[] = {
        {"C:\\OLD.TXT", 0, 80},
        {"C:\\LINK.TXT", 0, 80},
        {"C:\\DANGLING.TXT", 0, 80},  // not even through a link that leads nowhere
        {"C:\\HARD.TXT", 0, 80},
        {"C:\\SUB", 0, 80},
        {"C:\\NODIR\\A.TXT", 0, 3},
        {"C:\\NEW.TXT", 0, 0},
        {"C:\\PRIVATE.$$$", attrHidden | attrSystem, 0},
    };
    mode_t mask = umask(0277);  // a private file is 0600 whatever the umask
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint16_t h = 0;
        EXPECT_EQ(dosCreateNew(c.name, c.attr, h), c.error);
        if (c.error == 0) EXPECT_EQ(dosClose(h), 0);
    }
    umask(mask);
    EXPECT_EQ(read("OLD.TXT"), "old content");
    EXPECT_EQ(read("TARGET"), "target");
    EXPECT_FALSE(fs::exists(dir_ + "/NOWHERE"));
    EXPECT_EQ(mode("PRIVATE.$$$"), 0600u);
    SearchRecord r;
    ASSERT_EQ(dosFindFirst("C:\\PRIVATE.$$$", attrHidden | attrSystem, r), 0);
    EXPECT_EQ(r.attr & 0x07, attrHidden | attrSystem);
}

TEST_F(HostServices, ChangeDirAndDriveFollowDosRules) {
    fs::create_directories(dir_ + "/SUB/DEEP");
    std::string e = root_.path + "/e";
    fs::create_directories(e + "/X");
    host::mount('E', e);
    struct Case {
        const char* path;
        int error;
        const char* now;  // the current directory of C: afterwards
    };
    const Case cases[] = {
        {"C:\\SUB", 0, "SUB"},          {"DEEP", 0, "SUB\\DEEP"}, {"..", 0, "SUB"},
        {"C:\\NODIR", 3, "SUB"},        {"C:\\..", 3, "SUB"},     {"\\", 0, ""},
        {"SUB\\.\\DEEP\\..", 0, "SUB"}, {"Q:\\", 3, "SUB"},       {"C:\\A.TXT", 3, "SUB"},
    };
    write("A.TXT", "a");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dosChangeDir(c.path), c.error);
        char dir[64];
        ASSERT_EQ(dosCurrentDir(3, dir), 0);
        EXPECT_EQ(std::string(dir), c.now);
    }
    // Another drive's directory changes without making it current.
    EXPECT_EQ(dosChangeDir("E:\\X"), 0);
    EXPECT_EQ(dosCurrentDrive(), 2);
    dosSetCurrentDrive(4);
    EXPECT_EQ(dosCurrentDrive(), 4);
    char dir[64];
    ASSERT_EQ(dosCurrentDir(0, dir), 0);
    EXPECT_EQ(std::string(dir), "X");
    dosSetCurrentDrive(16);  // Q: is not there
    EXPECT_EQ(dosCurrentDrive(), 4);
}

TEST_F(HostServices, HiddenSystemFilesArePrivateAndShowTheirAttributes) {
    write("SWAP.$$$", std::string(500, 'x'));
    chmod((dir_ + "/SWAP.$$$").c_str(), 0644);
    uint16_t h;
    ASSERT_EQ(dosCreate("C:\\SWAP.$$$", attrHidden | attrSystem, h), 0);
    EXPECT_EQ(mode("SWAP.$$$"), 0600u);
    EXPECT_EQ(read("SWAP.$$$"), "");
    SearchRecord r;
    EXPECT_EQ(dosFindFirst("C:\\SWAP.$$$", 0, r), 18);
    ASSERT_EQ(dosFindFirst("C:\\SWAP.$$$", attrHidden | attrSystem, r), 0);
    EXPECT_EQ(r.attr & 0x07, attrHidden | attrSystem);
    // 43h with 0 makes it a normal file again; then it can be deleted.
    EXPECT_EQ(dosClose(h), 0);
    EXPECT_EQ(dosSetAttributes("C:\\SWAP.$$$", 0), 0);
    ASSERT_EQ(dosFindFirst("C:\\SWAP.$$$", 0, r), 0);
    EXPECT_EQ(dosDelete("C:\\SWAP.$$$"), 0);
    EXPECT_FALSE(fs::exists(dir_ + "/SWAP.$$$"));
}

TEST_F(HostServices, ReadOnlyAttributeGuardsTheFile) {
    write("A.TXT", "a");
    EXPECT_EQ(dosSetAttributes("C:\\A.TXT", attrReadOnly), 0);
    uint16_t h;
    EXPECT_EQ(dosOpen("C:\\A.TXT", openReadWrite, h), 5);
    EXPECT_EQ(dosDelete("C:\\A.TXT"), 5);
    EXPECT_EQ(dosOpen("C:\\A.TXT", openRead, h), 0);
    EXPECT_EQ(dosClose(h), 0);
    EXPECT_EQ(dosSetAttributes("C:\\A.TXT", 0), 0);
    EXPECT_EQ(dosDelete("C:\\A.TXT"), 0);
    EXPECT_EQ(dosDelete("C:\\A.TXT"), 2);
    EXPECT_EQ(dosDelete("C:\\NODIR\\A.TXT"), 3);
    EXPECT_EQ(dosSetAttributes("C:\\A.TXT", 0), 2);
}

TEST_F(HostServices, HandlesReadWriteSeekDuplicateAndRunOut) {
    uint16_t h, d;
    ASSERT_EQ(dosCreate("C:\\F.BIN", 0, h), 0);
    uint16_t done;
    EXPECT_EQ(dosWrite(h, "0123456789", 10, done), 0);
    EXPECT_EQ(done, 10);
    uint32_t pos;
    EXPECT_EQ(dosSeek(h, 4, seekStart, pos), 0);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(dosWrite(h, "", 0, done), 0);  // a write of 0 bytes truncates
    EXPECT_EQ(dosDuplicate(h, d), 0);
    EXPECT_EQ(dosClose(d), 0);
    EXPECT_EQ(dosSeek(h, 0, seekStart, pos), 0);
    char buf[16];
    EXPECT_EQ(dosRead(h, buf, sizeof buf, done), 0);
    EXPECT_EQ(std::string(buf, done), "0123");
    EXPECT_EQ(dosSeek(h, 0, 3, pos), 1);
    EXPECT_EQ(dosClose(h), 0);
    EXPECT_EQ(dosClose(h), 6);
    EXPECT_EQ(dosRead(h, buf, 1, done), 6);
    // Twenty handles per program, five of them the standard devices.
    std::vector<uint16_t> open;
    for (int i = 0; i < 15; ++i) {
        ASSERT_EQ(dosOpen("C:\\F.BIN", openRead, h), 0) << i;
        open.push_back(h);
    }
    EXPECT_EQ(dosOpen("C:\\F.BIN", openRead, h), 4);
    for (uint16_t x : open) dosClose(x);
}

TEST_F(HostServices, SharingModesHoldBetweenOpensAsUnderShare) {
    // Deny all holds the file alone; deny write and deny none share it;
    // compatibility mode takes no part. A refused open is 32.
    write("F.BIN", "data");
    struct Case {
        uint8_t first, second;
        int result;
    };
    const Case cases[] = {
        {0x12, 0x20, 32}, {0x12, 0x40, 32}, {0x12, 0x10, 32}, {0x12, 0x00, 0},
        {0x20, 0x40, 0},  {0x40, 0x10, 32}, {0x00, 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
        uint16_t a, b;
        ASSERT_EQ(dosOpen("C:\\F.BIN", c.first, a), 0);
        EXPECT_EQ(dosOpen("C:\\F.BIN", c.second, b), c.result);
        if (c.result == 0) dosClose(b);
        dosClose(a);
        // Once closed, the file is free again.
        EXPECT_EQ(dosOpen("C:\\F.BIN", c.second, b), 0);
        dosClose(b);
    }
    uint16_t h;
    EXPECT_EQ(dosOpen("C:\\F.BIN", 0x50, h), 12);  // no sharing mode 5
}

TEST_F(HostServices, APrivateHandleOpensOnlyAPlainFileOfItsOwn) {
    // The no-inherit bit (80h) asks for the program's own file: never
    // through a link, never a file of several links.
    write("OWN.BIN", "own");
    write("TARGET", "target");
    symlink((dir_ + "/TARGET").c_str(), (dir_ + "/LINK.BIN").c_str());
    link((dir_ + "/TARGET").c_str(), (dir_ + "/HARD.BIN").c_str());
    uint16_t h;
    ASSERT_EQ(dosOpen("C:\\OWN.BIN", 0x82, h), 0);
    dosClose(h);
    EXPECT_EQ(dosOpen("C:\\LINK.BIN", 0x82, h), 5);
    EXPECT_EQ(dosOpen("C:\\HARD.BIN", 0x82, h), 5);
    ASSERT_EQ(dosOpen("C:\\LINK.BIN", openRead, h), 0);  // an ordinary open follows it
    dosClose(h);
    EXPECT_EQ(read("TARGET"), "target");
}

TEST_F(HostServices, AnOpenFileIsKnownByItsNameInTheDirectoryItWasOpenedIn) {
    // The name still holds the file after the directory moved; it no longer
    // does once deleted or replaced. The removal goes by that directory and
    // only while the name holds the file.
    struct Case {
        const char* name;
        std::function<void(const std::string&)> change;
        bool holds;
        const char* removed;  // the host file that is gone afterwards
    };
    const Case cases[] = {
        {"unchanged", [](const std::string&) {}, true, "SUB/F.BIN"},
        {"directory moved", [](const std::string& d) { fs::rename(d + "/SUB", d + "/MOVED"); }, true, "MOVED/F.BIN"},
        {"deleted", [](const std::string& d) { fs::remove(d + "/SUB/F.BIN"); }, false, nullptr},
        {"replaced",
         [](const std::string& d) {
             fs::remove(d + "/SUB/F.BIN");
             std::ofstream(d + "/SUB/F.BIN") << "another";
         },
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ + "/MOVED");
        fs::create_directories(dir_ + "/SUB");
        write("SUB/F.BIN", "mine");
        uint16_t h;
        ASSERT_EQ(dosCreate("C:\\SUB\\F.BIN", 0, h), 0);
        c.change(dir_);
        EXPECT_EQ(host::handleHoldsItsName(h), c.holds);
        host::removeOpenFile(h);
        EXPECT_EQ(dosClose(h), 6);  // closed by the removal
        if (c.removed) EXPECT_FALSE(fs::exists(dir_ + "/" + c.removed));
        if (std::string(c.name) == "replaced") EXPECT_EQ(read("SUB/F.BIN"), "another");
    }
}

// A FIFO, a socket or a device under a DOS name is refused at once, as DOS
// refuses a directory, in every access mode; none of them blocks the open.
TEST_F(HostServices, NamesThatAreNoFilesAreRefusedWithoutBlocking) {
    ASSERT_EQ(mkfifo((dir_ + "/FIFO.TR").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir_ + "/ZERO.TR").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir_ + "/NULL.TR").c_str()), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = dir_ + "/SOCK.TR";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(sock, 1), 0);
    const char* names[] = {"C:\\FIFO.TR", "C:\\ZERO.TR", "C:\\NULL.TR", "C:\\SOCK.TR", "C:\\SUB"};
    for (const char* name : names) {
        for (uint8_t mode : {openRead, openWrite, openReadWrite}) {
            SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode));
            uint16_t h = 0xFFFF;
            EXPECT_EQ(dosOpen(name, mode, h), 5);
            EXPECT_EQ(h, 0xFFFF) << "no handle";
        }
    }
    close(sock);
    // The handles that the refusals did not take are all still there.
    write("A.TXT", "a");
    std::vector<uint16_t> open;
    uint16_t h;
    while (dosOpen("C:\\A.TXT", openRead, h) == 0) open.push_back(h);
    EXPECT_EQ(open.size(), 15u);
    for (uint16_t x : open) dosClose(x);
}

TEST_F(HostServices, EveryFileServiceCanBeMadeToFail) {
    write("A.TXT", "a");
    uint16_t h;
    ASSERT_EQ(dosOpen("C:\\A.TXT", openRead, h), 0);
    struct Case {
        const char* key;
        std::function<int()> call;
    };
    const Case cases[] = {
        {"21:3C",
         [] {
             uint16_t x;
             return dosCreate("C:\\B.TXT", 0, x);
         }},
        {"21:5B",
         [] {
             uint16_t x;
             return dosCreateNew("C:\\B.TXT", 0, x);
         }},
        {"21:3B", [] { return dosChangeDir("C:\\SUB"); }},
        {"21:3D",
         [] {
             uint16_t x;
             return dosOpen("C:\\A.TXT", openRead, x);
         }},
        {"21:3F",
         [h] {
             char b;
             uint16_t n;
             return dosRead(h, &b, 1, n);
         }},
        {"21:40",
         [h] {
             uint16_t n;
             return dosWrite(h, "x", 1, n);
         }},
        {"21:42",
         [h] {
             uint32_t p;
             return dosSeek(h, 0, seekStart, p);
         }},
        {"21:43", [] { return dosSetAttributes("C:\\A.TXT", 0); }},
        {"21:45",
         [h] {
             uint16_t x;
             return dosDuplicate(h, x);
         }},
        {"21:41", [] { return dosDelete("C:\\A.TXT"); }},
        {"21:3E", [h] { return dosClose(h); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        host::failService(c.key, 29);
        EXPECT_EQ(c.call(), 29);
    }
    EXPECT_TRUE(fs::exists(dir_ + "/A.TXT"));
    EXPECT_FALSE(fs::exists(dir_ + "/B.TXT"));
}

TEST_F(HostServices, FreeSpaceIsTheProductOfDosFactorsAndPlentyBeyondThirtyTwoBits) {
    struct Case {
        uint16_t spc, clusters, bps;
        int32_t bytes;
    };
    const Case cases[] = {
        {4, 1000, 512, 2048000},       {1, 0, 512, 0},
        {64, 65535, 512, 2147450880},  {128, 65535, 512, 0x7FFFFFFF},  // 4 GB: beyond the 32-bit product, plenty
        {64, 65535, 1024, 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        host::setFreeSpace('C', c.spc, c.clusters, c.bps);
        EXPECT_EQ(freeDiskBytes(3), c.bytes);
    }
    EXPECT_EQ(freeDiskBytes(17), -1);  // Q: is not mounted
    EXPECT_EQ(freeDiskBytes(0), -1);
    host::clearFailures();
    host::reset();
    directMachine({{'C', dir_}}, 'C', {{'C', "\\"}});
    EXPECT_GT(freeDiskBytes(3), 0);  // what the host file system has
}

TEST_F(HostServices, TheEmsDeviceNameOpensOnlyWithADriver) {
    uint16_t h;
    EXPECT_EQ(dosOpen("EMMXXXX0", openReadWrite, h), 2);
    EXPECT_FALSE(emsPresent());
    host::installEms(4);
    EXPECT_TRUE(emsPresent());
    ASSERT_EQ(dosOpen("C:\\SUB\\emmxxxx0", openReadWrite, h), 0);
    EXPECT_EQ(dosClose(h), 0);
}

TEST_F(HostServices, EmsPagesKeepTheirContentAcrossMaps) {
    host::installEms(4, 2);
    uint16_t frame, a, b, c;
    ASSERT_EQ(emsPageFrame(frame), 0);
    EXPECT_EQ(frame, 0xD000);
    ASSERT_EQ(emsAllocate(3, a), 0);
    EXPECT_EQ(emsAllocate(2, b), 0x88);  // one page left
    ASSERT_EQ(emsAllocate(1, b), 0);
    EXPECT_EQ(emsAllocate(0, c), 0x89);
    EXPECT_EQ(emsMap(a, 3, 0), 0x8A);
    EXPECT_EQ(emsMap(0x55, 0, 0), 0x83);
    // Page 1 of a gets a mark; page 0 replaces it in the frame; page 1 comes back.
    ASSERT_EQ(emsMap(a, 1, 0), 0);
    FarPtr f = {0, frame};
    FarPtr mark = farAddress("MARK");
    farCopy(f, mark, 4);
    ASSERT_EQ(emsSaveMap(a), 0);
    ASSERT_EQ(emsMap(a, 0, 0), 0);
    EXPECT_EQ(peekByte(frame, 0), 0);
    ASSERT_EQ(emsRestoreMap(a), 0);
    EXPECT_EQ(peekByte(frame, 0), 'M');
    EXPECT_EQ(peekByte(frame, 3), 'K');
    EXPECT_EQ(emsRestoreMap(a), 0x8E);
    EXPECT_EQ(emsFree(a), 0);
    EXPECT_EQ(emsFree(a), 0x83);
    EXPECT_EQ(host::emsPagesAllocated(), 1);
}

TEST_F(HostServices, XmsBlocksTakeMovesOfEvenLengthsWithinThem) {
    FarPtr entry;
    EXPECT_FALSE(xmsDriver(entry));
    host::installXms(3, 2);
    ASSERT_TRUE(xmsDriver(entry));
    uint16_t a, b, c;
    ASSERT_EQ(xmsAllocate(2, a), 0);
    EXPECT_EQ(xmsAllocate(2, b), 0xA0);  // one kilobyte left
    ASSERT_EQ(xmsAllocate(1, b), 0);
    EXPECT_EQ(xmsAllocate(0, c), 0xA1);  // both handles in use
    EXPECT_EQ(host::xmsKilobytesAllocated(), 3u);
    // A mark out to the last four bytes of a, over to b and back to
    // conventional memory; the moves that do not fit are refused.
    FarPtr mark = farAddress("MARK");
    FarPtr frame = {0, 0xD000};
    uint32_t here = xmsConventional(mark), there = xmsConventional(frame);
    EXPECT_EQ(xmsMove(XmsMove{4, 0, here, a, 2044}), 0);
    EXPECT_EQ(xmsMove(XmsMove{4, a, 2044, b, 0}), 0);
    EXPECT_EQ(xmsMove(XmsMove{4, b, 0, 0, there}), 0);
    EXPECT_EQ(peekByte(0xD000, 0), 'M');
    EXPECT_EQ(peekByte(0xD000, 3), 'K');
    EXPECT_EQ(xmsMove(XmsMove{3, 0, here, a, 0}), 0xA7);  // odd length
    EXPECT_EQ(xmsMove(XmsMove{4, 0, here, a, 2046}), 0xA6);
    EXPECT_EQ(xmsMove(XmsMove{4, a, 2046, 0, there}), 0xA4);
    EXPECT_EQ(xmsMove(XmsMove{4, 0x55, 0, 0, there}), 0xA3);
    EXPECT_EQ(xmsMove(XmsMove{4, 0, here, 0x55, 0}), 0xA5);
    EXPECT_EQ(xmsFree(a), 0);
    EXPECT_EQ(xmsFree(a), 0xA2);
    EXPECT_EQ(xmsMove(XmsMove{4, a, 0, 0, there}), 0xA3);
    EXPECT_EQ(host::xmsKilobytesAllocated(), 1u);
}

TEST_F(HostServices, MemoryBlockShrinksAndGrowsBackOnlyWhileNothingStandsAbove) {
    uint16_t psp = pspSegment(), mcb = uint16_t(psp - 1);
    uint16_t top = peekWord(psp, offsetof(Psp, memoryTop));
    uint16_t size = peekWord(mcb, offsetof(Mcb, size));
    EXPECT_EQ(top, psp + size);
    EXPECT_EQ(peekByte(psp, offsetof(Psp, int20)), 0xCD);
    EXPECT_NE(peekWord(psp, offsetof(Psp, environment)), 0);
    EXPECT_EQ(dosResizeBlock(psp, 0x200), 0);
    EXPECT_EQ(peekWord(mcb, offsetof(Mcb, size)), 0x200);
    EXPECT_EQ(peekWord(psp, offsetof(Psp, memoryTop)), top);  // 4Ah leaves the segment prefix alone
    EXPECT_EQ(dosResizeBlock(psp, size), 0);
    EXPECT_EQ(peekWord(mcb, offsetof(Mcb, size)), size);
    EXPECT_EQ(dosResizeBlock(psp, 0xF000), 8);
    EXPECT_EQ(dosResizeBlock(uint16_t(psp + 5), 0x10), 9);
    host::failService("21:4A", 7);
    EXPECT_EQ(dosResizeBlock(psp, 0x200), 7);
}

TEST_F(HostServices, FileControlBlocksFromATail) {
    struct Case {
        const char* text;
        uint8_t drive;
        const char* name;  // 11 characters
        int stop;
    };
    const Case cases[] = {
        {" C:CAT.GIF /R\r", 3, "CAT     GIF", 10},
        {"  cat.gif /r\r", 0, "CAT     GIF", 9},
        {"\r", 0, "           ", 0},
        {" *.TXT\r", 0, "????????TXT", 6},
        {" VERYLONGNAME.TEXT\r", 0, "VERYLONGTEX", 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        static char text[64];
        static uint8_t fcb[16];
        std::strcpy(text, c.text);
        std::memset(fcb, 0x55, sizeof fcb);
        FarPtr at = farAddress(text);
        FarPtr stop = dosParseFcb(at, farAddress(fcb));
        EXPECT_EQ(fcb[0], c.drive);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(fcb + 1), 11), c.name);
        EXPECT_EQ(stop.off - at.off, c.stop);
    }
}

}  // namespace
