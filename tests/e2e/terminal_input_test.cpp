// Terminal input decoding, from the bytes real terminals send.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/terminal/input.h"

using terminal::InputDecoder;
using terminal::InputEvent;

namespace {

std::vector<uint16_t> keysOf(const std::string& bytes) {
    InputDecoder d;
    d.feed(bytes.data(), bytes.size());
    std::vector<InputEvent> events;
    d.take(events, true);
    std::vector<uint16_t> keys;
    for (const InputEvent& e : events)
        if (e.kind == InputEvent::Key) keys.push_back(e.key);
    return keys;
}

struct KeyCase {
    const char* terminal;
    std::string bytes;
    std::vector<uint16_t> keys;
};

TEST(TerminalInput, KeysBecomeBiosKeyWords) {
    const KeyCase cases[] = {
        {"xterm Up", "\x1b[A", {0x4800}},
        {"xterm Down", "\x1b[B", {0x5000}},
        {"xterm Right", "\x1b[C", {0x4D00}},
        {"xterm Left", "\x1b[D", {0x4B00}},
        {"xterm Home", "\x1b[H", {0x4700}},
        {"xterm End", "\x1b[F", {0x4F00}},
        {"application mode Up (xterm, tmux)", "\x1bOA", {0x4800}},
        {"application mode Down", "\x1bOB", {0x5000}},
        {"application mode Home", "\x1bOH", {0x4700}},
        {"application mode End", "\x1bOF", {0x4F00}},
        {"linux, screen, tmux Home", "\x1b[1~", {0x4700}},
        {"linux, screen, tmux End", "\x1b[4~", {0x4F00}},
        {"rxvt Home", "\x1b[7~", {0x4700}},
        {"rxvt End", "\x1b[8~", {0x4F00}},
        {"PgUp", "\x1b[5~", {0x4900}},
        {"PgDn", "\x1b[6~", {0x5100}},
        {"Insert", "\x1b[2~", {0x5200}},
        {"Delete", "\x1b[3~", {0x5300}},
        {"xterm F1", "\x1bOP", {0x3B00}},
        {"xterm F4", "\x1bOS", {0x3E00}},
        {"rxvt F1", "\x1b[11~", {0x3B00}},
        {"linux F1", "\x1b[[A", {0x3B00}},
        {"linux F5", "\x1b[[E", {0x3F00}},
        {"F5", "\x1b[15~", {0x3F00}},
        {"F10", "\x1b[21~", {0x4400}},
        {"F12", "\x1b[24~", {0x8600}},
        {"xterm Shift-F1", "\x1b[1;2P", {0x5400}},
        {"xterm Ctrl-Right", "\x1b[1;5C", {0x7400}},
        {"xterm Ctrl-Home", "\x1b[1;5H", {0x7700}},
        {"xterm Ctrl-PgDn", "\x1b[6;5~", {0x7600}},
        {"xterm Shift-Up is Up", "\x1b[1;2A", {0x4800}},
        {"rxvt Ctrl-Right", "\x1bOc", {0x7400}},
        {"rxvt Ctrl-PgDn", "\x1b[6^", {0x7600}},
        {"rxvt Shift-PgUp is PgUp", "\x1b[5$", {0x4900}},
        {"rxvt Shift-Up is Up", "\x1b[a", {0x4800}},
        {"Enter (CR)", "\r", {0x1C0D}},
        {"Enter from a pipe (LF)", "\n", {0x1C0D}},
        {"CR LF is one Enter", "\r\n", {0x1C0D}},
        {"keypad Enter", "\x1bOM", {0x1C0D}},
        {"lone Escape", "\x1b", {0x011B}},
        {"two Escapes", "\x1b\x1b", {0x011B, 0x011B}},
        {"Space", " ", {0x3920}},
        {"letters", "aZ", {0x1E61, 0x2C5A}},
        {"digit and punctuation", "1/", {0x0231, 0x352F}},
        {"Backspace as DEL", "\x7f", {0x0E08}},
        {"Backspace as Ctrl-H", "\b", {0x0E08}},
        {"Tab", "\t", {0x0F09}},
        {"Shift-Tab", "\x1b[Z", {0x0F00}},
        {"Ctrl-A", "\x01", {0x1E01}},
        {"Alt-X", "\x1bx", {0x2D00}},
        {"UTF-8 e acute is code 82h", "\xc3\xa9", {0x0082}},
        {"UTF-8 light shade is code B0h", "\xe2\x96\x91", {0x00B0}},
        {"a character code page 437 lacks is dropped", "\xe2\x82\xac", {}},
        {"focus report dropped", "\x1b[Ia", {0x1E61}},
        {"device attributes reply dropped", "\x1b[?1;2cb", {0x3062}},
        {"kitty Escape", "\x1b[27u", {0x011B}},
        {"two keys in one read", "\x1b[A\x1b[B", {0x4800, 0x5000}},
        {"sequence broken off by a key", "\x1b[1\rx", {0x1C0D, 0x2D78}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(keysOf(c.bytes), c.keys);
    }
}

TEST(TerminalInput, SequenceSplitAcrossReadsWaitsForItsEnd) {
    InputDecoder d;
    std::vector<InputEvent> events;
    for (const char* part : {"\x1b", "[1;", "5"}) {
        d.feed(part, std::strlen(part));
        d.take(events, false);
        EXPECT_TRUE(events.empty()) << part;
        EXPECT_TRUE(d.incomplete());
    }
    d.feed("C", 1);
    d.take(events, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 0x7400);
    EXPECT_FALSE(d.incomplete());
}

TEST(TerminalInput, EscapeAloneIsTheEscapeKeyOnceNothingFollows) {
    InputDecoder d;
    std::vector<InputEvent> events;
    d.feed("\x1b", 1);
    d.take(events, false);
    EXPECT_TRUE(events.empty());
    d.take(events, true);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 0x011B);
}

TEST(TerminalInput, TypedOrPastedTextNeverBecomesAControlKey) {
    // The glyphs the screen shows for codes 1 to 31 and 127 are characters
    // on the terminal; typed or pasted they give nothing, whatever they look like.
    const KeyCase cases[] = {
        {"left arrow U+2190 (the glyph of 1Bh, Escape)", "\xe2\x86\x90", {}},
        {"eighth note U+266A (0Dh, Enter)", "\xe2\x99\xaa", {}},
        {"inverse bullet U+25D8 (08h, Backspace)", "\xe2\x97\x98", {}},
        {"white circle U+25CB (09h, Tab)", "\xe2\x97\x8b", {}},
        {"smiling face U+263A (01h)", "\xe2\x98\xba", {}},
        {"house U+2302 (7Fh)", "\xe2\x8c\x82", {}},
        {"between letters", "a\xe2\x86\x90z", {0x1E61, 0x2C7A}},
        {"CR as an over-long form", "\xe0\x80\x8d", {}},
        {"letter as an over-long form", "\xe0\x81\x81", {}},
        {"C cedilla is code 80h", "\xc3\x87", {0x0080}},
        {"pound sign is code 9Ch", "\xc2\xa3", {0x009C}},
        {"no-break space is code FFh", "\xc2\xa0", {0x00FF}},
        {"full block is code DBh", "\xe2\x96\x88", {0x00DB}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.terminal);
        EXPECT_EQ(keysOf(c.bytes), c.keys);
    }
}

std::string eventsText(const std::vector<InputEvent>& events) {
    std::string s;
    for (const InputEvent& e : events) {
        char item[64];
        std::snprintf(item, sizeof item, "%d:%04X:%d:%d:%d ", int(e.kind), e.key, e.button, e.column, e.row);
        s += item;
    }
    return s;
}

// The events of bytes fed in the pieces that cuts give (each the length of
// the next piece), every piece taken as it comes, then one flush.
std::string eventsInPieces(const std::string& bytes, const std::vector<size_t>& cuts) {
    InputDecoder d;
    std::vector<InputEvent> events;
    size_t at = 0;
    for (size_t len : cuts) {
        d.feed(bytes.data() + at, len);
        d.take(events, false);
        at += len;
    }
    d.feed(bytes.data() + at, bytes.size() - at);
    d.take(events, false);
    d.take(events, true);
    return eventsText(events);
}

struct ChunkCase {
    const char* what;
    std::string bytes;
    std::vector<uint16_t> keys;
};

TEST(TerminalInput, ResultDoesNotDependOnHowTheBytesArrive) {
    const std::string params100 = [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += "1;";
        return s;
    }();
    const ChunkCase cases[] = {
        {"CR LF is one Enter", "\r\n", {0x1C0D}},
        {"CR LF and a key", "\r\nx", {0x1C0D, 0x2D78}},
        {"CR CR LF is two Enters", "\r\r\n", {0x1C0D, 0x1C0D}},
        {"LF CR is two Enters", "\n\r", {0x1C0D, 0x1C0D}},
        {"sequence of 64 bytes is decoded", "\x1b[" + std::string(59, '1') + ";1A", {0x4800}},
        {"sequence of 65 bytes is dropped whole", "\x1b[" + std::string(60, '1') + ";1Ax", {0x2D78}},
        {"100 parameters dropped up to the final byte", "\x1b[" + params100 + "Ax", {0x2D78}},
        {"over-long sequence with intermediate bytes", "\x1b[" + std::string(80, '2') + " $~y", {0x1579}},
        {"over-long application-mode sequence", "\x1bO" + std::string(70, '1') + "Px", {0x2D78}},
        {"over-long sequence broken off by Escape", "\x1b[" + std::string(70, '1') + "\x1b[B", {0x5000}},
        {"over-long sequence broken off by CR", "\x1b[" + std::string(70, '9') + "\r", {0x1C0D}},
        {"unknown sequence dropped whole", "\x1b[1;2;3zk", {0x256B}},
        {"reply with a private mark dropped whole", "\x1b[?62;22cm", {0x326D}},
        {"OSC ended by BEL dropped whole", "/T\x1b]0;xef\x07k", {0x352F, 0x1454, 0x256B}},
        {"OSC ended by ST dropped whole", "\x1b]11;rgb:0000/0000/0000\x1b\\k", {0x256B}},
        {"long OSC dropped whole", "\x1b]52;c;" + std::string(200, 'Q') + "\x07k", {0x256B}},
        {"DCS dropped whole", "\x1bP1$r0m\x1b\\k", {0x256B}},
        {"APC dropped whole", "\x1b_Gi=1;OK\x1b\\k", {0x256B}},
        {"PM dropped whole", "\x1b^privacy\x1b\\k", {0x256B}},
        {"string cancelled by CAN", "\x1b]0;ab\x18k", {0x256B}},
        {"string ended by another sequence", "\x1b]0;ab\x1b[Ak", {0x4800, 0x256B}},
        {"Alt-P alone is a key", "\x1bP", {0x1900}},
        {"UTF-8 character", "a\xc3\xa9z", {0x1E61, 0x0082, 0x2C7A}},
        {"keys and a mouse report", "\x1b[A\x1b[<0;10;5M\x1b[6~", {0x4800, 0x5100}},
    };
    for (const ChunkCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keysOf(c.bytes), c.keys);
        const std::string whole = eventsInPieces(c.bytes, {});
        // Cut once at every place, and byte by byte.
        for (size_t at = 1; at < c.bytes.size(); ++at) {
            SCOPED_TRACE(at);
            EXPECT_EQ(eventsInPieces(c.bytes, {at}), whole);
        }
        EXPECT_EQ(eventsInPieces(c.bytes, std::vector<size_t>(c.bytes.size(), 1)), whole);
        // Cut at every place of the first twelve bytes at once.
        if (c.bytes.size() <= 12) {
            for (unsigned mask = 0; mask < (1u << (c.bytes.size() - 1)); ++mask) {
                std::vector<size_t> cuts;
                size_t last = 0;
                for (size_t i = 1; i < c.bytes.size(); ++i)
                    if (mask & (1u << (i - 1))) {
                        cuts.push_back(i - last);
                        last = i;
                    }
                SCOPED_TRACE(mask);
                EXPECT_EQ(eventsInPieces(c.bytes, cuts), whole);
            }
        }
    }
}

