#include "configurator/configurator.h"
#include "platform/terminal/terminal.h"

int main(int argc, char** argv) {
    terminal::start(argc, argv, terminal::LastScreen::stays);
    cfgtrMain();
}
