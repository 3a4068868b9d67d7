#include "menu/help.h"

#include "common/version.h"
#include "menu/mouse_actions.h"
#include "platform/console.h"

namespace {

const char* const helpLines[12] = {
    "           Tarvello v " TRX_VERSION,
    "",
    "Enter, Left mouse button   =  run program with selected files or curr. file.",
    "Center mouse button, both mouse buttons",
    "SPACE, right mouse button   = select file",
    "ESC,click on exit           = Exit program",
    "A, click on Ascend          = Ascending sort",
    "C, click on Menu            = Change mouse/key menu",
    "D, click on Descend         = Descending sort",
    "H, click on Help            = Show Help menu",
    "M, click on Mark All        = Select all files",
    "U, click on Unmark All      = Deselect all files",
};

}  // namespace

void showHelp() {
    setTextAttr(15);
    clearScreen();
    for (const char* line : helpLines) {
        writeZ(line);
        writeLineEnd();
    }
    // The whole key: the scan code after a 0 would otherwise reach the menu
    // as a plain key (48h, Up, is the letter H).
    if (waitForKeyOrButton()) takeKey();
    waitForRelease();
}
