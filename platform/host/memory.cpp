// Conventional memory of the simulated machine: the memory-control-block
// chain, the program's environment, segment prefix and block, resizing (4Ah),
// far copies, and the check that a swap-out and swap-back left the program's
// image exactly as it was.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_layout.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"
#include "platform/memory.h"

namespace host {

namespace {
// 1 MB and the 64 KB above it that a segment:offset can reach.
enum : uint32_t { memoryBytes = 0x110000 };
unsigned char memory[memoryBytes];

// DOS and its drivers lie below; the chain starts with the program's
// environment block, then the program's own block, then free memory up to
// the video memory at A000h.
enum : uint16_t {
    firstMcb = 0x0C00,
    environmentParagraphs = 0x0010,
    memoryTop = 0xA000,
    defaultBlockParagraphs = 0x1200,
};
const uint32_t defaultResidentBytes = 0x1A37;

uint16_t psp = 0;
uint16_t blockParagraphs = 0;  // what DOS allotted at load time
uint32_t residentBytes = 0;    // from the segment prefix to the saved region
bool childRan = false;
uint16_t childBlock = 0;  // segment of the child's block while it runs

// Far addresses of host objects: segments F000h and up name windows of 64 KB
// onto host memory (the simulated machine's stand-in for the program's own
// segments).
enum : uint16_t { windowBase = 0xF000 };
std::vector<const unsigned char*> windows;

void pokeWordAt(uint32_t linear, uint16_t v) {
    memory[linear] = uint8_t(v);
    memory[linear + 1] = uint8_t(v >> 8);
}
uint16_t wordAt(uint32_t linear) { return uint16_t(memory[linear] | (memory[linear + 1] << 8)); }

// The memory control block at seg (its fields little-endian, as on DOS).
uint32_t mcb(uint16_t seg) { return uint32_t(seg) * 16; }
uint8_t mcbType(uint16_t seg) { return memory[mcb(seg) + offsetof(Mcb, kind)]; }
uint16_t mcbOwner(uint16_t seg) { return wordAt(mcb(seg) + offsetof(Mcb, owner)); }
uint16_t mcbSize(uint16_t seg) { return wordAt(mcb(seg) + offsetof(Mcb, size)); }
void setMcb(uint16_t seg, uint8_t type, uint16_t owner, uint16_t size) {
    memory[mcb(seg) + offsetof(Mcb, kind)] = type;
    pokeWordAt(mcb(seg) + offsetof(Mcb, owner), owner);
    pokeWordAt(mcb(seg) + offsetof(Mcb, size), size);
}

// The byte that the program's image holds at distance i from the segment
// prefix: a fixed pattern, so that any byte a broken swap loses shows.
uint8_t imageByte(uint32_t i) { return uint8_t((i * 151u + (i >> 8) * 7u + 0x3Du) & 0xFF); }

// The pattern from distance i on for n bytes, each byte XORed with x: by
// runs of 256, in which the pattern is one table plus a constant (a run
// is written at memory speed; every child's block is filled so).
void writeImage(unsigned char* out, uint32_t i, uint32_t n, uint8_t x) {
    static uint8_t run[256];
    static bool made = false;
    if (!made) {
        for (uint32_t j = 0; j < 256; ++j) run[j] = uint8_t(j * 151u);
        made = true;
    }
    while (n > 0) {
        uint32_t j = i & 0xFF, k = 256 - j < n ? 256 - j : n;
        uint8_t c = uint8_t((i >> 8) * 7u + 0x3Du);
        for (uint32_t m = 0; m < k; ++m) out[m] = uint8_t(uint8_t(run[j + m] + c) ^ x);
        out += k;
        i += k;
        n -= k;
    }
}

// Joins every run of free blocks into one.
void mergeFree() {
    uint16_t seg = firstMcb;
    for (;;) {
        if (mcbType(seg) == mcbLast) return;
        uint16_t next = uint16_t(seg + 1 + mcbSize(seg));
        if (mcbOwner(seg) == 0 && mcbOwner(next) == 0) {
            setMcb(seg, mcbType(next), 0, uint16_t(mcbSize(seg) + 1 + mcbSize(next)));
            continue;
        }
        seg = next;
    }
}

// Splits the block at mcbSeg so that it holds size paragraphs, the rest free.
void split(uint16_t mcbSeg, uint16_t size) {
    uint16_t old = mcbSize(mcbSeg);
    if (size >= old) return;
    uint8_t type = mcbType(mcbSeg);
    setMcb(mcbSeg, mcbNext, mcbOwner(mcbSeg), size);
    setMcb(uint16_t(mcbSeg + 1 + size), type, 0, uint16_t(old - size - 1));
}

bool validMcb(uint16_t mcbSeg) {
    for (uint16_t seg = firstMcb;; seg = uint16_t(seg + 1 + mcbSize(seg))) {
        if (seg == mcbSeg) return true;
        if (mcbType(seg) != mcbNext || seg > mcbSeg) return false;
    }
}

void layOut() {
    // The memory starts out zero; cleared again only once used, so that a
    // program touches only the pages it uses.
    static bool used = false;
    if (used) std::memset(memory, 0, sizeof memory);
    used = true;
    uint16_t env = uint16_t(firstMcb + 1);
    psp = uint16_t(env + environmentParagraphs + 1);
    setMcb(firstMcb, mcbNext, psp, environmentParagraphs);
    static const char environment[] = "COMSPEC=C:\\COMMAND.COM\0PATH=C:\\\0\0\1\0C:\\TRX.EXE";
    std::memcpy(memory + uint32_t(env) * 16, environment, sizeof environment);
    uint16_t top = uint16_t(psp + blockParagraphs);
    setMcb(uint16_t(psp - 1), mcbNext, psp, blockParagraphs);
    setMcb(top, mcbLast, 0, uint16_t(memoryTop - top - 1));
    uint32_t base = uint32_t(psp) * 16;
    writeImage(memory + base + sizeof(Psp), sizeof(Psp), uint32_t(blockParagraphs) * 16 - sizeof(Psp), 0);
    memory[base + offsetof(Psp, int20)] = 0xCD;
    memory[base + offsetof(Psp, int20) + 1] = 0x20;
    pokeWordAt(base + offsetof(Psp, memoryTop), top);
    pokeWordAt(base + offsetof(Psp, environment), env);
    memory[base + offsetof(Psp, commandTail)] = 0;  // an empty tail
    memory[base + offsetof(Psp, commandTail) + 1] = 0x0D;
}

// A fault of the machine ends the run with SIGABRT, which the test machine
// reports as a crash; the report is the message, so no core file is left.
[[noreturn]] void machineFault(const char* what) {
    std::fprintf(stderr, "simulated machine: %s\n", what);
    std::fflush(stderr);
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::abort();
}
}  // namespace

void resetMemory() {
    blockParagraphs = defaultBlockParagraphs;
    residentBytes = defaultResidentBytes;
    childRan = false;
    childBlock = 0;
    windows.clear();
    layOut();
}

void setProgramImage(uint16_t paragraphs, uint32_t resident) {
    // The block ends below the video memory, with room for the free block's
    // header; the resident part holds at least the segment prefix.
    uint16_t most = uint16_t(memoryTop - (firstMcb + environmentParagraphs + 2) - 1);
    const uint16_t pspParagraphs = sizeof(Psp) / 16;
    blockParagraphs = paragraphs < pspParagraphs ? pspParagraphs : paragraphs > most ? most : paragraphs;
    uint32_t bytes = uint32_t(blockParagraphs) * 16;
    residentBytes = resident < sizeof(Psp) ? sizeof(Psp) : resident > bytes ? bytes : resident;
    layOut();
}

unsigned char* resolveFar(uint16_t seg, uint16_t off, uint32_t count) {
    if (seg >= windowBase) {
        size_t w = seg - windowBase;
        if (w >= windows.size() || uint32_t(off) + count > 0x10000) machineFault("far address outside a mapped object");
        return const_cast<unsigned char*>(windows[w]) + off;
    }
    uint32_t linear = uint32_t(seg) * 16 + off;
    if (linear + count > memoryBytes) machineFault("far address beyond the end of memory");
    return memory + linear;
}

bool giveMemoryToChild(uint16_t minParagraphs) {
    // The child's segment prefix goes into the largest free block.
    uint16_t best = 0;
    for (uint16_t seg = firstMcb;; seg = uint16_t(seg + 1 + mcbSize(seg))) {
        if (mcbOwner(seg) == 0 && (best == 0 || mcbSize(seg) > mcbSize(best))) best = seg;
        if (mcbType(seg) != mcbNext) break;
    }
    if (best == 0 || mcbSize(best) < minParagraphs) return false;
    childBlock = uint16_t(best + 1);
    setMcb(best, mcbType(best), childBlock, mcbSize(best));
    // A child may use every byte it was given: all of it that held the
    // program's image is overwritten (what lay above the image is no part
    // of what must come back).
    uint32_t imageEnd = (uint32_t(psp) + blockParagraphs) * 16;
    for (uint16_t seg = firstMcb;; seg = uint16_t(seg + 1 + mcbSize(seg))) {
        uint32_t from = (uint32_t(seg) + 1) * 16, to = from + uint32_t(mcbSize(seg)) * 16;
        if (to > imageEnd) to = imageEnd;
        if (mcbOwner(seg) == childBlock && from < to)
            writeImage(memory + from, from - uint32_t(psp) * 16, to - from, 0xA5);
        if (mcbType(seg) != mcbNext) break;
    }
    return true;
}

void takeMemoryFromChild(uint16_t keepParagraphs) {
    for (uint16_t seg = firstMcb;; seg = uint16_t(seg + 1 + mcbSize(seg))) {
        if (mcbOwner(seg) == childBlock) setMcb(seg, mcbType(seg), 0, mcbSize(seg));
        if (mcbType(seg) != mcbNext) break;
    }
    mergeFree();
    childBlock = 0;
    childRan = true;
    if (keepParagraphs == 0) return;
    // A resident program or allocation just above the program's block.
    uint16_t above = uint16_t(psp + mcbSize(uint16_t(psp - 1)));
    if (mcbOwner(above) != 0 || mcbSize(above) <= keepParagraphs) return;
    split(above, keepParagraphs);
    setMcb(above, mcbNext, uint16_t(above + 1), keepParagraphs);
}

void checkImageAfterChild() {
    if (!childRan) return;
    childRan = false;
    uint32_t base = uint32_t(psp) * 16, end = uint32_t(blockParagraphs) * 16;
    unsigned char expected[256];
    for (uint32_t at = sizeof(Psp); at < end; at += sizeof expected) {
        uint32_t n = end - at < sizeof expected ? end - at : uint32_t(sizeof expected);
        writeImage(expected, at, n, 0);
        if (std::memcmp(memory + base + at, expected, n) == 0) continue;
        uint32_t i = at;
        while (memory[base + i] == imageByte(i)) ++i;
        char what[160];
        std::snprintf(what, sizeof what,
                      "the program's image differs after the swap-back at %04X:%04X "
                      "(%u bytes after the segment prefix): %02X where %02X was",
                      unsigned((base + i) >> 4), unsigned((base + i) & 0xF), unsigned(i), memory[base + i],
                      imageByte(i));
        machineFault(what);
    }
    if (mcbSize(uint16_t(psp - 1)) != blockParagraphs) machineFault("the program's block did not grow back");
}

bool imageInPlace() { return !childRan && childBlock == 0 && mcbSize(uint16_t(psp - 1)) == blockParagraphs; }

}  // namespace host

