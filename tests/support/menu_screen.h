// Reading the menu off a screen, the test machine's or a DOS engine's (any
// screen whose row(r) gives row r's 80 characters): where page position p
// (1 to 120, six columns of twenty) lies, and the name written there.
#ifndef TARVELLO_TESTS_SUPPORT_MENU_SCREEN_H
#define TARVELLO_TESTS_SUPPORT_MENU_SCREEN_H

#include <string>

namespace menu_screen {

// Cell of page position p.
inline int cellColumn(int p) { return 13 * ((p - 1) / 20) + 1; }
inline int cellRow(int p) { return (p - 1) % 20 + 2; }

// The name written at page position p, without the blanks after it.
template <class Screen>
std::string nameAt(const Screen& s, int p) {
    std::string n = s.row(cellRow(p)).substr(size_t(cellColumn(p) - 1), 12);
    n.erase(n.find_last_not_of(' ') + 1);
    return n;
}

}  // namespace menu_screen

#endif
