// A temporary directory for a test: made from a mkdtemp pattern, and removed
// with all it holds when it goes out of scope, also what a test made
// read-only. The one helper of its kind for every test program.
#ifndef TARVELLO_TESTS_SUPPORT_TEMP_DIR_H
#define TARVELLO_TESTS_SUPPORT_TEMP_DIR_H

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

#include "tests/support/files.h"

namespace test_support {

class TempDir {
public:
    explicit TempDir(const char* pattern = "/tmp/tarvello-test-XXXXXX") : path(pattern) {
        if (!::mkdtemp(&path[0])) std::abort();
    }
    ~TempDir() {
        if (keep) return;
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        // Each directory is opened up before the walk enters it.
        for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
            std::filesystem::permissions(e.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Files by their name inside the directory.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream(path + "/" + name, std::ios::binary) << text;
    }
    bool has(const std::string& name) const {
        std::error_code ec;
        return std::filesystem::exists(path + "/" + name, ec);
    }
    std::string read(const std::string& name) const { return readWhole(path + "/" + name); }

    std::string path;
    bool keep = false;  // left in place, for a look after the test
};

}  // namespace test_support

#endif
