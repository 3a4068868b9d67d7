// CFGTR typed at from a terminal, and its CONFIG.TR read back by TRX's reader.
//
// Byte 0: bit 0 the terminal's character set (1 UTF-8, 0 one byte a
// character). The remaining bytes are what the terminal sends; the front
// end's decoder turns them into the keys CFGTR reads. When they are used up,
// "n", Enter and Escape follow in turn (they answer every question and end
// the colour screen) until CFGTR ends.
//
// CFGTR must end with exit code 0 and a CONFIG.TR of lines ended by CR LF
// with no other control character; TRX's reader must take that file without
// an error end and with every setting within its bounds. A Ctrl-C among the
// keys cancels: exit code 130, and neither CONFIG.TR nor CONFIG.$$$ is made.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "configurator/configurator.h"
#include "configurator/seal.h"
#include "platform/host/machine.h"
#include "platform/terminal/input.h"
#include "settings/reading.h"
#include "settings/settings.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::ProgramEnd;
struct KeysUsedUp {};

// Gives CFGTR the decoded keys one at a time, as typed, then the closing
// keys; while TRX's reader runs, any key it waits for.
class FuzzFrontend : public host::Frontend {
public:
    std::deque<uint16_t> keys;
    int closing = 0;
    bool readingBack = false;

    void pump() override {
        if (host::keysWaiting() > 0) return;
        if (readingBack) {
            host::pushKey('x');
        } else if (!keys.empty()) {
            host::pushKey(keys.front());
            keys.pop_front();
        } else if (closing < 600) {
            static const uint16_t last[3] = {0x316E, 0x1C0D, 0x011B};  // n, Enter, Escape
            host::pushKey(last[closing++ % 3]);
        } else {
            throw KeysUsedUp{};
        }
    }
    void idle() override {}
    uint32_t nowMs() override { return 12u * 3600u * 1000u; }
    void delay(uint16_t) override {}
    [[noreturn]] void programEnd(int code) override { throw ProgramEnd{code}; }
};

FuzzFrontend frontend;
std::string dir;

std::string file(const char* name) { return dir + "/" + name; }

void writeFile(const char* name, const std::string& content) {
    int fd = open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, content.data(), content.size()) != ssize_t(content.size())) abort();
    close(fd);
}

std::string readFile(const char* name) {
    std::string s;
    int fd = open(file(name).c_str(), O_RDONLY);
    if (fd < 0) return s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    close(fd);
    return s;
}

void startMachine() {
    host::reset();
    host::unmountAll();
    host::mount('C', dir);
    host::setCurrentDrive('C');
    host::setCurrentDir('C', "\\");
    host::setFrontend(&frontend);
    host::setCommandTail("");
    host::setProgramFile(file("CFGTR.EXE"));
}

void fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char d[] = "/tmp/trx-cfgtr-fuzz-XXXXXX";
    if (!mkdtemp(d)) abort();
    dir = d;
    // A program file that carries the seal's marker but no sum: CFGTR notes
    // that it is not checked and goes on.
    static const char marker[] = TARVELLO_SEAL_MARKER;
    writeFile("CFGTR.EXE", std::string(marker, sealMarkerLength) + std::string(4, '\0'));
    writeFile("A.TXT", "a");
    writeFile("REC.EXE", "");
    atexit([] {
        for (const char* name : {"CFGTR.EXE", "A.TXT", "REC.EXE", "CONFIG.TR", "CONFIG.$$$"})
            unlink(file(name).c_str());
        rmdir(dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    terminal::InputDecoder decoder(data[0] & 1);
    decoder.feed(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<terminal::InputEvent> events;
    decoder.take(events, true);
    frontend.keys.clear();
    for (const terminal::InputEvent& e : events)
        if (e.kind == terminal::InputEvent::Key && frontend.keys.size() < 2000) frontend.keys.push_back(e.key);
    frontend.closing = 0;
    frontend.readingBack = false;
    unlink(file("CONFIG.TR").c_str());
    unlink(file("CONFIG.$$$").c_str());

    startMachine();
    int code = -1;
    try {
        cfgtrMain();
    } catch (ProgramEnd& e) {
        code = e.code;
    } catch (KeysUsedUp&) {
        return 0;  // still asking: the closing keys do not finish every path
    }
    if (code == 130) {
        if (access(file("CONFIG.TR").c_str(), F_OK) == 0 || access(file("CONFIG.$$$").c_str(), F_OK) == 0)
            fail("a cancelled CFGTR left a file behind", "");
        return 0;
    }
    if (code != 0) fail("CFGTR did not end with exit code 0:", std::to_string(code));

    const std::string config = readFile("CONFIG.TR");
    if (config.empty()) fail("no CONFIG.TR", "");
    for (size_t i = 0; i < config.size(); ++i) {
        uint8_t c = uint8_t(config[i]);
        bool lineEnd = (c == '\r' && i + 1 < config.size() && config[i + 1] == '\n') ||
                       (c == '\n' && i > 0 && config[i - 1] == '\r');
        if ((c < 32 || c == 127) && !lineEnd) fail("a control character in CONFIG.TR:", config);
    }
    if (config.size() < 2 || config.compare(config.size() - 2, 2, "\r\n") != 0)
        fail("CONFIG.TR does not end with a line end:", config);

    startMachine();
    frontend.readingBack = true;
    memset(&settings, 0, sizeof settings);
    try {
        readCommandLine(0x07);
    } catch (ProgramEnd&) {
        fail("TRX's reader ended on CFGTR's file:", config);
    }
    fuzz::checkSettings();
    return 0;
}
