// FEED.EXE [/NOMOUSE | /NODRIVER | /ENGINE] keyfile: sets video mode 3 (a
// cleared screen in attribute 07h, the cursor home, as CLS leaves it), stays
// resident and answers INT 16h from a script of 16-bit BIOS key codes (scan
// code high, character low) read from keyfile, and INT 33h as a two-button
// mouse driven by the same script (mouse16.S). The code FFFFh copies the text
// screen (B800:0000, 4000 bytes of character and attribute, then the cursor
// shape, the word at 0040:0060) at the moment a program asks for a key; the
// copies go to SCR00.BIN, SCR01.BIN, ... in the current directory. The code
// FFFEh makes the next look at the keyboard (01h) find no key; FFFDh and a
// count make the looks find none until the BIOS timer (0040:006Ch) has
// counted that many ticks from the first of them. Mouse steps: FFFCh x y
// moves the pointer (virtual pixels), FFFBh buttons presses them (bit 0
// left, 1 right, 2 middle), FFFAh lets them go once a status call has seen
// the press (see step in feed16.S for when each is taken). When the script
// is used up, the keyboard answers again, and the empty file DRY is created
// (and "D" written to port E9h) the first time a program asks for a key
// then. Looks at the keyboard that DOS makes itself see the keys but take
// no steps (see step in feed16.S). Files are written only while DOS is free. /NOMOUSE: the driver answers that there is no
// mouse; /NODRIVER: vector 33h is set to 0, as with no driver loaded;
// /ENGINE: INT 33h is left to the machine's own driver. /TICKS (before the
// mouse switch): INT 15h 86h waits by the BIOS timer's ticks, the clock the
// script's waits count (see delayHandler in feed16.S). FEED.EXE /DUMP name
// ends the script (what is due is written, no DRY follows), copies the text
// screen to name and ends.
#include "platform/dos/regs.h"
#include "platform/dos_layout.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "tests/dos/tools/dostools.h"

extern "C" {
uint16_t feedKeys[1024];
uint16_t feedCount;
uint16_t feedPos;
uint8_t feedDry;
uint8_t feedWaiting;
uint16_t feedWaitStart;
// InDOS as INT 21h 34h gives it (offset, segment) and the offset of the
// critical-error flag in the same segment.
uint16_t feedInDos[2];
uint16_t feedCritical;
// Screen copies not yet written, and DRY not yet created.
uint8_t feedShots[4 * 4002];  // as FEED_SHOTS and FEED_SHOT_BYTES in feed16.S
uint16_t feedShotCount;
uint8_t feedDryDue;
uint8_t feedWriting;
uint16_t feedStack[128];  // FEED_STACK_BYTES
extern uint16_t oldKeyboardVector[2], oldIdleVector[2], oldTimerVector[2], oldDelayVector[2];
void feedHandler();
void idleHandler();
void timerHandler();
void delayHandler();
// The mouse of mouse16.S.
uint8_t mousePresent = 1;
int16_t mouseVisibility = -1;
uint16_t mouseX = 320, mouseY = 100;
uint16_t mouseButtons;
uint16_t mouseReads, mouseReadsAtPress;
uint16_t mouseSaved;
uint16_t mouseDrawnAt = 0xFFFF;  // offset of the drawn cursor's cell, FFFFh none
void mouseHandler();
}

namespace {

void setVector(uint8_t number, uint16_t segment, uint16_t offset) {
    Regs s = regs(uint16_t(0x2500 | number));
    s.ds = segment;
    s.dx = offset;
    dosInt(0x21, &s);
}

uint16_t codeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

// Points the interrupt at handler and keeps the old vector in old (in the
// code segment).
void hook(uint8_t number, uint16_t* old, void (*handler)()) {
    Regs g = regs(uint16_t(0x3500 | number));
    dosInt(0x21, &g);
    uint16_t off = offsetOf(reinterpret_cast<void*>(old));
    asm volatile("movw %0, %%cs:(%2)\n\tmovw %1, %%cs:2(%2)" : : "r"(g.bx), "r"(g.es), "b"(off) : "memory");
    setVector(number, codeSegment(), offsetOf(reinterpret_cast<void*>(handler)));
}

// The next word of the command tail at p, into word.
void nextWord(const char* tail, int n, int& p, char (&word)[80]) {
    int k = 0;
    while (p < n && tail[p] == ' ') ++p;
    while (p < n && tail[p] != ' ' && k < 79) word[k++] = tail[p++];
    word[k] = 0;
}

bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

}  // namespace

extern "C" [[noreturn]] void dosProgramStart() {
    char own[127];
    int n = commandTail(own, 126);
    char name[80];
    int p = 0;
    nextWord(own, n, p, name);
    bool ticks = same(name, "/TICKS");
    if (ticks) nextWord(own, n, p, name);
    uint16_t h, done = 0;
    enum { scripted, none, noDriver, engine } mouse = scripted;
    if (same(name, "/NOMOUSE")) mouse = none;
    if (same(name, "/NODRIVER")) mouse = noDriver;
    if (same(name, "/ENGINE")) mouse = engine;
    if (mouse != scripted) nextWord(own, n, p, name);
    if (same(name, "/DUMP")) {
        nextWord(own, n, p, name);
        Regs end = regs(0xFE00);
        dosInt(0x16, &end);
        if (dosCreate(name, 0, h) == 0) {
            dosWriteFar(h, FarPtr{0, 0xB800}, 4000, done);
            dosClose(h);
        }
        terminateNow(0);
    }
    if (dosOpen(name, openRead, h) == 0) {
        dosRead(h, feedKeys, sizeof feedKeys, done);
        dosClose(h);
    }
    feedCount = done / 2;
    feedPos = 0;

    Regs mode = regs(0x0003);
    dosInt(0x10, &mode);

    // The critical-error flag is the byte before InDOS from DOS 3 on, the
    // byte after it in DOS 2.
    Regs v = regs(0x3000);
    dosInt(0x21, &v);
    Regs f = regs(0x3400);
    dosInt(0x21, &f);
    feedInDos[0] = f.bx;
    feedInDos[1] = f.es;
    feedCritical = v.al() >= 3 ? uint16_t(f.bx - 1) : uint16_t(f.bx + 1);

    hook(0x16, oldKeyboardVector, feedHandler);
    hook(0x28, oldIdleVector, idleHandler);
    hook(0x08, oldTimerVector, timerHandler);
    if (ticks) hook(0x15, oldDelayVector, delayHandler);
    mousePresent = mouse == scripted;
    if (mouse == scripted || mouse == none)
        setVector(0x33, codeSegment(), offsetOf(reinterpret_cast<void*>(mouseHandler)));
    if (mouse == noDriver) setVector(0x33, 0, 0);

    uint16_t psp = pspSegmentWord;
    Regs t = regs(0x3100);
    t.dx = uint16_t(farWord(psp, offsetof(Psp, memoryTop)) - psp);
    dosInt(0x21, &t);
    terminateNow(0);
}
