// Code page 437 as Unicode: how the cells of the DOS screen look on a terminal.
#ifndef TARVELLO_TERMINAL_CP437_H
#define TARVELLO_TERMINAL_CP437_H

#include <cstdint>
#include <string>

namespace terminal {

// The Unicode character that a cell with this code shows in text mode. Codes
// 1 to 31 and 127 are the glyphs the video font has for them; 0 shows blank.
uint32_t cp437ToUnicode(uint8_t code);
// The code page 437 code of a Unicode character; -1 when it has none.
int unicodeToCp437(uint32_t u);
// Appends the character as UTF-8, or, when the terminal cannot show UTF-8, as
// the nearest printable ASCII character.
void appendCp437(std::string& out, uint8_t code, bool utf8);
void appendUtf8(std::string& out, uint32_t u);

}  // namespace terminal

#endif
