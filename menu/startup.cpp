#include "menu/startup.h"

#include "common/params.h"
#include "launch/swap.h"
#include "menu/filelist.h"
#include "menu/loop.h"
#include "menu/mouse.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "settings/errors.h"
#include "settings/reading.h"
#include "settings/settings.h"
#include "settings/usage.h"

uint8_t savedTextAttr;

void trxMain() {
    // The services: console, one reset of the mouse driver, the swap release.
    consoleStart();
    mouseReset();
    installSwapRelease();

    // Start-up sequence.
    reserveSwapAtStartup();
    savedTextAttr = textAttr();
    settings.fileSpecCount = 0;
    setColourDefaults();
    handleVersionRequest();
    fileList.fileCount = 0;
    HeapMark beforeList = heapMark();
    reserveFileList();
    mouseButtons = 0;
    mousePresent = mouseReset() != 0;
    settings.includePath = true;
    settings.pauseAfterRun = false;
    settings.saverSeconds = 30;
    TimeOfDay now = timeOfDay();
    randomSeed(((uint32_t(now.hour) * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths);
    settings.saverCommand.assign("NONE");
    settings.saverParams.clear();

    // Main flow.
    int params = paramCount();
    if (params == 0) {
        Text255 name;
        name.assign("CONFIG.TR");
        if (!fileExists(name)) showUsage();
        settings.command.clear();
        settings.paramsBefore.clear();
        settings.paramsAfter.clear();
        readConfigFile(name, savedTextAttr);
    } else {
        if (isUsageRequest()) showUsage();
        readCommandLine(savedTextAttr);
    }
    if (settings.command.empty()) reportError(901, savedTextAttr);
    buildFileList();
    if (fileList.fileCount == 0) reportError(18, savedTextAttr);
    reportListCut(savedTextAttr);
    runMenu();

    heapRelease(beforeList);
    setTextAttr(savedTextAttr);
    mouseHide();
    clearScreen();
    haltProgram(0);
}
