// Start-up and main flow of TRX.
#ifndef TARVELLO_MENU_STARTUP_H
#define TARVELLO_MENU_STARTUP_H

#include <stdint.h>

// The attribute in force when TRX started.
extern uint8_t savedTextAttr;

// The whole program: never returns; every end goes through the run time.
[[noreturn]] void trxMain();

// The steps of the start-up, in the order trxMain takes them (the settings'
// defaults, setDefaults, and the version request come between the first two).
// The tests' programs start with the same steps.

// The services: the console, one reset of the mouse driver, the swap
// release and the swap space; the attribute in force kept in savedTextAttr.
void startServices();
// The file list's storage (empty), the mouse's state and the random seed.
void reserveMenu();
// The settings: from CONFIG.TR in the current directory when the command
// line is empty (the usage when there is no such file), else from the command
// line. Ends with error 901 when no command is set.
void readSettings();
// The list of the files the specifications name; error 18 when there is
// none, and a line before the menu when the list was cut.
void makeFileList();

#endif
