#include "settings/reading.h"

#include "common/number.h"
#include "common/params.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/errors.h"
#include "settings/settings.h"
#include "settings/switches.h"

namespace {

enum { maxParams = 35, ctrlZ = 26 };

// The configuration file's name, kept as program data rather than on the
// 16 KB stack.
Text255 configName;

// A parameter whose second character is "@" names the configuration file and
// is never applied as a switch.
bool namesConfigFile(const Text255& param) { return param.at(2) == '@'; }

// The configuration file as a DOS text file: read through a buffer of 128
// bytes; Ctrl-Z ends the text as the end of the file does.
struct ConfigFile {
    const Text255* name;
    uint16_t handle;
    uint16_t pos;
    uint16_t count;
    bool ended;
    uint8_t buffer[128];
};
ConfigFile file;

// A read or close that fails after the open ends the program at once with
// the DOS error number as exit code, after one line that says so.
[[noreturn]] void fileFailure(int error, const char* doing) {
    NumberText number;
    formatNumber(uint16_t(error), number);
    writeZ("Runtime error ");
    writeText(number.ch, number.length());
    writeZ(doing);
    writeText(file.name->ch, file.name->length());
    ErrorText reason;
    errorText(int16_t(error), reason);
    writeZ(": ");
    writeText(reason.ch, reason.length());
    writeLineEnd();
    haltProgram(error);
}

// The next character, or -1 at the end of the text.
int peekChar() {
    if (file.ended) return -1;
    if (file.pos >= file.count) {
        uint16_t done;
        int error = dosRead(file.handle, file.buffer, sizeof file.buffer, done);
        if (error != 0) fileFailure(error, " while reading ");
        file.pos = 0;
        file.count = done;
        if (done == 0) {
            file.ended = true;
            return -1;
        }
    }
    uint8_t c = file.buffer[file.pos];
    if (c == ctrlZ) {
        file.ended = true;
        return -1;
    }
    return c;
}

// One line: up to the carriage return, which is skipped with a line feed
// right after it, or up to a line feed alone (a file edited on Linux).
// Characters past the 255th are skipped with the line.
void readLine(Text255& line) {
    line.clear();
    for (;;) {
        int c = peekChar();
        if (c < 0) return;
        ++file.pos;
        if (c == 13) {
            if (peekChar() == 10) ++file.pos;
            return;
        }
        if (c == 10) return;
        line.append(char(c));
    }
}

}  // namespace

void readConfigFile(const Text255& name, uint8_t reportAttr) {
    char path[256];
    name.toZ(path, sizeof path);
    file.name = &name;
    file.pos = 0;
    file.count = 0;
    file.ended = false;
    int error = dosOpen(path, openRead, file.handle);
    if (error != 0) {
        reportError(int16_t(error), reportAttr);
        return;
    }
    // At least one line is read: a file of zero length is one empty line.
    Text255 line;
    do {
        readLine(line);
        applySwitch(line, false);
    } while (peekChar() >= 0);
    error = dosClose(file.handle);
    if (error != 0) fileFailure(error, " while closing ");
}

void readCommandLine(uint8_t reportAttr) {
    configName.assign("CONFIG.TR");
    // Parameters past the 35th are not read at all, a /@ among them too. The
    // tail does not change, so each pass takes the words from it afresh.
    int n = paramCount();
    if (n > maxParams) n = maxParams;
    Text255 param;
    for (int i = 1; i <= n; ++i) {
        paramStr(i, param);
        if (namesConfigFile(param)) configName.assignRest(param, 3);  // the last one decides
    }
    settings.command.clear();
    settings.paramsBefore.clear();
    settings.paramsAfter.clear();
    if (configName.find('.') == 0) configName.append(".TR");
    if (fileExists(configName)) readConfigFile(configName, reportAttr);
    for (int i = 1; i <= n; ++i) {
        paramStr(i, param);
        if (!namesConfigFile(param)) applySwitch(param, true);
    }
}
