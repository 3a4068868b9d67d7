// DOS names for host directory entries: the FCB form that the directory
// search compares, the short aliases of names that do not fit 8.3, the kept
// listings of host directories, and the parsing of a name into an FCB.
#include "platform/host/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/host/internal.h"
#include "platform/memory.h"

namespace host {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

// Characters DOS allows in a name besides letters and digits.
bool validChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && std::strchr("!#$%&'()-@^_`{}~", c) != nullptr;
}

void fillField(const std::string& s, char* field, int width) {
    for (int i = 0; i < width && i < int(s.size()); ++i) {
        char c = s[size_t(i)];
        if (c == '*') {
            for (int j = i; j < width; ++j) field[j] = '?';
            return;
        }
        field[i] = upper(c);
    }
}

// The FCB form of a host name that already is a valid 8.3 name (letters of
// either case), or false.
bool fits83(const char* name, size_t len, FcbName& out) {
    const char* dotAt = static_cast<const char*>(std::memchr(name, '.', len));
    size_t dot = dotAt ? size_t(dotAt - name) : len;
    size_t extLen = dotAt ? len - dot - 1 : 0;
    if (dot == 0 || dot > 8 || extLen > 3) return false;
    if (dotAt && extLen == 0) return false;  // "NAME." is no 8.3 name
    std::memset(out.ch, ' ', 11);
    for (size_t i = 0; i < dot; ++i) {
        char u = upper(name[i]);
        if (!validChar(u)) return false;
        out.ch[i] = u;
    }
    for (size_t i = 0; i < extLen; ++i) {
        char u = upper(name[dot + 1 + i]);
        if (!validChar(u)) return false;
        out.ch[8 + i] = u;
    }
    return true;
}

bool fits83(const std::string& name, FcbName& out) { return fits83(name.data(), name.size(), out); }

// Name and extension of the alias of a host name: letters upper-cased, leading
// dots, blanks and inner dots dropped, every other character that DOS does not
// allow (one UTF-8 sequence counting as one) replaced by "_"; the extension is
// what follows the last dot.
void aliasParts(const std::string& name, std::string& base, std::string& ext) {
    size_t start = name.find_first_not_of('.');
    if (start == std::string::npos) start = name.size();
    size_t lastDot = name.rfind('.');
    if (lastDot != std::string::npos && lastDot < start) lastDot = std::string::npos;
    auto clean = [](const std::string& s, size_t from, size_t to, size_t max) {
        std::string r;
        for (size_t i = from; i < to && r.size() < max; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == ' ' || c == '.') continue;
            if (c >= 0x80 && c < 0xC0) continue;  // UTF-8 continuation byte
            char u = upper(char(c));
            r += validChar(u) ? u : '_';
        }
        return r;
    };
    if (lastDot == std::string::npos) {
        base = clean(name, start, name.size(), 8);
        ext.clear();
    } else {
        base = clean(name, start, lastDot, 8);
        ext = clean(name, lastDot + 1, name.size(), 3);
    }
    if (base.empty()) base = "_";
}

int fcbCompare(const FcbName& a, const FcbName& b) { return std::memcmp(a.ch, b.ch, 11); }

// The order of fcbCompare by two integer comparisons, for the sorts:
// negative, zero or positive.
inline __attribute__((always_inline)) int fcbOrder(const FcbName& a, const FcbName& b) {
    uint64_t a0, b0;
    std::memcpy(&a0, a.ch, 8);
    std::memcpy(&b0, b.ch, 8);
    if (a0 != b0) return __builtin_bswap64(a0) < __builtin_bswap64(b0) ? -1 : 1;
    auto tail = [](const FcbName& f) {
        return uint32_t(uint8_t(f.ch[8])) << 16 | uint32_t(uint8_t(f.ch[9])) << 8 | uint8_t(f.ch[10]);
    };
    uint32_t ta = tail(a), tb = tail(b);
    return ta == tb ? 0 : ta < tb ? -1 : 1;
}
bool fcbLess(const FcbName& a, const FcbName& b) { return fcbOrder(a, b) < 0; }

