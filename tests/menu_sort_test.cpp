// Sorting the file list by name: order, marks, prefixes and whole records
// move together.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "menu/file_scan.h"
#include "menu/sort.h"
#include "tests/machine/test_machine.h"

using namespace testing_machine;

namespace {

struct Entry {
    std::string name;
    int marked;
    int specIndex;
    int32_t size;  // stands for the rest of the record
    bool operator==(const Entry& o) const {
        return name == o.name && marked == o.marked && specIndex == o.specIndex && size == o.size;
    }
};

class MenuSort : public ::testing::Test {
protected:
    void SetUp() override {
        directMachine({}, 'C', {});
        reserveFileList();
    }
    void fill(const std::vector<Entry>& entries) {
        fileList.fileCount = int16_t(entries.size());
        for (size_t k = 0; k < entries.size(); ++k) {
            int i = int(k) + 1;
            entryRecord(i).name.assign(entries[k].name.c_str());
            entryRecord(i).size = entries[k].size;
            entryFlags(i).marked = uint8_t(entries[k].marked);
            entryFlags(i).specIndex = uint8_t(entries[k].specIndex);
        }
    }
    static std::vector<Entry> list() {
        std::vector<Entry> v;
        for (int i = 1; i <= fileList.fileCount; ++i)
            v.push_back({std::string(entryRecord(i).name.ch, entryRecord(i).name.len), entryFlags(i).marked,
                         entryFlags(i).specIndex, entryRecord(i).size});
        return v;
    }
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        for (auto& e : list()) v.push_back(e.name);
        return v;
    }
    static std::vector<Entry> plain(const std::vector<std::string>& names) {
        std::vector<Entry> v;
        int32_t size = 100;
        for (auto& n : names) v.push_back({n, 0, 1, size++});
        return v;
    }
};

TEST_F(MenuSort, NamesCompareByUnsignedCharacterCodes) {
    // "." and ".." before digits and letters; the dot (2Eh) below B; a name
    // that begins another first; codes from 80h (here an accented letter of
    // code page 437) after every letter.
    const std::vector<std::string> ascending = {".", "..", "1.DAT", "A", "A.TXT", "AB.TXT", "B", "Z.Z", "\x80X.TXT"};
    std::vector<std::string> shuffled = {"B", "Z.Z", "..", "A.TXT", "\x80X.TXT", "1.DAT", ".", "AB.TXT", "A"};
    fill(plain(shuffled));
    sortAscending(1, fileList.fileCount);
    EXPECT_EQ(names(), ascending);
    sortDescending(1, fileList.fileCount);
    EXPECT_EQ(names(), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

TEST_F(MenuSort, AscendingThenDescendingIsTheExactReverseAndRecordsKeepTheirFlags) {
    std::mt19937 rng(7);
    for (int n : {1, 2, 3, 4, 7, 120, 121, 499, 500}) {
        SCOPED_TRACE(n);
        std::vector<Entry> entries;
        std::vector<std::string> used;
        while (int(entries.size()) < n) {
            std::string name;
            int len = 1 + int(rng() % 12);
            for (int k = 0; k < len; ++k)
                name += char(std::vector<char>{'.', '0', '9', 'A', 'M', 'Z', '_', '~'}[rng() % 8]);
            if (std::find(used.begin(), used.end(), name) != used.end()) continue;
            used.push_back(name);
            entries.push_back({name, int(rng() % 2), 1 + int(rng() % 10), int32_t(rng())});
        }
        fill(entries);
        sortAscending(1, fileList.fileCount);
        std::vector<Entry> up = list();
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end(), [](const Entry& a, const Entry& b) {
            return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                                [](char x, char y) { return uint8_t(x) < uint8_t(y); });
        }));
        EXPECT_TRUE(std::is_permutation(up.begin(), up.end(), entries.begin()));
        sortDescending(1, fileList.fileCount);
        std::vector<Entry> down = list();
        EXPECT_TRUE(std::equal(down.begin(), down.end(), up.rbegin()));
    }
}

