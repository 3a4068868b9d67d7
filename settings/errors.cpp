#include "settings/errors.h"

#include "common/number.h"
#include "platform/console.h"
#include "platform/runtime.h"

namespace {

struct Message {
    int16_t number;
    const char* text;
};

// DOS function errors, run-time I/O errors, critical errors, and the
// program's own 901.
const Message messages[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No files found"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write protected"},
    {151, "Unknown unit"},
    {152, "Drive not ready"},
    {153, "Unknown command"},
    {154, "CRC error in data"},
    {155, "Bad drive request structure length"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector not found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {901, "Command Not specified"},
};

// The number in decimal, right-aligned in at least three characters.
void appendNumber(ErrorText& out, int16_t number) {
    NumberText digits;
    formatNumber(number, digits);
    for (int width = digits.length(); width < 3; ++width) out.append(' ');
    out.append(digits);
}

}  // namespace

void errorText(int16_t number, ErrorText& out) {
    for (const Message& m : messages) {
        if (m.number == number) {
            out.assign(m.text);
            return;
        }
    }
    if (number >= 1 && number <= 99)
        out.assign("DOS error #");
    else if (number >= 100 && number <= 149)
        out.assign("I/O error #");
    else if (number >= 150 && number <= 199)
        out.assign("Critical error #");
    else if (number >= 200 && number <= 255)
        out.assign("Fatal error #");
    else
        out.assign("Error #");
    appendNumber(out, number);
}

void dosErrorText(int16_t dosError, ErrorText& out) {
    const int16_t firstCritical = 19, lastCritical = 31, criticalReport = 150 - firstCritical;
    if (dosError == 8)
        out.assign("Not enough memory");
    else if (dosError == 10)
        out.assign("Invalid environment");
    else if (dosError == 11)
        out.assign("Invalid format");
    else if (dosError >= firstCritical && dosError <= lastCritical)
        errorText(int16_t(dosError + criticalReport), out);
    else
        errorText(dosError, out);
}

void reportError(int16_t number, int16_t attr) {
    if (number <= 0) return;
    if (attr >= 0) setTextAttr(uint8_t(attr & 0xFF));
    bool wait = reportWaitsForKey();
    ErrorText text;
    errorText(number, text);
    writeText(text.ch, text.length());
    if (wait) writeZ(" [Press any key to continue]");
    writeLineEnd();
    // An extended key leaves its scan code in the buffer: only one read.
    if (wait) waitKeyBeforeEnd();
    // DOS keeps the low 8 bits: 901 reaches the shell as 133.
    haltProgram(number);
}
