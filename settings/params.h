// The command-line parameters: the words of the DOS command tail, separated
// by one or more characters with codes up to 32.
#ifndef TARVELLO_SETTINGS_PARAMS_H
#define TARVELLO_SETTINGS_PARAMS_H

#include "common/text.h"

// Number of words in the command tail.
int paramCount();
// Word i (1-based); empty when there is no such word.
void paramStr(int i, Text255& out);
// True when the command line is exactly one parameter equal to z.
bool singleParamIs(const char* z);

#endif
