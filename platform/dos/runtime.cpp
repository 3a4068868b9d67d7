// Run time of the real-mode build: program ends, exit procedures, the command
// tail, the program's file name and the taken-over vectors. The dynamic memory,
// the random generator and the run-time error are in platform/shared.
#include "platform/runtime.h"

#include "platform/swap_layout.h"
#include "platform/console.h"
#include "platform/dos/regs.h"
#include "platform/dos_layout.h"

extern "C" {
uint16_t pspSegmentWord;
void divideHandler();
void breakHandler();
void criticalHandler();
// The vectors as the program found them (offset in the low word), and DOS's
// Ctrl-C checking as the user had it (33h): TRX's swap routine passes the
// child's breaks and critical errors on to these handlers and sets the
// checking back for the child (platform_swap.h).
uint32_t systemVectors[4];
uint8_t systemBreakChecks;
}

namespace {
ExitProc head;

// Divide error, Ctrl-Break, Ctrl-C and critical error: a divide fault
// becomes run-time error 200; Ctrl-Break and Ctrl-C reach the program as a
// key, so that the menu and the configurator end in order on it; a critical
// error fails the DOS call so that the caller sees its error number instead
// of Abort, Retry, Fail. From the start to the last instruction DOS makes no
// Ctrl-C check of its own (33h 01h, DL 0): it would show "^C" on the
// program's screen, and at the end, with the system's handler, end the
// program half-way.
enum { vectorCount = 4 };
const uint8_t vectorNumbers[vectorCount] = {0x00, 0x1B, 0x23, 0x24};
uint32_t ownVectors[vectorCount];
// Given back around a child: 00h and 1Bh, whose handlers lie in the saved
// region. INT 23h and 24h stay the program's until the swap routine's own
// take them over (residentTakeOver), and are the program's again after it.
const int givenBack = 2;
bool vectorsOurs;
bool breakChecksOff;  // runtimeStart turned DOS's checking off

uint32_t getVector(uint8_t n) {
    Regs r = regs(0x3500 | n);
    dosInt(0x21, &r);
    return uint32_t(r.es) << 16 | r.bx;
}

void setVector(uint8_t n, uint32_t v) {
    Regs r = regs(0x2500 | n);
    r.dx = uint16_t(v);
    r.ds = uint16_t(v >> 16);
    dosInt(0x21, &r);
}

void setBreakChecks(uint8_t on) {
    Regs r = regs(0x3301);
    r.dx = on;
    dosInt(0x21, &r);
}

void takeVectors(bool ours) {
    for (int i = 0; i < (ours ? vectorCount : givenBack); ++i)
        setVector(vectorNumbers[i], ours ? ownVectors[i] : systemVectors[i]);
    vectorsOurs = ours;
}

uint16_t codeSegment() {
    uint16_t s;
    asm volatile("movw %%cs, %0" : "=r"(s));
    return s;
}

// A Ctrl-C or Ctrl-Break still waiting at the end was meant for the program
// (a second one while it ends): taken from the head of the BIOS's keyboard
// buffer (0040:001A, the next word; 0040:001C, the free one; the buffer from
// 0040:0080 to 0040:0082), DOS does not find it at 4Ch once its checking is
// back on. The keyboard interrupt waits meanwhile.
void dropWaitingBreaks() {
    asm volatile("cli" ::: "memory");
    setFarByte(0x40, 0x71, uint8_t(farByte(0x40, 0x71) & 0x7F));
    uint16_t head = farWord(0x40, 0x1A);
    while (head != farWord(0x40, 0x1C)) {
        uint16_t k = farWord(0x40, head);
        if (k != 0 && uint8_t(k) != 3) break;
        head = uint16_t(head + 2);
        if (head >= farWord(0x40, 0x82)) head = farWord(0x40, 0x80);
    }
    setFarWord(0x40, 0x1A, head);
    asm volatile("sti" ::: "memory");
}

[[noreturn]] void dosExit(uint8_t code) {
    setCursorHidden(false);
    // DOS puts back 22h to 24h from the segment prefix; 00h and 1Bh are ours
    // to restore.
    if (vectorsOurs) takeVectors(false);
    if (breakChecksOff) {
        dropWaitingBreaks();
        setBreakChecks(systemBreakChecks);
    }
    for (;;) {
        Regs r = regs(0x4C00 | code);
        dosInt(0x21, &r);
    }
}
}  // namespace

void runtimeStart() {
    uint32_t cs = uint32_t(codeSegment()) << 16;
    ownVectors[0] = cs | offsetOf(reinterpret_cast<void*>(divideHandler));
    ownVectors[1] = cs | offsetOf(reinterpret_cast<void*>(breakHandler));
    ownVectors[2] = cs | offsetOf(reinterpret_cast<void*>(breakHandler));
    ownVectors[3] = cs | offsetOf(reinterpret_cast<void*>(criticalHandler));
    for (int i = 0; i < vectorCount; ++i) systemVectors[i] = getVector(vectorNumbers[i]);
    takeVectors(true);
    Regs r = regs(0x3300);
    dosInt(0x21, &r);
    systemBreakChecks = uint8_t(r.dx & 1);
    setBreakChecks(0);
    breakChecksOff = true;
}

