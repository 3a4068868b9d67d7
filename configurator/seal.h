// The seal of CFGTR's program file. The program carries a record made of a
// marker and a 32-bit slot; after linking, the build finds the marker in the
// program file and writes into the slot the CRC-32 of the whole file, counted
// with the four slot bytes as zero. At start-up the program computes the same
// sum over its own file and compares. The scheme knows nothing of the file's
// format, so an ELF and an MZ executable are sealed alike.
//
// The slot is little-endian. A slot of 0 means the file was never sealed; a
// sum that comes out as 0 is stored as 1.
#ifndef TARVELLO_CONFIGURATOR_SEAL_H
#define TARVELLO_CONFIGURATOR_SEAL_H

#include <stdint.h>

enum { sealMarkerLength = 12 };

// The first character occurs only once in the marker, so a plain byte-by-byte
// match that restarts on a mismatch cannot miss an occurrence.
#define TARVELLO_SEAL_MARKER \
    { '#', 'T', 'r', 'v', 'S', 'e', 'a', 'l', '-', 'C', 'f', 'g' }

struct ProgramSeal {
    char marker[sealMarkerLength];
    uint8_t slot[4];
};

// CRC-32 (polynomial EDB88320h, reflected), as in ZIP files.
inline void crcMakeTable(uint32_t* table) {
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320ul ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
}
inline uint32_t crcStart() { return 0xFFFFFFFFul; }
inline uint32_t crcByte(const uint32_t* table, uint32_t crc, uint8_t b) { return table[(crc ^ b) & 0xFF] ^ (crc >> 8); }
// The value stored in the slot for a running CRC.
inline uint32_t crcSealValue(uint32_t crc) {
    uint32_t v = crc ^ 0xFFFFFFFFul;
    return v == 0 ? 1 : v;
}

#endif
