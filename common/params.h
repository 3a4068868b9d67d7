// The command-line parameters: the words of the DOS command tail, separated
// by one or more characters with codes up to 32.
#ifndef TARVELLO_COMMON_PARAMS_H
#define TARVELLO_COMMON_PARAMS_H

#include "common/text.h"

// Number of words in the command tail.
int paramCount();
// Word i (1-based); empty when there is no such word.
void paramStr(int i, Text255& out);
// True when the command line is exactly one parameter equal to z.
bool singleParamIs(const char* z);

// The requests both programs answer: "?", "/?", "/", "/h" or "/H" for the
// usage, "/ver" or "/VER" for the version.
bool isUsageRequest();
bool isVersionRequest();

#endif
