#include "settings/switches.h"

#include "settings/settings.h"

namespace {

// /P and /I look at the third character only; a switch that ends after its
// letter means yes.
bool yesNo(const Text255& text) {
    if (text.length() == 2) return true;
    char c = text.at(3);
    return c == 'Y' || c == 'y';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = upCase(c);
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool readNumber(const Text255& text, int32_t& value) {
    value = 0;
    int i = 1;
    int n = text.length();
    while (i <= n && text.at(i) == ' ') ++i;
    bool negative = false;
    if (i <= n && (text.at(i) == '+' || text.at(i) == '-')) {
        negative = text.at(i) == '-';
        ++i;
    }
    uint32_t magnitude = 0;
    int digits = 0;
    if (i <= n && text.at(i) == '$') {
        // Hexadecimal: the 32-bit pattern of the digits, so $FFFFFFFF is -1.
        for (++i; i <= n && hexDigit(text.at(i)) >= 0; ++i, ++digits) {
            if (magnitude > 0x0FFFFFFFu) return false;
            magnitude = (magnitude << 4) | uint32_t(hexDigit(text.at(i)));
        }
    } else {
        for (; i <= n && text.at(i) >= '0' && text.at(i) <= '9'; ++i, ++digits) {
            uint32_t d = uint32_t(text.at(i) - '0');
            if (magnitude > (2147483647u - d) / 10u) return false;
            magnitude = magnitude * 10u + d;
        }
    }
    if (digits == 0 || i <= n) return false;
    if (negative) magnitude = 0u - magnitude;
    value = int32_t(magnitude);
    return true;
}

void applySwitch(const Text255& text, bool fromCommandLine) {
    if (text.length() < 2) return;
    if (!fromCommandLine && text.at(1) == ';') return;
    Text255 value;
    value.assignRest(text, 3);
    switch (upCase(text.at(2))) {
    case 'F':
        if (settings.fileSpecCount < maxFileSpecs) {
            ++settings.fileSpecCount;
            settings.fileSpecs[settings.fileSpecCount].assign(value);
        }
        break;
    case 'C':
        settings.command.assign(value);
        break;
    case '1':
        settings.paramsBefore.append(value);
        settings.paramsBefore.append(' ');
        break;
    case '2':
        settings.paramsAfter.append(value);
        settings.paramsAfter.append(' ');
        break;
    case 'T':
        // A parameter cannot hold a blank, so an underscore stands for one.
        value.replace('_', ' ');
        settings.title.assign(value);
        break;
    case 'P':
        settings.pauseAfterRun = yesNo(text);
        break;
    case 'I':
        settings.includePath = yesNo(text);
        break;
    case 'S': {
        int32_t seconds;
        settings.saverSeconds = readNumber(value, seconds) ? seconds : defaultSaverSeconds;
        break;
    }
    case 'A':
        applyColourSwitch(value);
        break;
    case '!': {
        char second = upCase(text.at(3));
        if (second != 'C' && second != 'P') break;
        value.assignRest(text, 4);
        // Only the command line needs the underscore for a blank; a file line
        // can hold blanks as they are.
        if (fromCommandLine) value.replace('_', ' ');
        if (second == 'C')
            settings.saverCommand.assign(value);
        else
            settings.saverParams.assign(value);
        break;
    }
    default:
        // "@" is taken out by the command-line reader and means nothing in a
        // file; every other letter is passed over in silence.
        break;
    }
}