// The aliases of one host directory, by host name: an alias, once seen, stays
// with its host name for the life of the machine (as a short name stored on
// a volume does), so a file that appears or goes in the same directory never
// moves an alias that the menu has already shown onto another file. Only the
// names that still exist are remembered: the alias of a gone name is free.
struct AliasMemory {
    struct Item {
        FcbName fcb;
        uint8_t unused;
        uint32_t name;  // offset in names
    };
    std::vector<Item> items;  // sorted by host name
    std::vector<char> names;

    const FcbName* find(const char* hostName) const {
        auto it = std::lower_bound(items.begin(), items.end(), hostName, [this](const Item& i, const char* n) {
            return std::strcmp(names.data() + i.name, n) < 0;
        });
        if (it == items.end() || std::strcmp(names.data() + it->name, hostName) != 0) return nullptr;
        return &it->fcb;
    }
};
std::unordered_map<std::string, AliasMemory> remembered;

// A set of FCB names by open addressing: no allocation per name.
class FcbSet {
public:
    explicit FcbSet(size_t n) {
        size_t cap = 16;
        while (cap < n * 2) cap *= 2;
        slots_.assign(cap, FcbName{{0}});
        mask_ = cap - 1;
    }
    // False when the name was in the set already.
    bool insert(const FcbName& f) {
        for (size_t i = hash(f) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].ch[0] == 0) {
                slots_[i] = f;
                return true;
            }
            if (fcbCompare(slots_[i], f) == 0) return false;
        }
    }

private:
    static size_t hash(const FcbName& f) {
        uint64_t h = 14695981039346656037ull;
        for (char c : f.ch) h = (h ^ uint8_t(c)) * 1099511628211ull;
        return size_t(h ^ (h >> 29));
    }
    std::vector<FcbName> slots_;
    size_t mask_;
};

struct Kept {
    dev_t dev;
    ino_t ino;
    off_t size;
    nlink_t links;
    timespec mtime, ctime;
    std::shared_ptr<DirListing> listing;
    uint64_t lastUse;
    // Brought up to date by the program's own change rather than listed:
    // another program's change in the same clock tick would not show in the
    // directory's times, so the listing is taken anew once this time passed.
    int64_t provisionalUntil;
    // Taken during the start while the directory's times were still recent:
    // kept for the rest of the start only.
    bool startOnly;
};
std::unordered_map<std::string, Kept> kept;
uint64_t useCounter = 0;
const size_t maxKept = 64;
// Changes closer than this to the moment of listing may share the
// directory's time stamp with the listing itself. Time stamps with
// nanoseconds come from the kernel's clock tick (at most 10 ms); whole
// seconds (or coarser, as on FAT) need a longer wait.
const int64_t settleFine = 100 * 1000000LL;
const int64_t settleCoarse = 2 * 1000000000LL;
const int64_t provisionalFor = 1000000000LL;
bool startUnderWay = false;
unsigned long listingsTaken = 0;

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec; }

int64_t nowNs() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return nanoseconds(t);
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool unchanged(const Kept& k, const struct stat& st) {
    return k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size && k.links == st.st_nlink &&
           sameTime(k.mtime, st.st_mtim) && sameTime(k.ctime, st.st_ctim);
}

void snapshot(Kept& k, const struct stat& st) {
    k.dev = st.st_dev;
    k.ino = st.st_ino;
    k.size = st.st_size;
    k.links = st.st_nlink;
    k.mtime = st.st_mtim;
    k.ctime = st.st_ctim;
}

// The kept listing of hostDir when it still holds, with the directory's stat.
Kept* currentKept(const std::string& hostDir, struct stat& st) {
    auto it = kept.find(hostDir);
    if (it == kept.end()) return nullptr;
    Kept& k = it->second;
    if (unchanged(k, st) && (k.provisionalUntil == 0 || nowNs() < k.provisionalUntil)) return &k;
    kept.erase(it);
    return nullptr;
}

std::string parentOf(const std::string& p) {
    size_t cut = p.find_last_of('/');
    return cut == std::string::npos || cut == 0 ? "/" : p.substr(0, cut);
}

