// The switch syntax shared by the command line and the configuration file:
// a lead character (never examined), a switch letter and a value.
#ifndef TARVELLO_SETTINGS_SWITCHES_H
#define TARVELLO_SETTINGS_SWITCHES_H

#include <stdint.h>

#include "common/text.h"

// Applies one command-line parameter (fromCommandLine true) or one line of the
// configuration file to the settings. Meaningless switches change nothing.
void applySwitch(const Text255& text, bool fromCommandLine);

// Applies the value of an /A switch (the switch from its third character on):
// a slot character and a number; sets at most one colour slot.
void applyColourSwitch(const Text255& value);

// Reads a 32-bit signed number: leading blanks, an optional sign, then decimal
// digits or "$" and hexadecimal digits, and nothing after them. False (with
// value 0) when the text is not such a number or does not fit.
bool readNumber(const Text255& text, int32_t& value);

#endif