using namespace host;

uint16_t pspSegment() { return psp; }

uint8_t peekByte(uint16_t seg, uint16_t off) { return *resolveFar(seg, off, 1); }

uint16_t peekWord(uint16_t seg, uint16_t off) {
    const unsigned char* p = resolveFar(seg, off, 2);
    return uint16_t(p[0] | (p[1] << 8));
}

FarPtr farAddress(const void* p) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t w = 0; w < windows.size(); ++w)
        if (b >= windows[w] && b < windows[w] + 0x8000)
            return FarPtr{uint16_t(b - windows[w]), uint16_t(windowBase + w)};
    // Far addresses live as long as one call of a service or of the swap
    // routine; when the segments run out the oldest windows are long unused.
    if (windows.size() >= 0x1000) windows.clear();
    windows.push_back(b);
    return FarPtr{0, uint16_t(windowBase + windows.size() - 1)};
}

FarPtr savedRegionStart() {
    uint32_t linear = uint32_t(psp) * 16 + residentBytes;
    return FarPtr{uint16_t(linear & 0xF), uint16_t(linear >> 4)};
}

// The simulated machine has no upper memory: the resident part stays.
uint16_t placeResidentHigh() { return 0; }
void releaseResidentHigh() {}

void farCopy(FarPtr dst, FarPtr src, uint16_t count) {
    unsigned char* d = resolveFar(dst.seg, dst.off, count);
    const unsigned char* s = resolveFar(src.seg, src.off, count);
    std::memmove(d, s, count);
}

int dosResizeBlock(uint16_t seg, uint16_t paragraphs) {
    int injected;
    if (injectedFailure("21:4A", injected)) return injected;
    uint16_t m = uint16_t(seg - 1);
    if (!validMcb(m) || mcbOwner(m) == 0) return 9;
    uint16_t size = mcbSize(m);
    if (paragraphs <= size) {
        split(m, paragraphs);
        mergeFree();
        return 0;
    }
    // Growing takes the free block directly above; a block in use stops it.
    if (mcbType(m) == mcbLast) return 8;
    uint16_t next = uint16_t(seg + size);
    if (mcbOwner(next) != 0 || uint32_t(size) + 1 + mcbSize(next) < paragraphs) return 8;
    setMcb(m, mcbType(next), mcbOwner(m), uint16_t(size + 1 + mcbSize(next)));
    split(m, paragraphs);
    return 0;
}

int dosReadFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return dosRead(handle, resolveFar(buffer.seg, buffer.off, count), count, done);
}

int dosWriteFar(uint16_t handle, FarPtr buffer, uint16_t count, uint16_t& done) {
    return dosWrite(handle, resolveFar(buffer.seg, buffer.off, count), count, done);
}
