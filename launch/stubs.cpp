// Placeholders until running, the swap set-up and the swap-out land.
#include "launch/run.h"
#include "launch/swap.h"

void installSwapRelease() {}
void reserveSwapAtStartup() {}
void pathPrefix(int16_t, Text255& out) { out.clear(); }
void fileParameters(int16_t, Text255& out) { out.clear(); }
void runProgram(const Text255&, const Text255&) {}
void runForChosenFiles(int16_t) {}
void runScreenSaver() {}
void commandPreview(int16_t, Text255& out) { out.clear(); }
