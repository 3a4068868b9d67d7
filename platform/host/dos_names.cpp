// DOS names for host directory entries: the FCB form that the directory
// search compares, the short aliases of names that do not fit 8.3, and the
// kept listings of host directories.
#include "platform/host/dos_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/host/internal.h"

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
bool fits83(const std::string& name, FcbName& out) {
    size_t dot = name.find('.');
    size_t baseLen = dot == std::string::npos ? name.size() : dot;
    size_t extLen = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (baseLen == 0 || baseLen > 8 || extLen > 3) return false;
    if (dot != std::string::npos && extLen == 0) return false;  // "NAME." is no 8.3 name
    for (size_t i = 0; i < name.size(); ++i)
        if (i != dot && !validChar(upper(name[i]))) return false;
    out = fcbForm(name);
    return true;
}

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

std::string fcbKey(const FcbName& f) { return std::string(f.ch, 11); }

// The aliases handed out in one host directory: an alias, once seen, stays
// with its host name for the life of the machine (as a short name stored on
// a volume does), so a file that appears or goes in the same directory never
// moves an alias that the menu has already shown onto another file.
struct Remembered {
    std::unordered_map<std::string, std::string> aliasOf;  // host name -> FCB key
    std::unordered_set<std::string> handedOut;            // every FCB key given out
};
std::unordered_map<std::string, Remembered> remembered;

// Builds the DOS listing from the host names. Names that fit 8.3 claim their
// upper-case form (of several that differ only in case, the first in byte
// order); every other name keeps the alias it was given before, or gets a new
// NAME~N.EXT. New numbers are counted per name prefix and extension, in byte
// order of the host names, so a directory first seen with the same names
// always yields the same aliases; a number that an existing 8.3 name or an
// earlier alias holds is passed over. Every number is tried at most once:
// linear in the entries.
void nameEntries(std::vector<std::string>& hostNames, DirListing& l, Remembered& mem) {
    std::sort(hostNames.begin(), hostNames.end());
    std::unordered_set<std::string> taken;
    taken.reserve(hostNames.size() * 2);
    std::vector<const std::string*> needAlias;
    l.entries.reserve(hostNames.size());
    for (const std::string& n : hostNames) {
        FcbName f;
        if (fits83(n, f) && taken.insert(fcbKey(f)).second)
            l.entries.push_back({f, n});
        else
            needAlias.push_back(&n);
    }
    std::vector<const std::string*> fresh;
    for (const std::string* n : needAlias) {
        auto r = mem.aliasOf.find(*n);
        if (r != mem.aliasOf.end() && taken.insert(r->second).second) {
            FcbName f;
            std::memcpy(f.ch, r->second.data(), 11);
            l.entries.push_back({f, *n});
        } else {
            fresh.push_back(n);
        }
    }
    mem.aliasOf.reserve(mem.aliasOf.size() + fresh.size());
    mem.handedOut.reserve(mem.handedOut.size() + fresh.size());
    std::unordered_map<std::string, unsigned> nextNumber;
    for (const std::string* n : fresh) {
        workStep();
        std::string base, ext;
        aliasParts(*n, base, ext);
        unsigned limit = 10;
        for (int digits = 1; digits <= 6; ++digits, limit *= 10) {
            std::string prefix = base.substr(0, size_t(7 - digits));
            std::string key = std::to_string(digits) + prefix + "." + ext;
            auto it = nextNumber.emplace(key, limit / 10).first;
            bool named = false;
            while (it->second < limit) {
                std::string candidate = prefix + "~" + std::to_string(it->second++);
                if (!ext.empty()) candidate += "." + ext;
                FcbName f = fcbForm(candidate);
                std::string k = fcbKey(f);
                if (!mem.handedOut.count(k) && taken.insert(k).second) {
                    l.entries.push_back({f, *n});
                    mem.aliasOf[*n] = k;
                    mem.handedOut.insert(k);
                    named = true;
                    break;
                }
            }
            if (named) break;
        }
        // A name past the last possible alias stays out of sight, as it
        // would on a DOS volume that cannot hold it.
    }
    std::sort(l.entries.begin(), l.entries.end(),
              [](const DirListing::Entry& a, const DirListing::Entry& b) {
                  return std::memcmp(a.fcb.ch, b.fcb.ch, 11) < 0;
              });
}

struct Kept {
    dev_t dev;
    ino_t ino;
    off_t size;
    timespec mtime, ctime;
    std::shared_ptr<const DirListing> listing;
    uint64_t lastUse;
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

int64_t nanoseconds(const timespec& t) { return int64_t(t.tv_sec) * 1000000000LL + t.tv_nsec; }

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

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
    if (byDosName_.empty() && !entries.empty()) {
        byDosName_.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) byDosName_.emplace(fcbKey(entries[i].fcb), int(i));
    }
    auto it = byDosName_.find(fcbKey(fcbForm(name)));
    return it == byDosName_.end() ? -1 : it->second;
}

int DirListing::findHost(const std::string& hostName) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].hostName == hostName) return int(i);
    return -1;
}

std::shared_ptr<const DirListing> listDirectory(const std::string& hostDir) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    auto it = kept.find(hostDir);
    if (it != kept.end()) {
        Kept& k = it->second;
        if (k.dev == st.st_dev && k.ino == st.st_ino && k.size == st.st_size &&
            sameTime(k.mtime, st.st_mtim) && sameTime(k.ctime, st.st_ctim)) {
            k.lastUse = ++useCounter;
            return k.listing;
        }
        kept.erase(it);
    }
    timespec listedAt;
    clock_gettime(CLOCK_REALTIME, &listedAt);
    DIR* d = opendir(hostDir.c_str());
    if (!d) return nullptr;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        workStep();
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(d);
    auto l = std::make_shared<DirListing>();
    // Keyed by path and inode, so that a directory made anew under an old
    // name (or an inode used again) starts with no aliases.
    nameEntries(names, *l, remembered[hostDir + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)]);
    // A change of the entries moves both times on; the change time also
    // moves when the modification time is set back by hand.
    int64_t settle = (st.st_mtim.tv_nsec || st.st_ctim.tv_nsec) ? settleFine : settleCoarse;
    bool settled = nanoseconds(st.st_mtim) + settle < nanoseconds(listedAt) &&
                   nanoseconds(st.st_ctim) + settle < nanoseconds(listedAt);
    if (settled) {
        if (kept.size() >= maxKept) {
            auto oldest = kept.begin();
            for (auto k = kept.begin(); k != kept.end(); ++k)
                if (k->second.lastUse < oldest->second.lastUse) oldest = k;
            kept.erase(oldest);
        }
        kept[hostDir] = Kept{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, l, ++useCounter};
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
    hostName = listing->entries[size_t(i)].hostName;
    return true;
}

void forgetListings() {
    kept.clear();
    remembered.clear();
}

}  // namespace host