TEST(TerminalInput, CrIsEnterAtOnceAndTheLfAfterItBelongsToIt) {
    // No wait for an LF that may follow: the CR is Enter as it comes, and an
    // LF that comes next, in the same read or a later one, is part of it.
    InputDecoder d;
    std::vector<InputEvent> events;
    d.feed("\r", 1);
    d.take(events, false);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key, 0x1C0D);
    EXPECT_FALSE(d.incomplete());
    d.take(events, true);
    d.feed("\n", 1);
    d.take(events, true);
    EXPECT_EQ(events.size(), 1u) << "the LF of CR LF";
    d.feed("\n", 1);
    d.take(events, true);
    EXPECT_EQ(events.size(), 2u) << "an LF of its own is Enter";
}

TEST(TerminalInput, OverlongSequenceCutOffByAPauseEndsThere) {
    // The pause that makes a lone Escape the Escape key also ends an
    // over-long sequence: what is typed after it counts.
    InputDecoder d;
    std::vector<InputEvent> events;
    std::string start = "\x1b[" + std::string(70, '1');
    d.feed(start.data(), start.size());
    d.take(events, false);
    EXPECT_TRUE(d.incomplete());
    d.take(events, true);
    EXPECT_TRUE(events.empty());
    d.feed("1x", 2);
    d.take(events, true);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].key, 0x0231);
    EXPECT_EQ(events[1].key, 0x2D78);
}

