// Start-up and main flow of TRX.
#ifndef TARVELLO_MENU_STARTUP_H
#define TARVELLO_MENU_STARTUP_H

#include <stdint.h>

// The attribute in force when TRX started.
extern uint8_t savedTextAttr;

// The whole program: never returns; every end goes through the run time.
[[noreturn]] void trxMain();

#endif
