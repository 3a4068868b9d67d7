// The interview: one screen per setting, each answer kept with the kind of
// switch it becomes.
#include "configurator/internal.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "settings/reading.h"

Answer answerList[answerListSize + 1];
int answerIndex;
int specCount;
bool stepDone;

namespace {
enum { colourWarning = 4, colourYesNo = 2, maxSpecs = 10 };

// Entries kept free for what follows the parameters: one pass of the
// parameters after the file name, and the screen saver's program, parameters
// and seconds. The parameter steps stop offering another parameter when the
// next one would need one of them, so the list never runs over.
enum { lastEntryBefore = answerListSize - 4, lastEntryAfter = answerListSize - 3 };

Answer& entry() { return answerList[answerIndex]; }

bool exists(const AnswerText& text) {
    Text255 name;
    name.assign(text);
    return fileExists(name);
}

// A program exists where the directory search or EXEC finds it, so that the
// test agrees with what TRX will run.
bool programExists(const AnswerText& text) {
    if (exists(text)) return true;
    char name[AnswerText::capacity + 1];
    text.toZ(name, sizeof name);
    return execFindsProgram(name);
}

// The red warning for a name that matches nothing; true when the user asks to
// enter it again.
bool reenter(const char* warning) {
    setForeground(colourWarning);
    writeZ(warning);
    writeLineEnd();
    return upCase(askChar()) == 'R';
}

// The green question at row 12 after an answer, over the answer: what the
// question does not cover is cleared. True on N.
bool answeredNo(const char* question) {
    gotoXY(1, 12);
    setForeground(colourYesNo);
    writeZ(question);
    clearRestOfRow();
    return upCase(askChar()) == 'N';
}

const char noSuchFile[] = "No such file exists! Continue or Re Enter? (R or C) ";

// Passes of one kind of parameter until N, or until lastEntry is used.
void askParams(const char* const* lines, int firstRow, int lineCount, const char* question, char kind, int lastEntry) {
    bool done = false;
    while (!done) {
        clearScreen();
        for (int i = 0; i < lineCount; ++i) showText(firstRow + i, lines[i]);
        askAnswer(question, entry(), kind);
        if (answerIndex >= lastEntry) {
            // Said in place of the question, and answered like it, so that an
            // answer typed ahead for it does not land in the next question.
            answeredNo("No room for another parameter. Press Enter to go on. ");
            done = true;
        } else {
            done = answeredNo("Do you wish to enter another parameter? (Y or N) ");
        }
        ++answerIndex;
    }
}

const char paramsIntro[] = "Next you must enter any command line parameters that need to be";
}  // namespace

void askFileSpecs() {
    specCount = 0;
    stepDone = false;
    while (!stepDone) {
        clearScreen();
        showText(7, "First we need to know the source files you will be using such as");
        showText(8, "VOC files, GIF files, or any others.  You must specify the full path");
        showText(9, "path and file specification (such as C:\\SB\\*.VOC)");
        askAnswer("Enter the full path/file specification of the files you will be using:", entry(), 'F');
        ++specCount;
        if (!exists(entry().text) && reenter("No such files exist! Continue or Re Enter? (R or C) ")) {
            --specCount;
            continue;
        }
        if (specCount >= maxSpecs)
            stepDone = true;
        else
            stepDone = answeredNo("Do you wish to enter another file specification? (Y or N) ");
        ++answerIndex;
    }
}

void askTitle() {
    clearScreen();
    askAnswer("What is the title of your menu?", entry(), 'T');
    // Command-line words cannot hold blanks; TRX turns the underscores back.
    entry().text.replace(' ', '_');
    ++answerIndex;
}

void askPause() {
    clearScreen();
    showText(8, "Do You wish to have Tarvello pause after executing your program?");
    askAnswer("Please enter a Y or an N:", entry(), 'P');
    ++answerIndex;
}

void askIncludePath() {
    clearScreen();
    showText(8, "Do You wish to include the path name in the file specification?");
    askAnswer("Please enter a Y or an N:", entry(), 'I');
    ++answerIndex;
}

void askCommand() {
    do {
        clearScreen();
        showText(9, "For the command to be run you must enter the full path/file");
        askAnswer("name of the command (such as C:\\SBLAST\\VOXKIT.EXE).", entry(), 'C');
    } while (!programExists(entry().text) && reenter(noSuchFile));
    ++answerIndex;
}

void askParamsBefore() {
    static const char* const lines[] = {
        paramsIntro,
        "on the command line.  There are two types: Those before the file",
        "specification and those after the file specification.",
        "You may enter several, but enter them one at a time.",
    };
    askParams(lines, 6, 4, "First enter parameters to include BEFORE the file spec:", '1', lastEntryBefore);
}

void askParamsAfter() {
    static const char* const lines[] = {
        paramsIntro,
        "on the command line after the file specification.",
    };
    askParams(lines, 8, 2, "Now enter parameters to include AFTER the file spec:", '2', lastEntryAfter);
}

void askScreenSaver() {
    writeZ("You may have either of two types of screen saver options for");
    writeLineEnd();
    writeZ("your menu:  Tarvello can randomly run one of the source files");
    writeLineEnd();
    writeZ("on the screen or it can run another (different) program");
    writeLineEnd();
    writeZ("Do you wish to use either of the screen saver options? (Y or N) ");
    if (upCase(askChar()) == 'N') {
        entry().text.assign("STOP");
        entry().kind = kindSaverCommand;
        return;
    }
    setForeground(colourYesNo);
    writeZ("Do you wish to use source files from the menu (S) or");
    writeLineEnd();
    writeZ("a different program (D) for the screen saver? (S or D)");
    if (upCase(askChar()) == 'D') {
        do {
            clearScreen();
            showText(9, "For the screen saver command to be run you must enter the full path/file");
            askAnswer("name of the command (such as C:\\GRASP\\GRASPRT.EXE).", entry(), kindSaverCommand);
        } while (!programExists(entry().text) && reenter(noSuchFile));
        ++answerIndex;
        clearScreen();
        showText(8, paramsIntro);
        showText(9, "on the command line (including file specifications such as C:\\GRASP\\DOG.GL).");
        askAnswer("What parameters do you wish to use for the screen saver?", entry(), kindSaverParams);
        ++answerIndex;
    }
    clearScreen();
    showText(8, "The screen saver will wait a specified number of seconds before");
    showText(9, "activating the screen saver.");
    askAnswer("Enter the number of seconds to wait:", entry(), 'S');
}
