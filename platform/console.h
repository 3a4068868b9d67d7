// Console: the 80 x 25 colour text screen, the keyboard and the delay.
// Positions count from 1, column first. A text attribute is fore + 16 * back.
#ifndef TARVELLO_PLATFORM_CONSOLE_H
#define TARVELLO_PLATFORM_CONSOLE_H

#include <stdint.h>

enum { screenColumns = 80, screenRows = 25 };

// Starts the console. The current text attribute becomes the attribute of the
// cell under the cursor without its blink bit (80h).
void consoleStart();

uint8_t textAttr();
void setTextAttr(uint8_t attr);

// Clears the whole screen in the current attribute; the cursor goes to 1,1.
void clearScreen();

// Moves the cursor; a position outside the screen is ignored.
void gotoXY(int column, int row);
int whereX();
int whereY();

// Writes characters at the cursor in the current attribute. Carriage return
// (13) goes to column 1, line feed (10) one row down, backspace (8) one column
// left but not past column 1 (line input erases with 8, blank, 8), bell (7) is
// not shown; every other code is a character of code page 437. Past column 80
// the text continues on the next row; below row 25 the screen scrolls up one
// row. Both consoles share this teletype (platform/shared/teletype.h).
void writeText(const char* s, int n);
void writeChar(char c);
void writeZ(const char* z);
// Ends the line: CR LF.
void writeLineEnd();
// The text and CR LF.
void writeLine(const char* z);

// True when a key is waiting in the keyboard buffer (INT 16h 01h).
bool keyPressed();
// Takes one key from the buffer, waiting when it is empty (INT 16h 00h). An
// extended key arrives as two reads: 0, then its scan code. Ctrl-C and
// Ctrl-Break are one key, 3 (keyCtrlC), also when DOS noticed them first (INT
// 23h) or the BIOS did (INT 1Bh, the break flag at 0040:0071, the 0000h it
// puts into the buffer): each press arrives once.
uint8_t readKey();
// Forgets a Ctrl-C or Ctrl-Break that DOS or the BIOS noted (INT 23h, INT
// 1Bh, the flag at 0040:0071) and no key read has taken yet. The keyboard
// buffer is not looked at: one key left there is taken as any other.
void discardBreaks();

// Waits for the key a report asks for before the program ends ("[Press any
// key to continue]"), as readKey does. Where no key can come any more (on
// the host: standard input at its end) the wait ends at once.
void waitKeyBeforeEnd();
// Begins a report that asks for a key before the program goes on or ends:
// true when the key is to be asked for and waited for. False on the host
// where standard output is not a terminal (a file, a pipe): nobody sees
// the question, so the report's line goes to standard error, and nothing
// is waited for.
bool reportWaitsForKey();

// Reads one line with echo and the console's line editing (Backspace removes
// the last character from the line and the screen, also back across the wrap
// onto the row above; Enter ends). At most max characters are kept; the line
// end is not stored. Returns the number of characters kept, or -1 when
// Ctrl-C (or Ctrl-Break) abandoned the line.
int readLine(char* buffer, int max);

// The text cursor while a full screen waits for keys: hidden (INT 10h 01h with
// CX = 2000h), or back in the shape it had before it was first hidden. Every
// end of the program gives the shape back.
void setCursorHidden(bool hidden);

// Waits the given number of milliseconds.
void delayMs(uint16_t ms);

#endif
