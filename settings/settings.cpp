#include "settings/settings.h"

MenuSettings settings;

void setDefaults() {
    settings.fileSpecCount = 0;
    settings.command.clear();
    settings.paramsBefore.clear();
    settings.paramsAfter.clear();
    settings.title.clear();
    settings.includePath = true;
    settings.pauseAfterRun = false;
    settings.saverCommand.assign("NONE");
    settings.saverParams.clear();
    settings.saverSeconds = defaultSaverSeconds;
    setColourDefaults();
}

void setColourDefaults() {
    settings.choiceFore = 15;
    settings.choiceBack = 0;
    settings.barFore = 0;
    settings.barBack = 7;
    settings.titleFore = 0;
    settings.titleBack = 7;
    settings.selectedFore = 0;
    settings.selectedBack = 7;
    settings.selectedBarFore = 0;
    settings.selectedBarBack = 7;
    settings.keyBarFore = 15;
}
