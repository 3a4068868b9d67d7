// Reading the settings from the configuration file and the command line.
#ifndef TARVELLO_SETTINGS_READING_H
#define TARVELLO_SETTINGS_READING_H

#include "common/text.h"

// Sets the settings from the configuration file (CONFIG.TR, or the one that
// /@ names) and then from the command-line switches.
void readCommandLine();
// Applies every line of the file as a switch; an open failure ends the
// program through reportError.
void readConfigFile(const Text255& name);
// True when a directory search with every attribute bit finds the name.
bool fileExists(const Text255& name);

#endif
