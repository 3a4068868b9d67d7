#include "settings/settings.h"
#include "settings/switches.h"

void applyColourSwitch(const Text255& value) {
    if (value.empty()) return;
    Text255 numberText;
    numberText.assignRest(value, 2);
    int32_t number;
    readNumber(numberText, number);  // 0 when it is not a number
    uint8_t colour = uint8_t(uint32_t(number) & 0xFFu);
    uint8_t* slot;
    switch (value.at(1)) {
    case '1':
        slot = &settings.choiceFore;
        break;
    case '2':
        slot = &settings.choiceBack;
        break;
    case '3':
        slot = &settings.barFore;
        break;
    case '4':
        slot = &settings.barBack;
        break;
    case '5':
        slot = &settings.titleFore;
        break;
    case '6':
        slot = &settings.titleBack;
        break;
    case '7':
        slot = &settings.selectedFore;
        break;
    case '8':
        slot = &settings.selectedBack;
        break;
    case '9':
        slot = &settings.selectedBarFore;
        break;
    case '0':
        slot = &settings.selectedBarBack;
        break;
    case 'A':
        slot = &settings.keyBarFore;
        break;  // capital only
    default:
        return;
    }
    *slot = colour;
}
