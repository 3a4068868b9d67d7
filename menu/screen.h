// The menu screen: one page of the file list, the title and the key bar.
#ifndef TARVELLO_MENU_SCREEN_H
#define TARVELLO_MENU_SCREEN_H

#include <stdint.h>

enum { pageEntries = 120, columnEntries = 20 };

// Clears the screen and draws the title, the entries of the page that starts
// at pageStart (current under the bar when it lies there) and the key bar.
void drawPage(int16_t current, int16_t pageStart);
// Redraws one entry of the page that starts at pageStart, under the bar or plain.
void drawEntry(int16_t index, int16_t pageStart, bool highlighted);

#endif
