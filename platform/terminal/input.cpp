#include "platform/terminal/input.h"

#include "platform/terminal/cp437.h"

namespace terminal {

namespace {

// Scan codes of the US keyboard for the printable characters 32 to 126.
// clang-format off
const uint8_t charScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34,
    0x35,                                                               // space to /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,  // 0 to 9
    0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, 0x03,                          // : to @
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // A to Z
    0x1A, 0x2B, 0x1B, 0x07, 0x0C, 0x29,                                // [ to `
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // a to z
    0x1A, 0x2B, 0x1B, 0x29};                                           // { to ~
// clang-format on

const uint16_t escapeKey = 0x011B, enterKey = 0x1C0D, backspaceKey = 0x0E08, tabKey = 0x0F09;

// The cursor keys with their BIOS scan codes: plain (and with Shift), with
// Ctrl, with Alt.
enum Named { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kNone };
// clang-format off
const uint8_t namedScan[10][3] = {
    {0x48, 0x8D, 0x98}, {0x50, 0x91, 0xA0}, {0x4D, 0x74, 0x9D}, {0x4B, 0x73, 0x9B},
    {0x47, 0x77, 0x97}, {0x4F, 0x75, 0x9F}, {0x49, 0x84, 0x99}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3}};
// clang-format on

// xterm's modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl).
bool hasCtrl(int mod) { return mod > 1 && ((mod - 1) & 4); }
bool hasAlt(int mod) { return mod > 1 && ((mod - 1) & 2); }
bool hasShift(int mod) { return mod > 1 && ((mod - 1) & 1); }

uint16_t extended(uint8_t scan) { return uint16_t(scan << 8); }

uint16_t namedKey(Named k, int mod) { return extended(namedScan[k][hasCtrl(mod) ? 1 : hasAlt(mod) ? 2 : 0]); }

// F1 to F12: plain, Shift, Ctrl, Alt.
uint16_t functionKey(int n, int mod) {
    int base = n <= 10 ? 0x3B + n - 1 : 0x85 + n - 11;
    int step = n <= 10 ? 10 : 2;
    if (hasCtrl(mod)) return extended(uint8_t(base + (n <= 10 ? 0x23 : 4)));
    if (hasAlt(mod)) return extended(uint8_t(base + (n <= 10 ? 0x2D : 6)));
    if (hasShift(mod)) return extended(uint8_t(base + (n <= 10 ? 0x19 : step)));
    return extended(uint8_t(base));
}

void pushKey(std::vector<InputEvent>& out, uint16_t key) { out.push_back(InputEvent{InputEvent::Key, key, 0, 0, 0}); }

// A mouse report: cb as xterm encodes it (button in bits 0-1, 32 for
// motion, 64 and up for the wheel), release for SGR's final "m".
void pushMouse(std::vector<InputEvent>& out, int cb, int column, int row, bool release) {
    if (cb < 0 || (cb & (64 | 128))) return;  // the wheel has no INT 33h counterpart
    int button = cb & 3;
    static const int bit[3] = {0, 2, 1};  // xterm: left, middle, right
    InputEvent e{InputEvent::MouseMotion, 0, 0, column, row};
    if (release)
        e.kind = button == 3 ? InputEvent::MouseReleaseAll : InputEvent::MouseRelease;
    else if (cb & 32)
        e.kind = InputEvent::MouseMotion;
    else
        e.kind = button == 3 ? InputEvent::MouseReleaseAll : InputEvent::MousePress;
    if (button < 3) e.button = bit[button];
    out.push_back(e);
}

Named tildeKey(int n) {
    switch (n) {
    case 1:
    case 7:
        return kHome;
    case 2:
        return kIns;
    case 3:
        return kDel;
    case 4:
    case 8:
        return kEnd;
    case 5:
        return kPgUp;
    case 6:
        return kPgDn;
    default:
        return kNone;
    }
}

// F1 to F12 of the "CSI n ~" form; 0 for other numbers.
int tildeFunction(int n) {
    static const int f[25] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 0, 11, 12};
    return n >= 0 && n < 25 ? f[n] : 0;
}

