// Terminal input as DOS keys and mouse reports.
//
// Bytes from the terminal are decoded into BIOS key words (character in the
// low byte, scan code in the high byte; an extended key has character 0) and
// mouse reports (xterm's SGR 1006, X10 and urxvt 1015 forms).
#ifndef TARVELLO_TERMINAL_INPUT_H
#define TARVELLO_TERMINAL_INPUT_H

#include <cstdint>
#include <string>
#include <vector>

namespace terminal {

struct InputEvent {
    enum Kind { Key, MousePress, MouseRelease, MouseReleaseAll, MouseMotion } kind;
    uint16_t key;  // Key: the BIOS key word
    int button;    // press and release: INT 33h bit number (0 left, 1 right, 2 middle)
    int column;    // mouse: terminal cell, 1-based
    int row;
};

class InputDecoder {
public:
    // utf8: the terminal sends UTF-8 (else each byte is one code page 437
    // character).
    explicit InputDecoder(bool utf8 = true) : utf8(utf8) {}
    void feed(const char* bytes, size_t n);
    // Decodes what is complete. With flush, an unfinished sequence is decoded
    // as far as it goes: a lone Escape is the Escape key.
    // Without flush the result never depends on how the bytes were cut into
    // feeds: a CR is Enter at once and an LF that comes next belongs to it,
    // and a sequence longer than maxSequence is dropped whole, up to and
    // including its final byte, however it arrives.
    void take(std::vector<InputEvent>& out, bool flush);
    // True when the bytes held end in the middle of a sequence.
    bool incomplete() const { return !pending.empty() || skipping || inString; }
    void clear() {
        pending.clear();
        skipping = false;
        inString = false;
        afterCr = false;
    }

    // The longest escape sequence decoded, in bytes from the Escape to the
    // final byte.
    static const size_t maxSequence = 64;

private:
    // Decodes one item at the front of pending; 0 when it is unfinished.
    size_t decodeOne(std::vector<InputEvent>& out, bool flush);
    size_t decodeEscape(std::vector<InputEvent>& out, bool flush);
    size_t decodeCsi(std::vector<InputEvent>& out, bool flush);
    bool utf8;
    std::string pending;
    // Inside an overlong sequence: its parameter and intermediate bytes are
    // dropped up to its final byte.
    bool skipping = false;
    // Inside a control string (OSC, DCS, APC or PM: a terminal's reply, a
    // paste's title): its bytes are dropped up to its end, BEL or ST (or CAN
    // or SUB, which cancel it; another Escape ends it and counts).
    bool inString = false;
    // Drops what pending holds of a control string from its front; 0 when
    // it must wait for the byte after an Escape.
    size_t skipString(bool flush);
    bool afterCr = false;  // the last byte decoded was a CR
};

// The BIOS key word of a plain character typed on a US keyboard.
uint16_t biosKeyForChar(uint8_t ch);

}  // namespace terminal

#endif
