// What the fuzzers of the settings share: a program end turned into a return
// to the driver, and the check that every setting is within its bounds.
#ifndef TARVELLO_TESTS_FUZZ_SUPPORT_H
#define TARVELLO_TESTS_FUZZ_SUPPORT_H

#include <cstdint>
#include <cstdlib>

#include "settings/settings.h"

namespace fuzz {

// Thrown by a fuzzer's front end where the program ends.
struct ProgramEnd {
    int code;
};

template <int Cap>
void checkText(const Text<Cap>& t) {
    if (t.len > Cap) abort();
}

inline void checkSettings() {
    if (settings.fileSpecCount < 0 || settings.fileSpecCount > maxFileSpecs) abort();
    for (const auto& f : settings.fileSpecs) checkText(f);
    checkText(settings.command);
    checkText(settings.paramsBefore);
    checkText(settings.paramsAfter);
    checkText(settings.title);
    checkText(settings.saverCommand);
    checkText(settings.saverParams);
}

}  // namespace fuzz

#endif