// std::sort that acts on the program's end and stop requests as it goes
// (every 4096th comparison): the sort of a million names takes longer than
// a signal may wait.
template <class It, class Less>
void sortWorking(It first, It last, Less less) {
    uint32_t comparisons = 0;
    std::sort(first, last, [&comparisons, &less](const auto& a, const auto& b) {
        if ((++comparisons & 4095) == 0) workStep();
        return less(a, b);
    });
}

}  // namespace

// Builds the DOS listing from the host names. Names that fit 8.3 claim their
// upper-case form (of several that differ only in case, the first in byte
// order); every other name keeps the alias it was given before, or gets a new
// NAME~N.EXT. New numbers are counted per name prefix and extension, in byte
// order of the host names, so a directory first seen with the same names
// always yields the same aliases; a number that an existing 8.3 name or an
// alias of an existing name holds is passed over. Every number is tried at
// most once: linear in the entries, besides the one sort.
struct ListingBuilder {
    // sizeHint: the directory's size in bytes. File systems report at least
    // a dozen bytes per entry and the names within it, so room for that is
    // reserved up front: pages never written cost no memory, and the block
    // is not copied as it grows.
    static bool read(const std::string& hostDir, off_t sizeHint, DirListing& l) {
        DIR* d = opendir(hostDir.c_str());
        if (!d) return false;
        size_t hint = sizeHint > 0 && sizeHint < (off_t(1) << 32) ? size_t(sizeHint) : 0;
        l.entries_.reserve(hint / 12 + 64);
        l.names_.reserve(hint + 1024);
        while (dirent* e = readdir(d)) {
            workStep();
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
            size_t len = std::strlen(n);
            uint32_t at = uint32_t(l.names_.size());
            l.names_.insert(l.names_.end(), n, n + len + 1);
            FcbName f;
            bool plain = fits83(n, len, f);
            if (!plain) std::memset(f.ch, 0, 11);  // sorts first, named below
            l.entries_.push_back(DirListing::Entry{f, uint8_t(plain ? 0 : 1), at});
        }
        closedir(d);
        return true;
    }

    // One sort of the names that fit 8.3, by FCB name and, of names that
    // differ only in case, by host name; then the few names that need an
    // alias are named, sorted among themselves and merged in.
    static void name(DirListing& l, AliasMemory& mem) {
        auto& es = l.entries_;
        const char* names = l.names_.data();
        std::vector<uint32_t> needAlias;
        size_t w = 0;
        for (size_t i = 0; i < es.size(); ++i) {
            if (es[i].alias)
                needAlias.push_back(es[i].name);
            else
                es[w++] = es[i];
        }
        es.resize(w);
        sortWorking(es.begin(), es.end(), [names](const DirListing::Entry& a, const DirListing::Entry& b) {
            int c = fcbOrder(a.fcb, b.fcb);
            return c != 0 ? c < 0 : std::strcmp(names + a.name, names + b.name) < 0;
        });
        // Of names that differ only in case the first in byte order keeps the
        // 8.3 name; the others need an alias.
        w = 0;
        for (size_t i = 0; i < es.size(); ++i) {
            if (w > 0 && fcbCompare(es[w - 1].fcb, es[i].fcb) == 0)
                needAlias.push_back(es[i].name);
            else
                es[w++] = es[i];
        }
        es.resize(w);
        const size_t plain = w;
        if (needAlias.empty()) {
            mem.items.clear();
            mem.names.clear();
            return;
        }
        FcbSet taken(es.size() + needAlias.size());
        for (const auto& e : es) taken.insert(e.fcb);
        sortWorking(needAlias.begin(), needAlias.end(),
                    [names](uint32_t a, uint32_t b) { return std::strcmp(names + a, names + b) < 0; });
        std::vector<uint32_t> fresh;
        for (uint32_t n : needAlias) {
            const FcbName* r = mem.find(names + n);
            if (r && taken.insert(*r))
                es.push_back(DirListing::Entry{*r, 1, n});
            else
                fresh.push_back(n);
        }
        std::unordered_map<std::string, unsigned> nextNumber;
        std::string base, ext, prefix, key, candidate;
        for (uint32_t n : fresh) {
            workStep();
            aliasParts(names + n, base, ext);
            unsigned limit = 10;
            for (int digits = 1; digits <= 6; ++digits, limit *= 10) {
                prefix.assign(base, 0, size_t(7 - digits));
                key = std::to_string(digits) + prefix + "." + ext;
                auto it = nextNumber.emplace(key, limit / 10).first;
                bool named = false;
                while (it->second < limit) {
                    candidate = prefix + "~" + std::to_string(it->second++);
                    if (!ext.empty()) candidate += "." + ext;
                    FcbName f = fcbForm(candidate);
                    if (taken.insert(f)) {
                        es.push_back(DirListing::Entry{f, 1, n});
                        named = true;
                        break;
                    }
                }
                if (named) break;
            }
            // A name past the last possible alias stays out of sight, as it
            // would on a DOS volume that cannot hold it.
        }
        // What is remembered from now on: the aliases of the names there are.
        AliasMemory now;
        for (const auto& e : es) {
            if (!e.alias) continue;
            const char* n = names + e.name;
            now.items.push_back(AliasMemory::Item{e.fcb, 0, uint32_t(now.names.size())});
            now.names.insert(now.names.end(), n, n + std::strlen(n) + 1);
        }
        sortWorking(now.items.begin(), now.items.end(), [&now](const AliasMemory::Item& a, const AliasMemory::Item& b) {
            return std::strcmp(now.names.data() + a.name, now.names.data() + b.name) < 0;
        });
        mem = std::move(now);
        auto byFcb = [](const DirListing::Entry& a, const DirListing::Entry& b) { return fcbLess(a.fcb, b.fcb); };
        sortWorking(es.begin() + ptrdiff_t(plain), es.end(), byFcb);
        std::inplace_merge(es.begin(), es.begin() + ptrdiff_t(plain), es.end(), byFcb);
    }

