// FEED.EXE keyfile: stays resident and answers INT 16h from a script of
// 16-bit BIOS key codes (scan code high, character low) read from keyfile.
// The code FFFFh copies the text screen (B800:0000, 4000 bytes of character
// and attribute) to the next of SCR00.BIN, SCR01.BIN, ... in the current
// directory at the moment a program asks for a key. When the script is used
// The code FFFEh makes the next look at the keyboard (01h) find no key; FFFDh
// and a count make the looks find none until the BIOS timer (0040:006Ch)
// has counted that many ticks from the first of them.
// When the script is used up, the keyboard answers again, and the empty file DRY is created the first
// time a program asks for a key then. FEED.EXE /DUMP name copies the text
// screen to name at once and ends.
#include "platform/dos/regs.h"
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
extern uint16_t oldKeyboardVector[2];
void feedHandler();
}

extern "C" [[noreturn]] void dosProgramStart() {
    char own[127];
    int n = commandTail(own, 126);
    char name[80];
    int p = 0, k = 0;
    while (p < n && own[p] == ' ') ++p;
    while (p < n && own[p] != ' ' && k < 79) name[k++] = own[p++];
    name[k] = 0;
    uint16_t h, done = 0;
    if (name[0] == '/') {
        while (p < n && own[p] == ' ') ++p;
        k = 0;
        while (p < n && own[p] != ' ' && k < 79) name[k++] = own[p++];
        name[k] = 0;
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

    Regs g = regs(0x3516);
    dosInt(0x21, &g);
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    asm volatile("movw %0, %%cs:oldKeyboardVector\n\tmovw %1, %%cs:oldKeyboardVector+2"
                 : : "r"(g.bx), "r"(g.es) : "memory");
    Regs s = regs(0x2516);
    s.ds = cs;
    s.dx = offsetOf(reinterpret_cast<void*>(feedHandler));
    dosInt(0x21, &s);

    uint16_t psp = pspSegmentWord;
    Regs t = regs(0x3100);
    t.dx = uint16_t(farWord(psp, 2) - psp);
    dosInt(0x21, &t);
    terminateNow(0);
}