uint16_t altKey(uint8_t ch) {
    if (ch >= 'a' && ch <= 'z') ch = uint8_t(ch - 32);
    if (ch >= 'A' && ch <= 'Z') return extended(charScan[ch - 32]);
    if (ch >= '1' && ch <= '9') return extended(uint8_t(0x78 + ch - '1'));
    if (ch == '0') return extended(0x81);
    if (ch == '-') return extended(0x82);
    if (ch == '=') return extended(0x83);
    return 0;
}

}  // namespace

uint16_t biosKeyForChar(uint8_t ch) {
    if (ch >= 32 && ch < 127) return uint16_t(ch | (charScan[ch - 32] << 8));
    return ch;
}

void InputDecoder::feed(const char* bytes, size_t n) { pending.append(bytes, n); }

void InputDecoder::take(std::vector<InputEvent>& out, bool flush) {
    while (!pending.empty()) {
        size_t used = decodeOne(out, flush);
        if (used == 0) break;
        pending.erase(0, used);
    }
    // An overlong sequence or a string broken off by a pause: what comes
    // next is typed anew.
    if (flush) {
        skipping = false;
        inString = false;
    }
}

size_t InputDecoder::skipString(bool flush) {
    size_t i = 0;
    for (; i < pending.size(); ++i) {
        uint8_t c = uint8_t(pending[i]);
        if (c == 0x07 || c == 0x18 || c == 0x1A) {
            inString = false;
            return i + 1;
        }
        if (c != 0x1B) continue;
        if (i + 1 == pending.size()) {
            if (i > 0) return i;  // the body goes; the Escape waits for its next byte
            if (!flush) return 0;
            inString = false;  // a pause: the Escape is the key
            return 0;
        }
        inString = false;
        return pending[i + 1] == '\\' ? i + 2 : i;
    }
    return i;
}

size_t InputDecoder::decodeOne(std::vector<InputEvent>& out, bool flush) {
    if (inString) {
        size_t used = skipString(flush);
        if (used > 0 || inString) return used;
        // Ended by an Escape that begins something else: decoded now.
    }
    uint8_t b = uint8_t(pending[0]);
    if (skipping) {
        size_t i = 0;
        while (i < pending.size() && uint8_t(pending[i]) >= 0x20 && uint8_t(pending[i]) <= 0x3F) ++i;
        if (i == pending.size()) return i;
        skipping = false;
        b = uint8_t(pending[i]);
        if (b >= 0x40 && b <= 0x7E) return i + 1;  // its final byte
        if (i > 0) return i;                       // broken off by a control character, which counts on its own
    }
    // A terminal that sends CR LF for Enter: the LF that comes next, now or
    // in a later read, belongs to the CR's Enter.
    bool lfOfCr = afterCr;
    afterCr = false;
    if (b == 0x1B) return decodeEscape(out, flush);
    if (b == '\r') {
        pushKey(out, enterKey);
        afterCr = true;
        return 1;
    }
    if (b == '\n') {
        if (lfOfCr) return 1;
        pushKey(out, enterKey);
        return 1;
    }
    if (b == 0x7F || b == 0x08) {
        pushKey(out, backspaceKey);
        return 1;
    }
    if (b == '\t') {
        pushKey(out, tabKey);
        return 1;
    }
    if (b == 0) {
        pushKey(out, 0x0300);  // Ctrl-2
        return 1;
    }
    if (b < 27) {  // Ctrl-A to Ctrl-Z: the letter's scan code
        pushKey(out, uint16_t(b | (charScan['A' + b - 1 - 32] << 8)));
        return 1;
    }
    if (b < 32) {
        static const uint8_t scans[4] = {0x2B, 0x1B, 0x07, 0x0C};  // Ctrl \ ] ^ _
        pushKey(out, uint16_t(b | (scans[b - 28] << 8)));
        return 1;
    }
    if (b < 0x80) {
        pushKey(out, biosKeyForChar(b));
        return 1;
    }
    if (!utf8) {
        pushKey(out, b);
        return 1;
    }
    size_t len = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (len == 0) return 1;  // not a lead byte: dropped
    uint32_t u = b & (0x7F >> len);
    for (size_t i = 1; i < len; ++i) {
        if (i >= pending.size()) return flush ? pending.size() : 0;
        uint8_t c = uint8_t(pending[i]);
        if ((c & 0xC0) != 0x80) return i;  // broken sequence: dropped
        u = (u << 6) | (c & 0x3F);
    }
    static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (u < least[len] || u > 0x10FFFF) return len;  // an over-long form: dropped
    // Typed or pasted text gives characters, never control keys: the glyphs
    // the screen shows for codes 1 to 31 and 127 (a pasted "<-" arrow is
    // 1Bh, Escape; a note is 0Dh, Enter) are not produced from input.
    int code = unicodeToCp437(u);
    if (code >= 32 && code != 127) pushKey(out, uint16_t(code));  // no scan code, as for Alt + keypad digits
    return len;
}

