// Sorting the file list by name, in place; marks and specification indexes
// move with their entries.
#ifndef TARVELLO_MENU_SORT_H
#define TARVELLO_MENU_SORT_H

#include <stdint.h>

void sortAscending(int16_t lo, int16_t hi);
void sortDescending(int16_t lo, int16_t hi);
void swapEntries(int16_t a, int16_t b);

#endif