ExitProc exitProc() { return head; }
void setExitProc(ExitProc p) { head = p; }

void haltProgram(int code) {
    while (ExitProc p = head) {
        head = nullptr;
        p();
    }
    dosExit(uint8_t(code));
}

void terminateNow(uint8_t code) { dosExit(code); }


int commandTail(char* tail, int max) {
    uint16_t psp = pspSegmentWord;
    const uint16_t at = offsetof(Psp, commandTail);
    int n = farByte(psp, at);
    if (n > 126) n = 126;
    if (n > max) n = max;
    for (int i = 0; i < n; ++i) tail[i] = char(farByte(psp, uint16_t(at + 1 + i)));
    return n;
}

// DOS 3 puts the program's path after the environment's variables: a zero
// byte ends the last variable, an empty one ends the list, a word count
// (1) follows, then the zero-terminated path.
int programFileName(char* dosPath, int max) {
    if (max <= 0) return 0;
    dosPath[0] = 0;
    uint16_t env = farWord(pspSegmentWord, offsetof(Psp, environment));
    if (env == 0) return 0;
    uint16_t off = 0;
    while (farByte(env, off) != 0 || farByte(env, uint16_t(off + 1)) != 0) {
        if (++off > 0x7FF0) return 0;
    }
    off = uint16_t(off + 2);
    if (farWord(env, off) == 0) return 0;
    off = uint16_t(off + 2);
    int n = 0;
    while (n < max - 1) {
        char c = char(farByte(env, uint16_t(off + n)));
        if (!c) break;
        dosPath[n++] = c;
    }
    dosPath[n] = 0;
    return n;
}

void swapVectors() { takeVectors(!vectorsOurs); }

void programIdentity(uint32_t& tag, uint8_t (&id)[programIdBytes]) {
    // The BIOS tick count of the start: another start at the same segment
    // prefix (after a reset, say) has another tag.
    uint16_t psp = pspSegmentWord;
    tag = (uint32_t(farWord(0x40, 0x6E)) << 16 | farWord(0x40, 0x6C)) ^ 0x5452580Dul;
    uint16_t at = offsetOf(&tag);
    uint8_t record[programIdBytes] = {
        'D',          uint8_t(psp),      uint8_t(psp >> 8),  uint8_t(at),       uint8_t(at >> 8),
        uint8_t(tag), uint8_t(tag >> 8), uint8_t(tag >> 16), uint8_t(tag >> 24)};
    for (int i = 0; i < programIdBytes; ++i) id[i] = record[i];
}

bool programGone(const uint8_t (&id)[programIdBytes]) {
    if (id[0] != 'D') return false;
    uint16_t psp = uint16_t(id[1] | id[2] << 8), at = uint16_t(id[3] | id[4] << 8);
    // This program's own segment prefix names no other running program.
    if (psp == pspSegmentWord) return true;
    // The memory control block below the prefix: 'M' or 'Z', owned by the
    // prefix itself (a program's own block), large enough to hold the tag
    // (the prefix, then the data segment from offset 0).
    uint16_t mcb = uint16_t(psp - 1);
    uint8_t kind = farByte(mcb, offsetof(Mcb, kind));
    if ((kind != mcbNext && kind != mcbLast) || farWord(mcb, offsetof(Mcb, owner)) != psp) return true;
    if (uint32_t(farWord(mcb, offsetof(Mcb, size))) * 16 < sizeof(Psp) + at + 4) return true;
    uint16_t data = uint16_t(psp + sizeof(Psp) / 16);
    for (int i = 0; i < 4; ++i)
        if (farByte(data, uint16_t(at + i)) != id[5 + i]) return true;
    return false;
}

bool swapFileKeptInMemory(const char* fullName) {
    // 52h: ES:BX the list of lists; the word before it is the first memory
    // control block. Each block: 'M' or 'Z', the owner, the size.
    Regs r = regs(0x5200);
    dosInt(0x21, &r);
    uint16_t mcb = farWord(r.es, uint16_t(r.bx - 2));
    const uint16_t name = SWAP_NAME_IN_PREFIX;
    for (int n = 0; n < 4096; ++n) {
        uint8_t kind = farByte(mcb, offsetof(Mcb, kind));
        if (kind != mcbNext && kind != mcbLast) return false;
        uint16_t owner = farWord(mcb, offsetof(Mcb, owner)), size = farWord(mcb, offsetof(Mcb, size));
        if (owner == uint16_t(mcb + 1) && owner != pspSegmentWord && size >= sizeof(Psp) / 16) {
            int i = 0;
            while (i < 80 && fullName[i] && farByte(owner, uint16_t(name + i)) == uint8_t(fullName[i])) ++i;
            if (i < 80 && !fullName[i] && farByte(owner, uint16_t(name + i)) == 0) return true;
        }
        if (kind == mcbLast) return false;
        mcb = uint16_t(mcb + size + 1);
    }
    return false;
}
