// Running the command: the parameter text for an entry, the run of a program
// with the screen, vectors, keyboard and mouse handled around it, and the
// three actions of the menu (run, screen saver, preview).
#include "launch/run.h"

#include "common/filelist.h"
#include "common/mouse_state.h"
#include "launch/swap.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/runtime.h"
#include "settings/errors.h"
#include "settings/settings.h"

void pathPrefix(int16_t entry, Text255& out) {
    out.clear();
    if (settings.includePath) out.assign(settings.fileSpecs[entryFlags(entry).specIndex]);
}

void fileParameters(int16_t entry, Text255& out) {
    Text255 prefix;
    pathPrefix(entry, prefix);
    out.assign(settings.paramsBefore);
    out.append(prefix);
    out.append(entryRecord(entry).name);
    out.append(' ');
    out.append(settings.paramsAfter);
}

namespace {
// "Cannot run C:\COMMAND.COM: File not found [Press any key to continue]":
// DOS's error of EXEC, or 1 when TRX could not swap itself out.
void reportNotStarted(const Text255& program, uint16_t result) {
    writeZ("Cannot run ");
    writeText(program.ch, program.length());
    writeZ(": ");
    ErrorText text;
    if (result == 1)
        text.assign("TRX could not swap itself out");
    else
        dosErrorText(static_cast<int16_t>(result), text);
    writeText(text.ch, text.length());
    writeZ(" [Press any key to continue]");
    writeLineEnd();
}
}  // namespace

void runProgram(const Text255& program, const Text255& parameters) {
    if (program.empty()) return;
    if (mousePresent) mouseHide();
    setTextAttr(15);
    clearScreen();
    setCursorHidden(false);
    // The child runs with the system's handlers for divide errors, NMI,
    // Ctrl-Break, Ctrl-C and critical errors, not with the program's.
    swapVectors();
    Text255 tail;
    tail.assign(" ");
    tail.append(parameters);
    // A child may leave another drive or directory current (a shell after
    // CD, an editor): the menu goes on where it was, so that the relative
    // prefixes of the next runs keep their meaning.
    uint8_t drive = dosCurrentDrive();
    char dir[3 + 64] = {static_cast<char>('A' + drive), ':', '\\'};
    bool dirKnown = dosCurrentDir(0, dir + 3) == 0;
    keepSwapFileName();
    uint16_t result = execWithSwap(program, tail);
    renewLostSwapFile();
    dosSetCurrentDrive(drive);
    if (dirKnown) dosChangeDir(dir);
    swapVectors();
    // A Ctrl-C or Ctrl-Break that DOS noted for the child is not the menu's;
    // one left in the keyboard buffer is the key discarded below.
    discardBreaks();
    if (mousePresent) mouseShow();
    // A program that did not start is said so on the cleared screen, and the
    // line waits for its key (or button) in place of the pause.
    if (result != 0) reportNotStarted(program, result);
    if (settings.pauseAfterRun || result != 0) waitForKeyOrButton();
    // One key is taken: the one that ended the wait or that the child left.
    if (keyPressed()) takeKey();
    waitForRelease();
}

void runForChosenFiles(int16_t current) {
    Text255 parameters;
    bool anyMarked = false;
    for (int16_t i = 1; i <= fileList.fileCount; ++i) {
        if (!entryFlags(i).marked) continue;
        anyMarked = true;
        fileParameters(i, parameters);
        runProgram(settings.command, parameters);
    }
    if (!anyMarked) {
        fileParameters(current, parameters);
        runProgram(settings.command, parameters);
    }
}

void runScreenSaver() {
    if (settings.saverCommand.equals("NONE")) {
        if (fileList.fileCount < 1) return;
        int16_t r = static_cast<int16_t>(randomBelow(static_cast<uint16_t>(fileList.fileCount)) + 1);
        Text255 parameters;
        fileParameters(r, parameters);
        runProgram(settings.command, parameters);
    } else {
        runProgram(settings.saverCommand, settings.saverParams);
    }
}

void commandPreview(int16_t entry, Text255& out) {
    Text255 parameters;
    fileParameters(entry, parameters);
    out.assign(settings.command);
    out.append(' ');
    out.append(parameters);
}