size_t InputDecoder::decodeEscape(std::vector<InputEvent>& out, bool flush) {
    size_t n = pending.size();
    if (n == 1) {
        if (!flush) return 0;
        pushKey(out, escapeKey);
        return 1;
    }
    uint8_t c = uint8_t(pending[1]);
    if (c == '[') return decodeCsi(out, flush);
    // OSC, DCS, APC and PM: a string that is dropped whole. Escape and the
    // letter alone (Alt-P) is a key.
    if (c == ']' || c == 'P' || c == '_' || c == '^') {
        if (n == 2 && !flush) return 0;
        if (n > 2) {
            inString = true;
            return 2;
        }
    }
    if (c == 'O') {
        size_t i = 2;
        int mod = 1;
        while (i < n && ((pending[i] >= '0' && pending[i] <= '9') || pending[i] == ';')) {
            if (i >= maxSequence) {
                skipping = true;
                return i;
            }
            if (pending[i] != ';') mod = pending[i] - '0';
            ++i;
        }
        if (i >= n) {
            if (!flush) return 0;
            if (n == 2) {
                pushKey(out, altKey('O'));
                return 2;
            }
            return n;
        }
        uint8_t f = uint8_t(pending[i]);
        switch (f) {
        case 'A':
            pushKey(out, namedKey(kUp, mod));
            break;
        case 'B':
            pushKey(out, namedKey(kDown, mod));
            break;
        case 'C':
            pushKey(out, namedKey(kRight, mod));
            break;
        case 'D':
            pushKey(out, namedKey(kLeft, mod));
            break;
        case 'H':
            pushKey(out, namedKey(kHome, mod));
            break;
        case 'F':
            pushKey(out, namedKey(kEnd, mod));
            break;
        case 'P':
        case 'Q':
        case 'R':
        case 'S':
            pushKey(out, functionKey(f - 'P' + 1, mod));
            break;
        // rxvt: Ctrl with the arrows.
        case 'a':
            pushKey(out, namedKey(kUp, 5));
            break;
        case 'b':
            pushKey(out, namedKey(kDown, 5));
            break;
        case 'c':
            pushKey(out, namedKey(kRight, 5));
            break;
        case 'd':
            pushKey(out, namedKey(kLeft, 5));
            break;
        // The keypad in application mode.
        case 'M':
            pushKey(out, enterKey);
            break;
        case 'X':
            pushKey(out, biosKeyForChar('='));
            break;
        default:
            if (f >= 'j' && f <= 'y') pushKey(out, biosKeyForChar(uint8_t("*+,-./0123456789"[f - 'j'])));
            break;
        }
        return i + 1;
    }
    uint16_t alt = altKey(c);
    if (alt) {
        pushKey(out, alt);
        return 2;
    }
    pushKey(out, escapeKey);
    return 1;
}

