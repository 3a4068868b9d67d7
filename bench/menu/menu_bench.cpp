// Times sortAscending/sortDescending on 500 entries in the orders a user
// meets (scan order, already sorted, reversed, many equal names) and
// drawPage/drawEntry of a full page. Run by hand: build/menu_bench.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "menu/file_scan.h"
#include "menu/mouse_actions.h"
#include "menu/screen.h"
#include "menu/sort.h"
#include "settings/settings.h"
#include "tests/machine/test_machine.h"

namespace {

void fill(const std::vector<std::string>& names) {
    fileList.fileCount = int16_t(names.size());
    for (size_t k = 0; k < names.size(); ++k) entryRecord(int(k) + 1).name.assign(names[k].c_str());
}

template <class F>
double perCallUs(int calls, F f) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) f();
    auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / calls;
}

}  // namespace

int main() {
    testing_machine::directMachine({}, 'C', {});
    reserveFileList();
    setColourDefaults();
    mousePresent = false;

    std::mt19937 rng(1);
    std::vector<std::string> scan, sorted, reversed, equal;
    for (int i = 0; i < 500; ++i) {
        std::string n;
        for (int k = 0; k < 8; ++k) n += char('A' + rng() % 26);
        scan.push_back(n + ".TXT");
        equal.push_back(i % 2 ? "SAME.TXT" : "OTHER.TXT");
    }
    sorted = scan;
    std::sort(sorted.begin(), sorted.end());
    reversed.assign(sorted.rbegin(), sorted.rend());

    struct Case {
        const char* what;
        const std::vector<std::string>* names;
    };
    const Case cases[] = {{"scan order", &scan}, {"sorted", &sorted}, {"reversed", &reversed}, {"two names", &equal}};
    std::printf("%-12s %14s %14s\n", "500 entries", "ascending us", "descending us");
    for (const auto& c : cases) {
        double up = perCallUs(200, [&] {
            fill(*c.names);
            sortAscending(1, fileList.fileCount);
        });
        double down = perCallUs(200, [&] {
            fill(*c.names);
            sortDescending(1, fileList.fileCount);
        });
        std::printf("%-12s %14.1f %14.1f\n", c.what, up, down);
    }

    fill(scan);
    double page = perCallUs(2000, [] { drawPage(1, 1); });
    double entry = perCallUs(20000, [] { drawEntry(7, 1, true); });
    std::printf("drawPage of 120 entries: %.1f us, drawEntry: %.2f us\n", page, entry);
    return 0;
}
