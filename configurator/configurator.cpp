// CFGTR's start-up and flow: the version and usage requests, the interview,
// the colour set-up screen and the file.
#include "configurator/configurator.h"

#include "common/params.h"
#include "common/version.h"
#include "configurator/internal.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "settings/errors.h"
#include "settings/reading.h"

uint8_t configAttr;

namespace {
void handleConfigVersionRequest() {
    if (!isVersionRequest()) return;
    setForeground(15);
    writeLine("Config Tarvello " CFGTR_VERSION);
    writeLine("Released on Sep 1992.");
    writeLine("TRX " TRX_VERSION " Release");
    writeLine("No Edit Yet");
    haltProgram(0);
}

[[noreturn]] void showConfigUsage() {
    setTextAttr(15);
    writeLine("Thank you for using Config Tarvello " CFGTR_VERSION);
    writeLine("");
    writeLine("USAGE:     CFGTR");
    writeLine("");
    haltProgram(0);
}

// The answers stay on screen after the run, so a failure is told below the
// colour labels, in the red of the other warnings, and ends with the error
// number as exit code instead of a success that lost the interview. Found
// before the interview, it is told at once, as lines, before any question.
[[noreturn]] void reportWriteFailure(int error, const WriteOutcome& outcome, bool beforeInterview) {
    ErrorText text;
    errorText(int16_t(error), text);
    if (!beforeInterview) gotoXY(1, 16);
    setForeground(4);
    setBackground(1);
    writeZ(beforeInterview ? "CONFIG.TR cannot be written here: " : "CONFIG.TR could not be written: ");
    writeText(text.ch, text.len);
    writeLineEnd();
    if (outcome.tempNotMade) {
        writeZ("The new file CONFIG.$$$ could not be made.");
        writeLineEnd();
    }
    Text255 name;
    name.assign(configFileName);
    if (fileExists(name)) {
        writeZ("The old CONFIG.TR is left as it was.");
        writeLineEnd();
    } else if (outcome.keptAsTemp) {
        writeZ("The new configuration is kept as CONFIG.$$$.");
        writeLineEnd();
    }
    setTextAttr(configAttr);
    haltProgram(error);
}

// Returns the error number of the write, 0 when the file was written.
int runConfigurator(WriteOutcome& outcome) {
    for (int k = 1; k <= partCount; ++k) {
        partColours[k].fore = 15;
        partColours[k].back = 0;
    }
    for (int i = 1; i <= answerListSize; ++i) {
        answerList[i].text.clear();
        answerList[i].kind = kindEmpty;
    }
    answerIndex = 1;
    setBackground(1);
    clearScreen();
    askFileSpecs();
    askTitle();
    askPause();
    askIncludePath();
    askCommand();
    askParamsBefore();
    askParamsAfter();
    clearScreen();
    setForeground(2);
    askScreenSaver();
    colourSetUp();
    return writeConfigFile(outcome);
}
}  // namespace

void cancelConfigurator() {
    gotoXY(1, 16);
    setForeground(4);
    setBackground(1);
    Text255 name;
    name.assign(configFileName);
    writeZ(fileExists(name) ? "Cancelled: the old CONFIG.TR is left as it was."
                            : "Cancelled: no CONFIG.TR is written.");
    clearRestOfRow();
    writeLineEnd();
    setTextAttr(configAttr);
    haltProgram(130);
}

void cfgtrMain() {
    consoleStart();
    configAttr = textAttr();
    checkProgramFile();
    handleConfigVersionRequest();
    if (isUsageRequest()) showConfigUsage();
    // A directory where CONFIG.TR cannot be written is told before the user
    // types every answer for nothing.
    WriteOutcome outcome;
    int error = checkConfigCanBeWritten(outcome);
    if (error != 0) reportWriteFailure(error, outcome, true);
    error = runConfigurator(outcome);
    if (error != 0) reportWriteFailure(error, outcome, false);
    // The shell goes on below the colour screen, where a failure is told,
    // not over the label under the cursor.
    gotoXY(1, 16);
    setTextAttr(configAttr);
    haltProgram(0);
}
