// The terminal input decoder on arbitrary bytes.
//
// Byte 0: bit 0 the terminal's character set (1 UTF-8, 0 one byte a
// character); the rest seeds the cutting. The remaining bytes are what the
// terminal sends. They are decoded fed whole and fed in random pieces (each
// piece taken as it comes, one flush at the end): the events must be the same.
// Every key whose character is a control code (1 to 31, 127) must carry a
// scan code: such a code comes only from a control key, never from a
// character typed or pasted.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/input.h"

using terminal::InputDecoder;
using terminal::InputEvent;

namespace {

std::string describe(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) {
        char item[64];
        std::snprintf(item, sizeof item, " %d:%04X:%d:%d:%d", int(e.kind), e.key, e.button, e.column, e.row);
        s += item;
    }
    return s;
}

bool same(const InputEvent& a, const InputEvent& b) {
    return a.kind == b.kind && a.key == b.key && a.button == b.button && a.column == b.column && a.row == b.row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool utf8 = data[0] & 1;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;

    std::vector<InputEvent> whole;
    {
        InputDecoder d(utf8);
        d.feed(bytes, n);
        d.take(whole, false);
        d.take(whole, true);
        if (d.incomplete()) abort();
    }

    // Pieces of 1 to 80 bytes, mostly short, from a generator seeded by the input.
    uint32_t state = 2166136261u ^ data[0];
    for (size_t i = 0; i < n; ++i) state = (state ^ uint8_t(bytes[i])) * 16777619u;
    std::vector<InputEvent> pieces;
    {
        InputDecoder d(utf8);
        for (size_t at = 0; at < n;) {
            state = state * 1103515245u + 12345u;
            uint32_t r = state >> 16;
            size_t len = (r & 3) ? 1 + r % 8 : 1 + r % 80;
            if (len > n - at) len = n - at;
            d.feed(bytes + at, len);
            d.take(pieces, false);
            at += len;
        }
        d.take(pieces, true);
    }

    bool equal = whole.size() == pieces.size();
    for (size_t i = 0; equal && i < whole.size(); ++i) equal = same(whole[i], pieces[i]);
    if (!equal) {
        std::fprintf(stderr, "whole: %s\npieces:%s\n", describe(whole).c_str(), describe(pieces).c_str());
        abort();
    }
    for (const InputEvent& e : whole) {
        if (e.kind != InputEvent::Key) continue;
        uint8_t ch = uint8_t(e.key & 0xFF);
        if (((ch >= 1 && ch <= 31) || ch == 127) && (e.key >> 8) == 0) {
            std::fprintf(stderr, "control code %02X without a scan code\n", ch);
            abort();
        }
    }
    return 0;
}
