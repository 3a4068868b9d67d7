// The test machine set up for CFGTR: C: an empty temporary drive and current,
// P: the build directory, and the sealed build/cfgtr as the program's file.
#ifndef TARVELLO_TESTS_SUPPORT_CFGTR_MACHINE_H
#define TARVELLO_TESTS_SUPPORT_CFGTR_MACHINE_H

#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "tests/machine/test_machine.h"

namespace cfgtr_test {

using namespace testing_machine;

// The directory of the running test program, where the build puts cfgtr too.
inline std::string buildDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string p(buf, n > 0 ? size_t(n) : 0);
    return p.substr(0, p.find_last_of('/'));
}

struct CfgtrMachine : Machine {
    explicit CfgtrMachine(const std::string& programFile = buildDir() + "/cfgtr") {
        mount('C');
        setCurrent('C');
        mountAt('P', buildDir());
        config.setUp = [programFile] { host::setProgramFile(programFile); };
    }
};

// Lines joined with CR LF after each.
inline std::string dosLines(const std::vector<std::string>& lines) {
    std::string s;
    for (auto& l : lines) s += l + "\r\n";
    return s;
}

const char remark[] = ";This configuration file written by Config Tarvello 1.0 Sep 1992";

// The ten colour lines for white on black in every part.
inline std::vector<std::string> whiteOnBlack() {
    return {"/A115", "/A20", "/A315", "/A40", "/A515", "/A60", "/A715", "/A80", "/A915", "/A00"};
}

// Every question of the interview answered with Enter alone: the warnings for
// the missing file specification and command accepted with Enter, N to one
// more specification and one more parameter of each kind, and the screen saver
// refused (unless the caller answers that question). The colour screen is
// left to the caller.
inline void emptyInterview(Script& s, bool refuseSaver = true) {
    s.line("").line("").line("N");  // specification, its warning, no other
    s.line("").line("").line("");   // title, pause, path
    s.line("").line("");            // command and its warning
    s.line("").line("N");           // parameters before
    s.line("").line("N");           // parameters after
    if (refuseSaver) s.line("N");   // no screen saver
}

}  // namespace cfgtr_test

#endif
