// Clock: the time of day as DOS reports it.
#ifndef TARVELLO_PLATFORM_CLOCK_H
#define TARVELLO_PLATFORM_CLOCK_H

#include <stdint.h>

struct TimeOfDay {
    uint8_t hour;        // 0 to 23
    uint8_t minute;      // 0 to 59
    uint8_t second;      // 0 to 59
    uint8_t hundredths;  // 0 to 99
};

// INT 21h 2Ch.
TimeOfDay timeOfDay();

#endif
