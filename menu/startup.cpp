#include "menu/startup.h"

#include "common/params.h"
#include "launch/swap.h"
#include "menu/file_scan.h"
#include "menu/loop.h"
#include "menu/mouse_actions.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "settings/errors.h"
#include "settings/reading.h"
#include "settings/settings.h"
#include "settings/usage.h"

uint8_t savedTextAttr;

void startServices() {
    consoleStart();
    mouseReset();
    installSwapRelease();
    reserveSwapAtStartup();
    savedTextAttr = textAttr();
}

void reserveMenu() {
    fileList.fileCount = 0;
    reserveFileList();
    mouseButtons = 0;
    mousePresent = mouseReset() != 0;
    TimeOfDay now = timeOfDay();
    randomSeed(((uint32_t(now.hour) * 60 + now.minute) * 60 + now.second) * 100 + now.hundredths);
}

void readSettings() {
    if (paramCount() == 0) {
        Text255 name;
        name.assign("CONFIG.TR");
        if (!fileExists(name)) showUsage();
        readConfigFile(name, savedTextAttr);
    } else {
        if (isUsageRequest()) showUsage();
        readCommandLine(savedTextAttr);
    }
    if (settings.command.empty()) reportError(901, savedTextAttr);
}

void makeFileList() {
    buildFileList();
    if (fileList.fileCount == 0) reportError(18, savedTextAttr);
    reportListCut(savedTextAttr);
}

void trxMain() {
    startServices();
    setDefaults();
    handleVersionRequest();
    HeapMark beforeList = heapMark();
    reserveMenu();
    readSettings();
    makeFileList();
    runMenu();

    heapRelease(beforeList);
    setTextAttr(savedTextAttr);
    mouseHide();
    clearScreen();
    haltProgram(0);
}