    static size_t lowerBound(const DirListing& l, const FcbName& f) {
        auto it = std::lower_bound(l.entries_.begin(), l.entries_.end(), f,
                                   [](const DirListing::Entry& e, const FcbName& v) { return fcbCompare(e.fcb, v) < 0; });
        return size_t(it - l.entries_.begin());
    }

    // A new file of this host name: false when it needs an alias (the
    // listing is then taken anew).
    static bool add(DirListing& l, const std::string& hostName) {
        FcbName f;
        if (!fits83(hostName, f)) return false;
        size_t at = lowerBound(l, f);
        if (at < l.entries_.size() && fcbCompare(l.entries_[at].fcb, f) == 0) return false;
        uint32_t offset = uint32_t(l.names_.size());
        l.names_.insert(l.names_.end(), hostName.c_str(), hostName.c_str() + hostName.size() + 1);
        l.entries_.insert(l.entries_.begin() + ptrdiff_t(at), DirListing::Entry{f, 0, offset});
        return true;
    }

    static void remove(DirListing& l, const std::string& hostName) {
        int i = l.findHost(hostName);
        if (i < 0) return;
        l.entries_.erase(l.entries_.begin() + i);
        l.unused_ += uint32_t(hostName.size() + 1);
        if (l.unused_ > l.names_.size() / 2) {
            std::vector<char> names;
            names.reserve(l.names_.size() - l.unused_);
            for (auto& e : l.entries_) {
                const char* n = l.names_.data() + e.name;
                e.name = uint32_t(names.size());
                names.insert(names.end(), n, n + std::strlen(n) + 1);
            }
            l.names_.swap(names);
            l.unused_ = 0;
        }
    }
};

FcbName fcbForm(const std::string& element) {
    FcbName f;
    std::memset(f.ch, ' ', 11);
    if (element == "." || element == "..") {
        std::memcpy(f.ch, element.data(), element.size());
        return f;
    }
    size_t dot = element.find('.');
    fillField(element.substr(0, dot), f.ch, 8);
    if (dot != std::string::npos) fillField(element.substr(dot + 1), f.ch + 8, 3);
    return f;
}

std::string dosName(const FcbName& f) {
    std::string s;
    for (int i = 0; i < 8 && f.ch[i] != ' '; ++i) s += f.ch[i];
    if (f.ch[8] != ' ') {
        s += '.';
        for (int i = 8; i < 11 && f.ch[i] != ' '; ++i) s += f.ch[i];
    }
    return s;
}