struct MouseCase {
    const char* form;
    std::string bytes;
    InputEvent::Kind kind;
    int button, column, row;
};

TEST(TerminalInput, MouseReportsInEveryForm) {
    const auto P = InputEvent::MousePress, R = InputEvent::MouseRelease, A = InputEvent::MouseReleaseAll,
               M = InputEvent::MouseMotion;
    const MouseCase cases[] = {
        {"SGR left press", "\x1b[<0;10;5M", P, 0, 10, 5},
        {"SGR left release", "\x1b[<0;10;5m", R, 0, 10, 5},
        {"SGR right press is INT 33h bit 1", "\x1b[<2;3;4M", P, 1, 3, 4},
        {"SGR middle press is INT 33h bit 2", "\x1b[<1;3;4M", P, 2, 3, 4},
        {"SGR motion without buttons", "\x1b[<35;20;7M", M, 0, 20, 7},
        {"SGR drag with the left button", "\x1b[<32;21;7M", M, 0, 21, 7},
        {"SGR with Ctrl held", "\x1b[<16;2;2M", P, 0, 2, 2},
        {"SGR beyond column 223", "\x1b[<0;300;100M", P, 0, 300, 100},
        {"X10 left press", std::string("\x1b[M") + char(32) + char(32 + 10) + char(32 + 5), P, 0, 10, 5},
        {"X10 release", std::string("\x1b[M") + char(35) + char(32 + 10) + char(32 + 5), A, 0, 10, 5},
        {"X10 motion", std::string("\x1b[M") + char(67) + char(32 + 1) + char(32 + 25), M, 0, 1, 25},
        {"urxvt 1015 press", "\x1b[32;10;5M", P, 0, 10, 5},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.form);
        InputDecoder d;
        d.feed(c.bytes.data(), c.bytes.size());
        std::vector<InputEvent> events;
        d.take(events, true);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, c.kind);
        if (c.kind == P || c.kind == R) EXPECT_EQ(events[0].button, c.button);
        EXPECT_EQ(events[0].column, c.column);
        EXPECT_EQ(events[0].row, c.row);
    }
}

TEST(TerminalInput, WheelHasNoDosCounterpart) {
    InputDecoder d;
    std::string wheel = "\x1b[<64;1;1M\x1b[<65;1;1M";
    d.feed(wheel.data(), wheel.size());
    std::vector<InputEvent> events;
    d.take(events, true);
    EXPECT_TRUE(events.empty());
}

}  // namespace
