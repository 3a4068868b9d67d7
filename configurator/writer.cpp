// Writing the answers and the colours as CONFIG.TR, one switch a line.
#include "common/version.h"
#include "configurator/internal.h"
#include "platform/dos.h"
#include "settings/reading.h"

const char configFileName[] = "CONFIG.TR";
const char configTempName[] = "CONFIG.$$$";

namespace {

enum { diskWriteError = 101 };

struct KindSwitch {
    char kind;
    char switchText[4];
};
// clang-format off
const KindSwitch kindSwitches[] = {
    {'F', "/F"}, {'T', "/T"}, {'P', "/P"}, {'I', "/I"}, {'C', "/C"}, {'1', "/1"}, {'2', "/2"},
    {kindSaverCommand, "/!C"}, {kindSaverParams, "/!P"}, {'S', "/S"},
};
// clang-format on

// The switch of an answer's kind; none for an empty answer.
const char* switchOf(char kind) {
    for (const KindSwitch& k : kindSwitches)
        if (k.kind == kind) return k.switchText;
    return 0;
}

// Writes the line and CR LF. A write that moves fewer bytes than it was given
// is how DOS reports a full disk.
int writeConfigLine(uint16_t handle, Text255& line) {
    line.append("\r\n");
    uint16_t done = 0;
    int e = dosWrite(handle, line.ch, line.len, done);
    if (e == 0 && done != line.len) e = diskWriteError;
    return e;
}

void colourLine(Text255& line, int slot, uint8_t colour) {
    NumberText number;
    line.assign("/A");
    formatNumber(slot, number);
    line.append(number);
    formatNumber(colour, number);
    line.append(number);
}

// The new file's name, made afresh: what a name left over holds (a file of
// a run cut off, a link to someone's file) is removed without being opened,
// and the file is created new, so nothing is ever written through it. A
// name that could not be removed gives that error.
int createTempFile(uint16_t& handle) {
    int removed = dosDelete(configTempName);
    int e = dosCreateNew(configTempName, 0, handle);
    if (e == 80 && removed != 0 && removed != 2) e = removed;
    return e;
}

int writeAll(uint16_t handle) {
    Text255 line;
    line.assign(";This configuration file written by Config Tarvello " CFGTR_VERSION " Sep 1992");
    int e = writeConfigLine(handle, line);
    for (int i = 1; e == 0 && i <= answerIndex && i <= answerListSize; ++i) {
        const char* sw = switchOf(answerList[i].kind);
        if (!sw) continue;
        line.assign(sw);
        line.append(answerList[i].text);
        e = writeConfigLine(handle, line);
    }
    for (int k = 1; e == 0 && k <= partCount; ++k) {
        colourLine(line, 2 * k - 1, partColours[k].fore);
        e = writeConfigLine(handle, line);
        if (e != 0) break;
        colourLine(line, k == partCount ? 0 : 2 * k, partColours[k].back);
        e = writeConfigLine(handle, line);
    }
    return e;
}
}  // namespace

int checkConfigCanBeWritten(WriteOutcome& outcome) {
    outcome = WriteOutcome{false, false};
    // Another CFGTR's CONFIG.$$$ is never taken from it: the directory is
    // held while the name is used.
    holdDirectoryOf(configFileName, true);
    uint16_t handle;
    int e = createTempFile(handle);
    if (e != 0) {
        outcome.tempNotMade = true;
        holdDirectoryOf(configFileName, false);
        return e;
    }
    dosClose(handle);
    dosDelete(configTempName);
    holdDirectoryOf(configFileName, false);
    return dosCanReplace(configFileName);
}

int writeConfigFile(WriteOutcome& outcome) {
    // The new file is written whole under a name of its own in the same
    // directory and only then put in the place of the old one: a disk that
    // fills up on the way leaves the old configuration as it was.
    outcome = WriteOutcome{false, false};
    // A second CFGTR saving in the directory waits until this one has put
    // its file in place and told how that went (the directory is held to
    // the end): its CONFIG.$$$ is its own, and what the lines after a
    // failure say of CONFIG.TR stays true.
    holdDirectoryOf(configFileName, true);
    uint16_t handle;
    int e = createTempFile(handle);
    if (e != 0) {
        outcome.tempNotMade = true;
        return e;
    }
    e = writeAll(handle);
    int closed = dosClose(handle);
    if (e == 0) e = closed;
    bool whole = e == 0;
    if (e == 0) e = dosReplaceFile(configTempName, configFileName);
    if (e == 0) return 0;
    // A whole new file stays only where no CONFIG.TR is left (DOS removed the
    // old one and then could not rename): it is then the only copy.
    Text255 name;
    name.assign(configFileName);
    if (!whole || fileExists(name))
        dosDelete(configTempName);
    else
        outcome.keptAsTemp = true;
    return e;
}
