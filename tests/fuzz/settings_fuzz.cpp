// Arbitrary configuration files and command lines for the settings readers.
//
// Input layout: byte 0 chooses a service failure (low 2 bits: none, a read
// after (byte 0 >> 2) good ones, the close, the open); byte 1 is the length of
// the command tail that follows; the remaining bytes are CONFIG.TR.
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/host/machine.h"
#include "settings/errors.h"
#include "settings/reading.h"
#include "settings/settings.h"
#include "settings/switches.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::checkSettings;
using fuzz::checkText;
using fuzz::ProgramEnd;

// Answers every key wait at once and turns a program end into a return to the
// driver.
class FuzzFrontend : public host::Frontend {
public:
    void pump() override {
        if (host::keysWaiting() == 0) host::pushKey('x');
    }
    void idle() override {}
    uint32_t nowMs() override { return 12u * 3600u * 1000u; }
    void delay(uint16_t) override {}
    [[noreturn]] void programEnd(int code) override { throw ProgramEnd{code}; }
};

FuzzFrontend frontend;
std::string dir;
std::string configPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char d[] = "/tmp/trx-fuzz-XXXXXX";
    if (!mkdtemp(d)) abort();
    dir = d;
    configPath = dir + "/CONFIG.TR";
    atexit([] {
        unlink(configPath.c_str());
        rmdir(dir.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint8_t faults = data[0];
    size_t tailLength = data[1];
    if (tailLength > size - 2) tailLength = size - 2;
    std::string tail(reinterpret_cast<const char*>(data + 2), tailLength);
    const uint8_t* content = data + 2 + tailLength;
    size_t contentSize = size - 2 - tailLength;

    // The simulated machine maps a DOS path component to a host name as it
    // stands, so a "/" in a /@ name would leave the mounted directory.
    for (size_t start = 0; start < tail.size();) {
        size_t end = start;
        while (end < tail.size() && static_cast<uint8_t>(tail[end]) > 32) ++end;
        if (end - start >= 2 && tail[start + 1] == '@')
            for (size_t i = start + 2; i < end; ++i)
                if (tail[i] == '/') tail[i] = '\\';
        start = end + 1;
    }

    int fd = open(configPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) abort();
    if (contentSize > 0 && write(fd, content, contentSize) != ssize_t(contentSize)) abort();
    close(fd);

    host::reset();
    host::unmountAll();
    host::mount('C', dir);
    host::setCurrentDrive('C');
    host::setCurrentDir('C', "\\");
    host::setFrontend(&frontend);
    host::setCommandTail(tail);
    memset(&settings, 0, sizeof settings);
    switch (faults & 3) {
    case 1:
        host::failService("21:3F", 5, faults >> 2, 1);
        break;
    case 2:
        host::failService("21:3E", 6, 0, 1);
        break;
    case 3:
        host::failService("21:3D", 4, 0, 1);
        break;
    default:
        break;
    }

    try {
        readCommandLine(0x07);
    } catch (ProgramEnd&) {
    }
    checkSettings();

    // The number reader and the error texts on the same bytes.
    if (contentSize >= 2) {
        int16_t number = int16_t(content[0] | (content[1] << 8));
        ErrorText t;
        errorText(number, t);
        checkText(t);
        if (t.len == 0) abort();
    }
    Text255 value;
    value.assign(reinterpret_cast<const char*>(content), int(contentSize));
    int32_t n;
    if (!readNumber(value, n) && n != 0) abort();
    return 0;
}
