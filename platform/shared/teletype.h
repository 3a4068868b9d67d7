// The console's teletype, one for both platforms: what each control code does
// and how the cursor moves, over two services that each console gives.
#ifndef TARVELLO_PLATFORM_SHARED_TELETYPE_H
#define TARVELLO_PLATFORM_SHARED_TELETYPE_H

#include <stdint.h>

// The cursor that the teletype moves, column and row from 1.
extern int teletypeColumn, teletypeRow;

// Writes n characters at the cursor (moved on) in attribute attr: 13 to
// column 1, 10 one row down, 8 one column left (not past column 1), 7 not
// shown, every other code a character; past the last column on the next row,
// below the last row the screen scrolls up one row.
void teletypeWrite(const char* s, int n, uint8_t attr);

// The console's two services under it.
void consolePutCell(int column, int row, uint8_t ch, uint8_t attr);
// Moves every row up one; the last row becomes blanks in attr.
void consoleScrollUp(uint8_t attr);

#endif
