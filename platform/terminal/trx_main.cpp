#include "menu/startup.h"
#include "platform/terminal/terminal.h"

int main(int argc, char** argv) {
    terminal::start(argc, argv);
    trxMain();
}
