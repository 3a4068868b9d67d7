// The PC's sixteen text colours as a terminal shows them, for reading the
// terminal tests' screens back: written out from the VGA palette and the
// xterm colour numbers, not taken from the front end that is tested.
#ifndef TARVELLO_TESTS_E2E_PC_COLOURS_H
#define TARVELLO_TESTS_E2E_PC_COLOURS_H

#include <cstdint>

namespace e2e {

// The VGA text palette as red, green, blue.
inline constexpr uint8_t vgaPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
// The xterm 256-colour numbers standing for the PC colours.
inline constexpr int xterm256ForPc[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// ANSI colour number (red first) to PC colour (blue first).
inline constexpr int pcForAnsi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The PC colour of an xterm 256-colour number or of a direct colour; -1 for
// none.
inline int pcForXterm256(int number) {
    for (int k = 0; k < 16; ++k)
        if (xterm256ForPc[k] == number) return k;
    return -1;
}
inline int pcForRgb(uint8_t red, uint8_t green, uint8_t blue) {
    for (int k = 0; k < 16; ++k)
        if (vgaPalette[k][0] == red && vgaPalette[k][1] == green && vgaPalette[k][2] == blue) return k;
    return -1;
}

}  // namespace e2e

#endif
