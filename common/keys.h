// Key codes as the keyboard delivers them: a plain key is its character code,
// an extended key the code 0 followed by its scan code.
#ifndef TARVELLO_COMMON_KEYS_H
#define TARVELLO_COMMON_KEYS_H

#include <stdint.h>

// Ctrl-C, and Ctrl-Break, which the console hands over as Ctrl-C.
enum : uint8_t { keyCtrlC = 3, keyBackspace = 8, keyEnter = 13, keyEscape = 27 };

// Scan codes of the extended keys.
enum : uint8_t {
    scanHome = 0x47,
    scanUp = 0x48,
    scanPgUp = 0x49,
    scanLeft = 0x4B,
    scanRight = 0x4D,
    scanEnd = 0x4F,
    scanDown = 0x50,
    scanPgDn = 0x51,
};

#endif
