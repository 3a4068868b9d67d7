#include <string>

#include "menu/startup.h"
#include "platform/console.h"
#include "platform/host/machine.h"
#include "platform/terminal/terminal.h"

int main(int argc, char** argv) {
    terminal::start(argc, argv);
    // A command line longer than DOS takes is cut as DOS cuts it; the host
    // says so before the menu, since the cut can change the last switch.
    std::string notice = host::tailCutNotice();
    if (!notice.empty()) {
        writeText(notice.data(), int(notice.size()));
        writeLineEnd();
    }
    trxMain();
}
