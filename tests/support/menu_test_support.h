// Shared by the menu suites: a menu program for the test machine that lists a
// directory of numbered files, and readers of the menu screen.
#ifndef TARVELLO_TESTS_SUPPORT_MENU_TEST_SUPPORT_H
#define TARVELLO_TESTS_SUPPORT_MENU_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "menu/file_scan.h"
#include "menu/loop.h"
#include "menu/mouse_actions.h"
#include "menu/startup.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "settings/settings.h"
#include "tests/machine/test_machine.h"
#include "tests/support/menu_screen.h"

namespace menu_test {

using namespace testing_machine;
using menu_screen::cellColumn;
using menu_screen::cellRow;
using menu_screen::nameAt;

// Attributes of the distinct colour set: each part of the menu its own.
enum : uint8_t {
    choiceAttr = 0x07,       // light grey on black
    barAttr = 0x70,          // black on light grey
    titleAttr = 0x30,        // black on cyan
    selectedAttr = 0x1E,     // yellow on blue
    selectedBarAttr = 0x4F,  // white on red
    keyBarAttr = 0x0A,       // light green on black
};

// What the menu program sets up; the forked run inherits it.
struct MenuSetup {
    int count = -1;  // the list is cut to this many entries; -1 keeps all
    bool distinctColours = false;
    std::string title;
    std::string command;
    std::optional<int32_t> saverSeconds;  // unset: the defaults
    std::optional<std::string> saverCommand;
};
inline MenuSetup& setup() {
    static MenuSetup s;
    return s;
}

// The list in name order, so that entry i is N<i>.TXT; the directory search
// of the host reports the files in no particular order.
inline void orderByName() {
    int n = fileList.fileCount;
    std::vector<std::pair<SearchRecord, EntryFlags>> v;
    for (int i = 1; i <= n; ++i) v.push_back({entryRecord(i), entryFlags(i)});
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return std::string(a.first.name.ch, a.first.name.len) < std::string(b.first.name.ch, b.first.name.len);
    });
    for (int i = 1; i <= n; ++i) {
        entryRecord(i) = v[size_t(i - 1)].first;
        entryFlags(i) = v[size_t(i - 1)].second;
    }
}

// A menu started by TRX's own start-up steps, with the settings of the
// setup, over every file of drive C:'s root.
inline void menuProgram() {
    const MenuSetup& s = setup();
    startServices();
    setDefaults();
    if (s.distinctColours) {
        settings.choiceFore = 7;
        settings.choiceBack = 0;
        settings.barFore = 0;
        settings.barBack = 7;
        settings.titleFore = 0;
        settings.titleBack = 3;
        settings.selectedFore = 14;
        settings.selectedBack = 1;
        settings.selectedBarFore = 15;
        settings.selectedBarBack = 4;
        settings.keyBarFore = 10;
    }
    settings.fileSpecCount = 1;
    settings.fileSpecs[1].assign("C:\\*.*");
    settings.title.assign(s.title.c_str());
    settings.command.assign(s.command.c_str());
    if (s.saverSeconds) settings.saverSeconds = *s.saverSeconds;
    if (s.saverCommand) settings.saverCommand.assign(s.saverCommand->c_str());
    reserveMenu();
    makeFileList();
    orderByName();
    if (s.count >= 0 && s.count < fileList.fileCount) fileList.fileCount = int16_t(s.count);
    runMenu();
    haltProgram(0);
}

inline std::string fileName(int i) {
    char b[16];
    std::snprintf(b, sizeof b, "N%03d.TXT", i);
    return b;
}

// A machine whose drive C: holds N001.TXT to N<count>.TXT.
inline void writeNumberedFiles(Machine& m, int count) {
    m.mount('C');
    m.setCurrent('C');
    for (int i = 1; i <= count; ++i) m.writeFile('C', fileName(i), "");
}

inline RunResult runMenuProgram(Machine& m) { return m.run(menuProgram, ""); }

// Entry number of a name N<i>.TXT; 0 for anything else.
inline int entryNumber(const std::string& name) {
    int i = 0;
    char rest[8];
    if (std::sscanf(name.c_str(), "N%3d%7s", &i, rest) == 2 && std::string(rest) == ".TXT") return i;
    return 0;
}

// What the screen says about the loop's state (distinct colours).
struct Shown {
    int bars = 0;       // entry cells drawn under the bar
    int current = 0;    // entry number under the bar
    int pageStart = 0;  // entry number at page position 1
    int barPosition = 0;
};
inline Shown shown(const ScreenText& s) {
    Shown v;
    v.pageStart = entryNumber(nameAt(s, 1));
    for (int p = 1; p <= 120; ++p) {
        uint8_t a = s.attr(cellColumn(p), cellRow(p));
        if (a == barAttr || a == selectedBarAttr) {
            ++v.bars;
            v.current = entryNumber(nameAt(s, p));
            v.barPosition = p;
        }
    }
    return v;
}

}  // namespace menu_test

#endif
