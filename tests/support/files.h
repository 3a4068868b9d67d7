// A host file read or written whole, bytes as they stand: the one helper of
// its kind for every test program.
#ifndef TARVELLO_TESTS_SUPPORT_FILES_H
#define TARVELLO_TESTS_SUPPORT_FILES_H

#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// The file's bytes; "" when it cannot be read.
inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeWhole(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

}  // namespace test_support

#endif