TEST_F(MenuSort, SmallRangesAndRangesInsideTheList) {
    struct Case {
        std::vector<std::string> before;
        int lo, hi;
        std::vector<std::string> after;
    };
    const Case cases[] = {
        {{"B"}, 1, 1, {"B"}},
        {{"B", "A"}, 1, 2, {"A", "B"}},
        {{"A", "B"}, 1, 2, {"A", "B"}},
        {{"D", "C", "B", "A"}, 2, 3, {"D", "B", "C", "A"}},
        {{"D", "C", "B", "A"}, 3, 2, {"D", "C", "B", "A"}},  // an empty range
        {{"C", "A", "B"}, 1, 3, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before.size());
        fill(plain(c.before));
        sortAscending(int16_t(c.lo), int16_t(c.hi));
        EXPECT_EQ(names(), c.after);
    }
}

TEST_F(MenuSort, EqualNamesEndNextToEachOtherWithTheirOwnSpecification) {
    std::vector<Entry> entries = {
        {"CAT.GIF", 0, 1, 1}, {"DOG.GIF", 1, 1, 2}, {"ANT.GIF", 0, 1, 3}, {"CAT.GIF", 1, 2, 4}, {"BEE.GIF", 0, 2, 5}};
    fill(entries);
    sortDescending(1, fileList.fileCount);
    std::vector<Entry> v = list();
    EXPECT_EQ(v[0], entries[1]);
    EXPECT_EQ(v[1].name, "CAT.GIF");
    EXPECT_EQ(v[2].name, "CAT.GIF");
    EXPECT_TRUE(std::is_permutation(v.begin() + 1, v.begin() + 3, std::vector<Entry>{entries[0], entries[3]}.begin()));
    EXPECT_EQ(v[3], entries[4]);
    EXPECT_EQ(v[4], entries[2]);
}

// The partition sort as plainly stated: both parts recursed into, the lower
// one first. Entries with equal names show where two forms would differ.
void plainPartitionSort(std::vector<Entry>& v, int lo, int hi, int order) {
    auto cmp = [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](char x, char y) { return uint8_t(x) < uint8_t(y); })
                   ? -1
                   : (a == b ? 0 : 1);
    };
    auto at = [&](int i) -> Entry& { return v[size_t(i - 1)]; };
    if (hi - lo > 1) {
        std::string pivot = at((lo + hi) / 2).name;
        int i = lo, j = hi;
        while (i <= j) {
            while (order * cmp(at(i).name, pivot) < 0) ++i;
            while (order * cmp(at(j).name, pivot) > 0) --j;
            if (i <= j) std::swap(at(i++), at(j--));
        }
        plainPartitionSort(v, lo, j, order);
        plainPartitionSort(v, i, hi, order);
    } else if (hi - lo == 1 && order * cmp(at(hi).name, at(lo).name) < 0) {
        std::swap(at(hi), at(lo));
    }
}

TEST_F(MenuSort, ArrangesEqualNamesExactlyAsThePlainPartitionSort) {
    std::mt19937 rng(11);
    for (int run = 0; run < 200; ++run) {
        int n = 1 + int(rng() % 60);
        std::vector<Entry> entries;
        for (int k = 0; k < n; ++k)
            entries.push_back({std::string(1, char('A' + rng() % 4)), int(rng() % 2), 1 + k % 10, k});
        for (int order : {1, -1}) {
            SCOPED_TRACE(std::to_string(n) + (order > 0 ? " ascending" : " descending"));
            fill(entries);
            std::vector<Entry> want = entries;
            plainPartitionSort(want, 1, n, order);
            if (order > 0)
                sortAscending(1, int16_t(n));
            else
                sortDescending(1, int16_t(n));
            EXPECT_TRUE(list() == want);
        }
    }
}

TEST_F(MenuSort, TheMarksOfEntriesThreeAndSevenStayWithTheirFiles) {
    std::vector<std::string> n = {"H", "G", "F", "E", "D", "C", "B", "A"};
    std::vector<Entry> entries = plain(n);
    entries[2].marked = 1;  // F
    entries[6].marked = 1;  // B
    fill(entries);
    sortAscending(1, fileList.fileCount);
    std::vector<std::string> marked;
    for (auto& e : list())
        if (e.marked) marked.push_back(e.name);
    EXPECT_EQ(marked, (std::vector<std::string>{"B", "F"}));
    EXPECT_EQ(list()[1].marked, 1);  // B at 2
    EXPECT_EQ(list()[5].marked, 1);  // F at 6
}

}  // namespace
