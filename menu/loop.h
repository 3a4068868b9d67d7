// The interaction loop.
#ifndef TARVELLO_MENU_LOOP_H
#define TARVELLO_MENU_LOOP_H

// Runs the menu until Escape.
void runMenu();

#endif
