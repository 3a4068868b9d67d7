// The menu's settings: one program-wide record that every switch writes.
#ifndef TARVELLO_SETTINGS_SETTINGS_H
#define TARVELLO_SETTINGS_SETTINGS_H

#include <stdint.h>

#include "common/text.h"

enum { maxFileSpecs = 10 };

struct MenuSettings {
    Text255 fileSpecs[maxFileSpecs + 1];  // 1 to fileSpecCount; entry 0 unused
    int16_t fileSpecCount;
    Text255 command;
    Text255 paramsBefore;
    Text255 paramsAfter;
    Text255 title;
    bool pauseAfterRun;
    bool includePath;
    Text255 saverCommand;
    Text255 saverParams;
    int32_t saverSeconds;
    uint8_t choiceFore;
    uint8_t choiceBack;
    uint8_t barFore;
    uint8_t barBack;
    uint8_t titleFore;
    uint8_t titleBack;
    uint8_t selectedFore;
    uint8_t selectedBack;
    uint8_t selectedBarFore;
    uint8_t selectedBarBack;
    uint8_t keyBarFore;
};

extern MenuSettings settings;

// The idle seconds before the screen saver starts: without /S, and for an
// /S that is no number.
enum { defaultSaverSeconds = 30 };

// Every setting as TRX starts, before a switch is read: no file
// specification, command, parameters or title; the path included, no pause;
// the screen saver NONE after defaultSaverSeconds with no parameters; and
// the colour defaults.
void setDefaults();

// The eleven colour slots: entries white on black; bar, title and marked
// entries black on light grey; the key bar white.
void setColourDefaults();

// A text attribute from a pair of slots: the low 8 bits of fore + 16 * back,
// computed in 16 bits so that a foreground above 15 carries into the background.
inline uint8_t attrOf(uint8_t fore, uint8_t back) { return uint8_t(uint16_t(fore) + 16u * back); }

#endif
