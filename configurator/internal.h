// The configurator's own header: its program-wide state and its pieces, the prompts, the
// interview steps, the colour set-up screen and the writer.
#ifndef TARVELLO_CONFIGURATOR_INTERNAL_H
#define TARVELLO_CONFIGURATOR_INTERNAL_H

#include <stdint.h>

#include "common/number.h"
#include "common/text.h"

typedef Text<80> AnswerText;

// An answer's kind: the letter of its switch (F, T, P, I, C, 1, 2, S), or one
// of these.
const char kindEmpty = '~';         // not written
const char kindSaverCommand = '^';  // /!C
const char kindSaverParams = '&';   // /!P

// One answer of the interview; kind selects its switch.
struct Answer {
    AnswerText text;
    char kind;
};

enum { answerListSize = 40, partCount = 5 };

// Entries 1 to 40; entry 0 is unused.
extern Answer answerList[answerListSize + 1];
extern int answerIndex;
extern int specCount;
extern bool stepDone;

struct PartColour {
    uint8_t fore;  // 0 to 15
    uint8_t back;  // 0 to 7
};
// Parts 1 to 5: menu choices, bar, title, selected, selected under the bar.
extern PartColour partColours[partCount + 1];

extern uint8_t configAttr;

// Colours of the current attribute: each changes only its own bits.
void setForeground(uint8_t fore);
void setBackground(uint8_t back);

// Blanks from the cursor to the end of its row in the current attribute; the
// cursor stays where it was.
void clearRestOfRow();
// Writes text at column 1 of row in white on the current background.
void showText(int row, const char* text);
// The question on row 10, "OLD=" and the previous text on row 11, the input
// line on row 12. An empty line marks the answer empty and keeps its text.
void askAnswer(const char* prompt, Answer& answer, char kind);
// Reads a line and gives its first character; 13 for an empty line.
char askChar();

void askFileSpecs();
void askTitle();
void askPause();
void askIncludePath();
void askCommand();
void askParamsBefore();
void askParamsAfter();
void askScreenSaver();

void colourSetUp();

// Ctrl-C or Ctrl-Break in the interview or on the colour screen: one line
// below the colour labels says that nothing was written, and the program
// ends with exit code 130, as the host's Ctrl-C reaches its shell; CONFIG.TR
// is not touched.
[[noreturn]] void cancelConfigurator();

// The configuration file, and the name it is written under until it is whole.
extern const char configFileName[];
extern const char configTempName[];

// What a write that failed left behind: the new file could not even be
// made, or it stays as CONFIG.$$$, the only copy, where DOS removed the old
// CONFIG.TR and then could not rename.
struct WriteOutcome {
    bool tempNotMade;
    bool keptAsTemp;
};

// Writes CONFIG.TR in the current directory. Returns 0, or the DOS error
// number (101 for a disk that took less than it was given). On an error the
// old CONFIG.TR is as it was, and no partial file is left behind.
int writeConfigFile(WriteOutcome& outcome);
// Before the interview: 0 when CONFIG.TR can be written here (its new name
// is made and removed again, and an old one is not read-only), else the
// DOS error number.
int checkConfigCanBeWritten(WriteOutcome& outcome);

// The check of the program's own file; stops the program when it is damaged.
void checkProgramFile();

#endif
