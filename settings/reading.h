// Reading the settings from the configuration file and the command line.
#ifndef TARVELLO_SETTINGS_READING_H
#define TARVELLO_SETTINGS_READING_H

#include <stdint.h>

#include "common/text.h"

// Sets the settings from the configuration file (CONFIG.TR, or the one that
// /@ names) and then from the command-line switches.
void readCommandLine(uint8_t reportAttr);
// Applies every line of the file as a switch; an open failure ends the
// program through reportError, in reportAttr (the attribute the program
// started with).
void readConfigFile(const Text255& name, uint8_t reportAttr);
// True when a directory search with every attribute bit finds the name.
bool fileExists(const Text255& name);

#endif
