// Terminal input decoding, from the bytes real terminals send.
#include <gtest/gtest.h>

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
