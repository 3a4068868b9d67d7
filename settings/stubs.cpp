// Placeholders until the switches, the readers, the screens and the error
// report land.
#include "platform/console.h"
#include "platform/runtime.h"
#include "settings/errors.h"
#include "settings/params.h"
#include "settings/reading.h"
#include "settings/usage.h"

void readCommandLine() {}
void readConfigFile(const Text255&) {}
void handleVersionRequest() {}
void showUsage() { haltProgram(0); }
void errorText(int16_t, ErrorText& out) { out.clear(); }
void reportError(int16_t number, int16_t) {
    if (number <= 0) return;
    readKey();
    haltProgram(number);
}