bool fcbMatches(const FcbName& pattern, const FcbName& name) {
    for (int i = 0; i < 11; ++i)
        if (pattern.ch[i] != '?' && pattern.ch[i] != name.ch[i]) return false;
    return true;
}

int DirListing::find(const std::string& name) const {
    FcbName f = fcbForm(name);
    size_t at = ListingBuilder::lowerBound(*this, f);
    return at < entries_.size() && fcbCompare(entries_[at].fcb, f) == 0 ? int(at) : -1;
}

int DirListing::findHost(const std::string& name) const {
    // An 8.3 host name stands under its own FCB name, unless a case variant
    // took it; every other one is looked for in turn.
    FcbName f;
    if (fits83(name, f)) {
        size_t at = ListingBuilder::lowerBound(*this, f);
        if (at < entries_.size() && fcbCompare(entries_[at].fcb, f) == 0 && name == hostName(uint32_t(at)))
            return int(at);
    }
    for (size_t i = 0; i < entries_.size(); ++i)
        if (name == names_.data() + entries_[i].name) return int(i);
    return -1;
}

std::shared_ptr<const DirListing> listDirectory(const std::string& hostDir) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    if (Kept* k = currentKept(hostDir, st)) {
        k->lastUse = ++useCounter;
        return k->listing;
    }
    int64_t listedAt = nowNs();
    ++listingsTaken;
    auto l = std::make_shared<DirListing>();
    if (!ListingBuilder::read(hostDir, st.st_size, *l)) return nullptr;
    // Keyed by path and inode, so that a directory made anew under an old
    // name (or an inode used again) starts with no aliases.
    std::string memKey = hostDir + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    auto mem = remembered.find(memKey);
    if (mem == remembered.end()) mem = remembered.emplace(memKey, AliasMemory()).first;
    ListingBuilder::name(*l, mem->second);
    if (mem->second.items.empty()) remembered.erase(mem);
    // A change of the entries moves both times on; the change time also
    // moves when the modification time is set back by hand.
    int64_t settle = (st.st_mtim.tv_nsec || st.st_ctim.tv_nsec) ? settleFine : settleCoarse;
    bool settled = nanoseconds(st.st_mtim) + settle < listedAt && nanoseconds(st.st_ctim) + settle < listedAt;
    if (settled || startUnderWay) {
        if (kept.size() >= maxKept) {
            auto oldest = kept.begin();
            for (auto k = kept.begin(); k != kept.end(); ++k)
                if (k->second.lastUse < oldest->second.lastUse) oldest = k;
            kept.erase(oldest);
        }
        Kept& k = kept[hostDir];
        snapshot(k, st);
        k.listing = l;
        k.lastUse = ++useCounter;
        k.provisionalUntil = 0;
        k.startOnly = !settled;
    }
    return l;
}

bool findEntry(const std::string& hostDir, const std::string& element, std::string& hostName) {
    std::string name = dosName(fcbForm(element));
    FcbName f;
    struct stat st;
    // Of the host names that differ only in case the upper-case one sorts
    // first, so it is the one that keeps the 8.3 name.
    if (fits83(name, f) && lstat(((!hostDir.empty() && hostDir.back() == '/') ? hostDir + name
                                                                            : hostDir + "/" + name).c_str(),
                                 &st) == 0) {
        hostName = name;
        return true;
    }
    auto listing = listDirectory(hostDir);
    int i = listing ? listing->find(name) : -1;
    if (i < 0) return false;
    hostName = listing->hostName(uint32_t(i));
    return true;
}

namespace {
// Noted listings, the most recent first; a few directories are enough for
// the specifications of one menu.
const size_t maxListed = 32;
std::vector<std::pair<std::string, std::shared_ptr<const DirListing>>> listed;
}  // namespace

DirChange beginChange(const std::string& hostFile) {
    DirChange c;
    c.dir = parentOf(hostFile);
    size_t cut = hostFile.find_last_of('/');
    c.name = cut == std::string::npos ? hostFile : hostFile.substr(cut + 1);
    struct stat st;
    c.current = stat(c.dir.c_str(), &st) == 0 && currentKept(c.dir, st) != nullptr;
    return c;
}

