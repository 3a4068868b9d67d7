#include "menu/sort.h"

#include "menu/file_scan.h"

namespace {

typedef Text<12> Name;

// Character codes compared unsigned, so that codes from 80h up sort after
// letters; a name that begins another sorts first.
int compareNames(const Name& a, const Name& b) {
    int n = a.len < b.len ? a.len : b.len;
    for (int k = 0; k < n; ++k) {
        uint8_t x = uint8_t(a.ch[k]), y = uint8_t(b.ch[k]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.len - b.len;
}

const Name& nameAt(int16_t i) { return entryRecord(i).name; }

// One partition sort for both directions: order is 1 for ascending, -1 for
// descending, so that "smaller" means "comes first". After a partition the
// two parts are disjoint and each is sorted on its own, so the order in which
// they are done does not change the result: the smaller part recurses, the
// larger one takes the next pass. The nesting so stays within 9 levels for
// 500 entries, where one level per entry would not fit TRX's 16 KB stack.
void sortRange(int16_t lo, int16_t hi, int order) {
    while (hi - lo > 1) {
        // A copy: the exchanges below must not move the pivot.
        Name pivot;
        pivot.assign(nameAt(int16_t((lo + hi) / 2)));
        int16_t i = lo, j = hi;
        while (i <= j) {
            while (order * compareNames(nameAt(i), pivot) < 0) ++i;
            while (order * compareNames(nameAt(j), pivot) > 0) --j;
            if (i <= j) {
                swapEntries(i, j);
                ++i;
                --j;
            }
        }
        if (j - lo < hi - i) {
            sortRange(lo, j, order);
            lo = i;
        } else {
            sortRange(i, hi, order);
            hi = j;
        }
    }
    if (hi - lo == 1 && order * compareNames(nameAt(hi), nameAt(lo)) < 0) swapEntries(hi, lo);
}

}  // namespace

void sortAscending(int16_t lo, int16_t hi) { sortRange(lo, hi, 1); }
void sortDescending(int16_t lo, int16_t hi) { sortRange(lo, hi, -1); }

void swapEntries(int16_t a, int16_t b) {
    uint8_t* x = reinterpret_cast<uint8_t*>(&entryRecord(a));
    uint8_t* y = reinterpret_cast<uint8_t*>(&entryRecord(b));
    for (unsigned k = 0; k < sizeof(SearchRecord); ++k) {
        uint8_t t = x[k];
        x[k] = y[k];
        y[k] = t;
    }
    EntryFlags f = entryFlags(a);
    entryFlags(a) = entryFlags(b);
    entryFlags(b) = f;
}
