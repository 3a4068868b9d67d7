// The usage and version screens.
#ifndef TARVELLO_SETTINGS_USAGE_H
#define TARVELLO_SETTINGS_USAGE_H

// With the single parameter "/ver" or "/VER": the version screen, exit code 0.
void handleVersionRequest();
// The usage screen, exit code 0.
[[noreturn]] void showUsage();

#endif
