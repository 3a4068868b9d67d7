// The menu screen: one page of the file list, the title and the key bar.
#ifndef TARVELLO_MENU_SCREEN_H
#define TARVELLO_MENU_SCREEN_H

#include <stdint.h>

// The page's geometry, in screen positions (column first, both from 1).
enum {
    pageEntries = 120,  // six columns of twenty
    columnEntries = 20,
    columnWidth = 13,  // a name of 8.3 and the gap after it
    titleRow = 1,
    firstEntryRow = 2,  // entries on rows 2 to 21
    lastEntryRow = firstEntryRow + columnEntries - 1,
    keyBarRow = 22,  // the key bar on rows 22 to 24
    keyBarRows = 3,
};

// Clears the screen and draws the title, the entries of the page that starts
// at pageStart (current under the bar when it lies there) and the key bar.
void drawPage(int16_t current, int16_t pageStart);
// Redraws one entry of the page that starts at pageStart, under the bar or plain.
void drawEntry(int16_t index, int16_t pageStart, bool highlighted);

#endif
