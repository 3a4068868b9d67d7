// The help screen of the menu.
#ifndef TARVELLO_MENU_HELP_H
#define TARVELLO_MENU_HELP_H

// Shows what the keys and the mouse do until a key or a button; the key or
// the press that closes it is used up.
void showHelp();

#endif