void endChange(const DirChange& c, bool created) {
    auto it = kept.find(c.dir);
    if (it == kept.end()) return;
    struct stat st;
    if (!c.current || c.name.empty() || stat(c.dir.c_str(), &st) != 0) {
        kept.erase(it);
        return;
    }
    Kept& k = it->second;
    // A search under way goes on over the listing it started with. The
    // noted listings are brought up to date with the kept one (a name added
    // or gone moves no other entry's name): no copy of a listing of a
    // million names for the program's own swap file.
    long holders = k.listing.use_count() - 1;
    for (const auto& l : listed)
        if (l.second == k.listing) --holders;
    if (holders > 0) k.listing = std::make_shared<DirListing>(*k.listing);
    if (created) {
        if (!ListingBuilder::add(*k.listing, c.name)) {
            kept.erase(it);
            return;
        }
    } else {
        ListingBuilder::remove(*k.listing, c.name);
    }
    snapshot(k, st);
    k.provisionalUntil = nowNs() + provisionalFor;
}

void noteListed(const std::string& hostDir, const std::shared_ptr<const DirListing>& listing, bool wildcards) {
    auto it = std::find_if(listed.begin(), listed.end(), [&hostDir](const auto& l) { return l.first == hostDir; });
    if (it != listed.end()) {
        if (!wildcards) return;
        listed.erase(it);
    }
    listed.insert(listed.begin(), {hostDir, listing});
    if (listed.size() > maxListed) listed.pop_back();
}

bool listedHostName(const std::string& hostDir, const std::string& element, std::string& hostName) {
    auto it = std::find_if(listed.begin(), listed.end(), [&hostDir](const auto& l) { return l.first == hostDir; });
    if (it == listed.end()) return false;
    int i = it->second->find(element);
    if (i < 0) return false;
    hostName = it->second->hostName(uint32_t(i));
    return true;
}

void forgetListings() {
    kept.clear();
    remembered.clear();
    listed.clear();
    startUnderWay = false;
}

void beginStartListings() { startUnderWay = true; }

unsigned long directoryListings() { return listingsTaken; }

void endStartListings() {
    if (!startUnderWay) return;
    startUnderWay = false;
    for (auto k = kept.begin(); k != kept.end();) {
        if (k->second.startOnly)
            k = kept.erase(k);
        else
            ++k;
    }
}

}  // namespace host

// 29h: a file name from a command tail parsed into a file control block.
namespace {
bool separator(unsigned char c) { return c == ' ' || c == '\t' || std::strchr(":.;,=+", c) != nullptr; }
bool terminator(unsigned char c) {
    return c < 0x20 || c == ' ' || c == '\t' || std::strchr(":.;,=+/\"[]<>|", c) != nullptr;
}
}  // namespace

FarPtr dosParseFcb(FarPtr text, FarPtr fcb) {
    unsigned char* f = host::resolveFar(fcb.seg, fcb.off, 12);
    // The parser reads up to the first terminator; a command tail is at most
    // 128 bytes and ends with 0Dh.
    uint16_t i = 0;
    auto at = [&](uint16_t k) { return *host::resolveFar(text.seg, uint16_t(text.off + k), 1); };
    while (separator(at(i))) ++i;
    f[0] = 0;
    std::memset(f + 1, ' ', 11);
    unsigned char c0 = at(i);
    if (((c0 | 0x20) >= 'a' && (c0 | 0x20) <= 'z') && at(uint16_t(i + 1)) == ':') {
        f[0] = uint8_t((c0 | 0x20) - 'a' + 1);
        i = uint16_t(i + 2);
    }
    auto field = [&](unsigned char* out, int width) {
        int n = 0;
        while (!terminator(at(i))) {
            unsigned char c = at(i);
            if (c == '*') {
                while (n < width) out[n++] = '?';
            } else if (n < width) {
                out[n++] = (c >= 'a' && c <= 'z') ? uint8_t(c - 32) : c;
            }
            ++i;
        }
    };
    field(f + 1, 8);
    if (at(i) == '.') {
        ++i;
        field(f + 9, 3);
    }
    return FarPtr{uint16_t(text.off + i), text.seg};
}
