// Seals CFGTR's program file after linking: finds the seal marker (it must
// occur exactly once) and writes the file's check sum into the slot after it.
// Running it again on a sealed file writes the same value.
//
//   seal_program FILE
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "configurator/seal.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seal_program FILE\n");
        return 2;
    }
    std::vector<unsigned char> data;
    {
        std::ifstream in(argv[1], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "seal_program: cannot read %s\n", argv[1]);
            return 1;
        }
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const char marker[sealMarkerLength] = TARVELLO_SEAL_MARKER;
    size_t at = 0;
    int found = 0;
    for (size_t i = 0; i + sealMarkerLength + 4 <= data.size(); ++i)
        if (std::memcmp(&data[i], marker, sealMarkerLength) == 0) {
            if (found++ == 0) at = i + sealMarkerLength;
        }
    if (found != 1) {
        std::fprintf(stderr, "seal_program: %s holds the seal marker %d times, not once\n", argv[1], found);
        return 1;
    }
    uint32_t table[256];
    crcMakeTable(table);
    uint32_t crc = crcStart();
    for (size_t i = 0; i < data.size(); ++i) crc = crcByte(table, crc, (i >= at && i < at + 4) ? 0 : data[i]);
    uint32_t v = crcSealValue(crc);
    for (int k = 0; k < 4; ++k) data[at + size_t(k)] = uint8_t(v >> (8 * k));
    std::fstream out(argv[1], std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(std::streamoff(at));
    out.write(reinterpret_cast<const char*>(&data[at]), 4);
    if (!out) {
        std::fprintf(stderr, "seal_program: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
