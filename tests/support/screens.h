// The exact screens of tests/screens/, read by the host, terminal and DOS
// tests alike: each file is the text of a screen, one line a line.
#ifndef TARVELLO_TESTS_SUPPORT_SCREENS_H
#define TARVELLO_TESTS_SUPPORT_SCREENS_H

#include <fstream>
#include <string>
#include <vector>

namespace screens {

// The lines of tests/screens/<name>.txt; a missing file gives one line that
// says so, which no screen shows.
inline std::vector<std::string> lines(const std::string& name) {
    std::ifstream in(std::string(TARVELLO_SCREENS_DIR) + "/" + name + ".txt", std::ios::binary);
    if (!in) return {"(no screen file " + name + ".txt)"};
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The one line of a fatal end (trx-memory-ends: 253 from EMS, 254, 255,
// then 253 from XMS); 253 is EMS's or, with xms, XMS's.
inline std::string fatalLine(int code, bool xms = false) {
    return lines("trx-memory-ends")[xms && code == 253 ? 3 : size_t(code - 253)];
}

// The lines, each followed by end.
inline std::string joined(const std::string& name, const char* end) {
    std::string s;
    for (const std::string& l : lines(name)) s += l + end;
    return s;
}

}  // namespace screens

#endif
