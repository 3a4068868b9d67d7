// Running the command for entries of the file list.
#ifndef TARVELLO_LAUNCH_RUN_H
#define TARVELLO_LAUNCH_RUN_H

#include <stdint.h>

#include "common/text.h"

void pathPrefix(int16_t entry, Text255& out);
void fileParameters(int16_t entry, Text255& out);
void runProgram(const Text255& program, const Text255& parameters);
void runForChosenFiles(int16_t current);
void runScreenSaver();
void commandPreview(int16_t entry, Text255& out);

#endif
