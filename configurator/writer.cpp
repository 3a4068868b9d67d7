// Writing the answers and the colours as CONFIG.TR, one switch a line.
#include "configurator/cfgtr.h"
#include "platform/dos.h"

namespace {
const char configName[] = "CONFIG.TR";

enum { diskWriteError = 101 };

// Kinds and their switches, side by side.
const char kinds[] = "FTPIC12^&S";
const char* const switches[] = {"/F", "/T", "/P", "/I", "/C", "/1", "/2", "/!C", "/!P", "/S"};

const char* switchOf(char kind) {
    for (int i = 0; kinds[i]; ++i)
        if (kinds[i] == kind) return switches[i];
    return 0;
}

// Writes the line and CR LF. A write that moves fewer bytes than it was given
// is how DOS reports a full disk.
int writeLine(uint16_t handle, Text255& line) {
    line.append("\r\n");
    uint16_t done = 0;
    int e = dosWrite(handle, line.ch, line.len, done);
    if (e == 0 && done != line.len) e = diskWriteError;
    return e;
}

void colourLine(Text255& line, int slot, uint8_t colour) {
    Text<11> number;
    line.assign("/A");
    formatNumber(slot, number);
    line.append(number);
    formatNumber(colour, number);
    line.append(number);
}

int writeAll(uint16_t handle) {
    Text255 line;
    line.assign(";This configuration file written by Config Tarvello 1.0 Sep 1992");
    int e = writeLine(handle, line);
    for (int i = 1; e == 0 && i <= answerIndex && i <= answerListSize; ++i) {
        const char* sw = switchOf(answerList[i].kind);
        if (!sw) continue;
        line.assign(sw);
        line.append(answerList[i].text);
        e = writeLine(handle, line);
    }
    for (int k = 1; e == 0 && k <= partCount; ++k) {
        colourLine(line, 2 * k - 1, partColours[k].fore);
        e = writeLine(handle, line);
        if (e != 0) break;
        colourLine(line, k == partCount ? 0 : 2 * k, partColours[k].back);
        e = writeLine(handle, line);
    }
    return e;
}
}  // namespace

int writeConfigFile() {
    uint16_t handle;
    // 3Ch replaces a file of the name; on a read-only one it fails with 5 and
    // leaves it as it was.
    int e = dosCreate(configName, 0, handle);
    if (e != 0) return e;
    e = writeAll(handle);
    int closed = dosClose(handle);
    if (e == 0) e = closed;
    // Half a configuration would give TRX a menu without its later settings.
    if (e != 0) dosDelete(configName);
    return e;
}
