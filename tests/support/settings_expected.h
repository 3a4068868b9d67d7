// The usage and version screens of TRX as the user must see them, line by
// line (tests/screens/), shared by the tests that read them from the test
// machine and from the real binary.
#ifndef TARVELLO_TESTS_SUPPORT_SETTINGS_EXPECTED_H
#define TARVELLO_TESTS_SUPPORT_SETTINGS_EXPECTED_H

#include <string>
#include <vector>

#include "tests/support/screens.h"

namespace settings_expected {

inline const std::vector<std::string> usageLines = screens::lines("trx-usage");
inline const std::vector<std::string> versionLines = screens::lines("trx-version");

}  // namespace settings_expected

#endif
