// The interaction loop.
#ifndef TARVELLO_MENU_MENU_H
#define TARVELLO_MENU_MENU_H

// Runs the menu until Escape.
void runMenu();

#endif
