// The start-up check of the program's own file against the sum that the build
// sealed into it (configurator/seal.h).
#include "configurator/internal.h"
#include "configurator/seal.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/errors.h"

// The build finds this record in the linked file and fills its slot.
ProgramSeal programSeal = {TARVELLO_SEAL_MARKER, {0, 0, 0, 0}};

namespace {
enum Verdict { intact, damaged, unsealed, unreadable };

uint32_t crcTable[256];
uint8_t buffer[2048];

// Reads the whole file once: finds the first marker, takes the slot after it,
// and sums every byte with the slot counted as zero.
Verdict examine(uint16_t handle, int& error) {
    crcMakeTable(crcTable);
    uint32_t crc = crcStart();
    int matched = 0;
    int slotLeft = -1;  // -1 before the marker
    uint32_t slot = 0;
    for (;;) {
        uint16_t got = 0;
        error = dosRead(handle, buffer, sizeof buffer, got);
        if (error != 0) return unreadable;
        if (got == 0) break;
        for (uint16_t i = 0; i < got; ++i) {
            uint8_t b = buffer[i];
            if (slotLeft > 0) {
                slot |= uint32_t(b) << (8 * (4 - slotLeft));
                crc = crcByte(crcTable, crc, 0);
                if (--slotLeft == 0 && slot == 0) return unsealed;
                continue;
            }
            crc = crcByte(crcTable, crc, b);
            if (slotLeft < 0) {
                if (b == uint8_t(programSeal.marker[matched]))
                    ++matched;
                else
                    matched = b == uint8_t(programSeal.marker[0]) ? 1 : 0;
                if (matched == sealMarkerLength) slotLeft = 4;
            }
        }
    }
    // No marker, or the file ends inside the slot: the file is not what was built.
    if (slotLeft != 0) return damaged;
    return crcSealValue(crc) == slot ? intact : damaged;
}

// One line of a note, from its three pieces.
void writeNote(const char* a, const char* b, const char* c) {
    writeZ(a);
    writeZ(b);
    writeLine(c);
}
}  // namespace

void checkProgramFile() {
    char name[128];
    if (programFileName(name, sizeof name) == 0) {
        writeNote("Note: CFGTR cannot find its program file, so it is not checked for damage.", "", "");
        return;
    }
    uint16_t handle;
    int error = dosOpen(name, openRead, handle);
    Verdict v = unreadable;
    if (error == 0) {
        v = examine(handle, error);
        dosClose(handle);
    }
    switch (v) {
    case intact:
        return;
    case unsealed:
        writeNote("Note: ", name, " carries no check sum, so it is not checked for damage.");
        return;
    case unreadable: {
        ErrorText text;
        errorText(int16_t(error), text);
        char z[81];
        text.toZ(z, sizeof z);
        writeZ("Note: ");
        writeZ(name);
        writeNote(" cannot be read (", z, "), so it is not checked for damage.");
        return;
    }
    case damaged:
        writeNote("Warning: ", name, " is damaged (its check sum is wrong). Get a fresh copy; CFGTR stops.");
        haltProgram(1);
    }
}
