// The pieces every screen of the configurator is made of.
#include "configurator/internal.h"
#include "platform/console.h"

namespace {
enum { colourText = 15, colourQuestion = 14, colourOld = 7, colourInput = 9 };

int zlen80(const char* z) {
    int n = 0;
    while (n < 80 && z[n]) ++n;
    return n;
}
}  // namespace

void setForeground(uint8_t fore) { setTextAttr(uint8_t((textAttr() & 0xF0) | (fore & 0x0F))); }

void setBackground(uint8_t back) { setTextAttr(uint8_t((textAttr() & 0x8F) | ((back & 0x07) << 4))); }

void showText(int row, const char* text) {
    gotoXY(1, row);
    setForeground(colourText);
    writeText(text, zlen80(text));
}

void clearRestOfRow() {
    int column = whereX(), row = whereY();
    // A blank in column 80 of the last row would scroll the screen.
    int last = row == screenRows ? screenColumns - 1 : screenColumns;
    for (int c = column; c <= last; ++c) writeChar(' ');
    gotoXY(column, row);
}

void askAnswer(const char* prompt, Answer& answer, char kind) {
    gotoXY(1, 10);
    setForeground(colourQuestion);
    writeText(prompt, zlen80(prompt));
    gotoXY(1, 11);
    setForeground(colourOld);
    if (!answer.text.empty()) {
        // Cut at column 80: the rest would run into the input row.
        writeZ("OLD=");
        writeText(answer.text.ch, answer.text.len < 76 ? answer.text.len : 76);
    }
    gotoXY(1, 12);
    setForeground(colourInput);
    char line[AnswerText::capacity];
    int n = readLine(line, AnswerText::capacity);
    if (n < 0) cancelConfigurator();
    if (n == 0) {
        answer.kind = kindEmpty;
        return;
    }
    answer.text.assign(line, n);
    answer.kind = kind;
}

char askChar() {
    char line[AnswerText::capacity];
    int n = readLine(line, AnswerText::capacity);
    if (n < 0) cancelConfigurator();
    return n == 0 ? '\r' : line[0];
}