size_t InputDecoder::decodeCsi(std::vector<InputEvent>& out, bool flush) {
    size_t n = pending.size();
    if (n == 2) {
        if (!flush) return 0;
        pushKey(out, escapeKey);
        return 1;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pending.data());
    if (p[2] == 'M') {  // X10 mouse: three bytes, each value + 32
        if (n < 6) return flush ? n : 0;
        pushMouse(out, p[3] - 32, p[4] - 32, p[5] - 32, false);
        return 6;
    }
    if (p[2] == '[') {  // the Linux console's F1 to F5
        if (n < 4) return flush ? n : 0;
        if (p[3] >= 'A' && p[3] <= 'E') pushKey(out, functionKey(p[3] - 'A' + 1, 1));
        return 4;
    }
    size_t i = 2;
    uint8_t priv = 0;
    if (p[i] >= '<' && p[i] <= '?') priv = p[i++];
    int params[8];
    int count = 0;
    bool inNumber = false;
    bool sub = false;
    uint8_t final = 0;
    for (; i < n; ++i) {
        if (i >= maxSequence) {
            skipping = true;  // overlong: the rest up to its final byte goes too
            return i;
        }
        uint8_t b = p[i];
        if (b >= '0' && b <= '9') {
            if (sub) continue;
            if (!inNumber) {
                if (count < 8) params[count] = 0;
                ++count;
                inNumber = true;
            }
            if (count <= 8 && params[count - 1] < 100000) params[count - 1] = params[count - 1] * 10 + (b - '0');
        } else if (b == ';') {
            if (!inNumber) {
                if (count < 8) params[count] = -1;
                ++count;
            }
            inNumber = false;
            sub = false;
        } else if (b == ':') {
            sub = true;  // sub-parameters carry nothing a DOS key needs
        } else if (b == '$' && priv == 0 && count > 0) {
            final = b;  // rxvt: Shift with a "CSI n ~" key
            break;
        } else if (b >= 0x20 && b <= 0x2F) {
            continue;
        } else if (b >= 0x40 && b <= 0x7E) {
            final = b;
            break;
        } else {
            return i;  // broken off by a control character: dropped
        }
    }
    if (!final) return flush ? n : 0;
    size_t used = i + 1;
    if (count > 8) count = 8;
    auto param = [&](int k, int dflt) { return k < count && params[k] >= 0 ? params[k] : dflt; };

    if (priv == '<') {
        if ((final == 'M' || final == 'm') && count >= 3)
            pushMouse(out, param(0, -1), param(1, 1), param(2, 1), final == 'm');
        return used;
    }
    if (priv) return used;  // replies to requests never made
    int mod = param(1, 1);
    switch (final) {
    case 'M':
        if (count >= 3) pushMouse(out, param(0, 0) - 32, param(1, 1), param(2, 1), false);  // urxvt 1015
        break;
    case 'A':
        pushKey(out, namedKey(kUp, mod));
        break;
    case 'B':
        pushKey(out, namedKey(kDown, mod));
        break;
    case 'C':
        pushKey(out, namedKey(kRight, mod));
        break;
    case 'D':
        pushKey(out, namedKey(kLeft, mod));
        break;
    case 'H':
        pushKey(out, namedKey(kHome, mod));
        break;
    case 'F':
        pushKey(out, namedKey(kEnd, mod));
        break;
    case 'Z':
        pushKey(out, 0x0F00);
        break;  // Shift-Tab
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
        pushKey(out, functionKey(final - 'P' + 1, mod));
        break;
    // rxvt: Shift with the arrows.
    case 'a':
        pushKey(out, namedKey(kUp, 2));
        break;
    case 'b':
        pushKey(out, namedKey(kDown, 2));
        break;
    case 'c':
        pushKey(out, namedKey(kRight, 2));
        break;
    case 'd':
        pushKey(out, namedKey(kLeft, 2));
        break;
    case '~':
    case '$':
    case '^':
    case '@': {
        int k = param(0, 0);
        if (final == '$') mod = 2;
        if (final == '^') mod = 5;
        if (final == '@') mod = 6;
        Named named = tildeKey(k);
        if (named != kNone)
            pushKey(out, namedKey(named, mod));
        else if (int f = tildeFunction(k))
            pushKey(out, functionKey(f, mod));
        break;
    }
    case 'u': {  // keys reported by their character code
        int code = param(0, 0);
        if (code == 27)
            pushKey(out, escapeKey);
        else if (code == 13)
            pushKey(out, enterKey);
        else if (code == 9)
            pushKey(out, tabKey);
        else if (code == 127 || code == 8)
            pushKey(out, backspaceKey);
        else if (code >= 32 && code < 127) {
            if (hasCtrl(mod) && ((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
                pushKey(out, uint16_t((code & 0x1F) | (charScan[(code & ~0x20) - 32] << 8)));
            else if (hasAlt(mod) && altKey(uint8_t(code)))
                pushKey(out, altKey(uint8_t(code)));
            else
                pushKey(out, biosKeyForChar(uint8_t(code)));
        }
        break;
    }
    default:
        break;  // focus reports, keypad 5 and the like
    }
    return used;
}

}  // namespace terminal
