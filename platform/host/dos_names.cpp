// DOS names for host directory entries: the FCB form that the directory
// search compares, the short aliases of names that do not fit 8.3, the kept
// listings of host directories, and the parsing of a name into an FCB.
#include "platform/host/dos_names.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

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
// what follows the last dot. base gets up to 8 characters (at least "_"),
// ext up to 3; their lengths are returned in baseLen and extLen.
void aliasParts(const char* name, char* base, int& baseLen, char* ext, int& extLen) {
    size_t len = std::strlen(name);
    size_t start = 0;
    while (start < len && name[start] == '.') ++start;
    const char* last = static_cast<const char*>(::memrchr(name, '.', len));
    size_t lastDot = last && size_t(last - name) >= start ? size_t(last - name) : len;
    auto clean = [name](size_t from, size_t to, char* out, int max) {
        int n = 0;
        for (size_t i = from; i < to && n < max; ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c == ' ' || c == '.') continue;
            if (c >= 0x80 && c < 0xC0) continue;  // UTF-8 continuation byte
            char u = upper(char(c));
            out[n++] = validChar(u) ? u : '_';
        }
        return n;
    };
    baseLen = clean(start, lastDot, base, 8);
    extLen = lastDot < len ? clean(lastDot + 1, len, ext, 3) : 0;
    if (baseLen == 0) {
        base[0] = '_';
        baseLen = 1;
    }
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
// What is remembered is the directory's last listing with aliases (the one
// kept, when it is kept: the program's own changes, which give no new
// aliases, keep it current).
std::unordered_map<std::string, std::shared_ptr<const DirListing>> remembered;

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
    bool contains(const FcbName& f) const {
        for (size_t i = hash(f) & mask_;; i = (i + 1) & mask_) {
            if (slots_[i].ch[0] == 0) return false;
            if (fcbCompare(slots_[i], f) == 0) return true;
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

bool sameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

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

// Counters of alias numbers by digit count, name prefix and extension, by
// open addressing: no allocation per name, 14 bytes a counter.
class AliasNumbers {
public:
    // Room for about this many counters without growing.
    explicit AliasNumbers(size_t expected) { slots_.assign(expected + expected / 4 + 64, Slot{{0}, {0}}); }
    // The counter of this key (11 bytes: digits, prefix, extension, never
    // starting with a zero byte); a new one starts at first.
    uint32_t next(const FcbName& key, uint32_t first) {
        Slot& s = find(key, first);
        return uint32_t(s.n[0]) | uint32_t(s.n[1]) << 8 | uint32_t(s.n[2]) << 16;
    }
    void setNext(const FcbName& key, uint32_t v) {
        Slot& s = find(key, 0);
        s.n[0] = uint8_t(v);
        s.n[1] = uint8_t(v >> 8);
        s.n[2] = uint8_t(v >> 16);
    }

private:
    struct Slot {
        char key[11];  // key[0] == 0: free
        uint8_t n[3];  // the next number, up to 999,999
    };
    static_assert(sizeof(Slot) == 14, "a counter, 14 bytes");
    Slot& find(const FcbName& key, uint32_t first) {
        if (used_ * 10 >= slots_.size() * 9) grow();
        size_t n = slots_.size();
        for (size_t i = place(key, n);; i = i + 1 == n ? 0 : i + 1) {
            Slot& s = slots_[i];
            if (s.key[0] == 0) {
                std::memcpy(s.key, key.ch, 11);
                s.n[0] = uint8_t(first);
                s.n[1] = uint8_t(first >> 8);
                s.n[2] = uint8_t(first >> 16);
                ++used_;
                return s;
            }
            if (std::memcmp(s.key, key.ch, 11) == 0) return s;
        }
    }
    static size_t place(const char* key, size_t n) {
        uint64_t a, b = 0;
        std::memcpy(&a, key, 8);
        std::memcpy(&b, key + 8, 3);
        uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
        return size_t((unsigned __int128)h * n >> 64);
    }
    static size_t place(const FcbName& key, size_t n) { return place(key.ch, n); }
    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(old.size() + old.size() / 2, Slot{{0}, {0}});
        size_t n = slots_.size();
        for (const Slot& s : old) {
            if (s.key[0] == 0) continue;
            size_t i = place(s.key, n);
            while (slots_[i].key[0] != 0) i = i + 1 == n ? 0 : i + 1;
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    size_t used_ = 0;
};

// The first 11 bytes of a host name (zero-padded), in an FCB name's place:
// ordered as the names' bytes are, as far as they go.
FcbName nameHead(const char* n) {
    FcbName f;
    size_t i = 0;
    for (; i < 11 && n[i]; ++i) f.ch[i] = n[i];
    for (; i < 11; ++i) f.ch[i] = 0;
    return f;
}

}  // namespace

bool NameStore::add(const char* s, size_t len, uint32_t& offset) {
    uint64_t block = used_ >> blockBits;
    if ((used_ & blockMask) + len + 1 > blockMask + 1) {
        ++block;
        used_ = block << blockBits;
    }
    if (block >= sizeof blocks_ / sizeof blocks_[0]) return false;
    // Pages of a block never written cost no memory.
    if (!blocks_[block]) blocks_[block].reset(new char[blockMask + 1]);
    char* at = blocks_[block].get() + (used_ & blockMask);
    std::memcpy(at, s, len);
    at[len] = 0;
    offset = uint32_t(used_);
    used_ += len + 1;
    return true;
}

// Builds the DOS listing from the host names. Names that fit 8.3 claim their
// upper-case form (of several that differ only in case, the first in byte
// order); every other name keeps the alias it was given before, or gets a new
// NAME~N.EXT. New numbers are counted per name prefix and extension, in byte
// order of the host names, so a directory first seen with the same names
// always yields the same aliases; a number that an existing 8.3 name or an
// alias of an existing name holds is passed over. Every number is tried at
// most once: linear in the entries, besides the sorts of the entries' records
// (no string is made for a name).
struct ListingBuilder {
    // sizeHint: the directory's size in bytes. File systems report at least
    // a dozen bytes per entry, so room for that many records is reserved up
    // front: pages never written cost no memory, and the records are not
    // copied as they grow.
    static bool read(const std::string& hostDir, off_t sizeHint, DirListing& l, ReadWatcher* watcher) {
        int fd = ::open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            if (watcher) watcher->readEnded(false);
            return false;
        }
        size_t hint = sizeHint > 0 && sizeHint < (off_t(1) << 32) ? size_t(sizeHint) : 0;
        l.entries_.reserve(hint / 12 + 64);
        l.nameAt_.reserve(hint / 12 + 64);
        // The directory in large reads: a few system calls for a large one.
        const size_t bufferBytes = 256 * 1024;
        std::unique_ptr<char[]> buffer(new char[bufferBytes]);
        bool complete = true;
        for (;;) {
            long n = ::syscall(SYS_getdents64, fd, buffer.get(), bufferBytes);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                complete = n == 0;
                break;
            }
            for (long at = 0; at < n;) {
                const dirent64* e = reinterpret_cast<const dirent64*>(buffer.get() + at);
                at += e->d_reclen;
                workStep();
                const char* name = e->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                size_t len = std::strlen(name);
                uint32_t offset;
                if (!l.names_->add(name, len, offset)) {
                    complete = false;
                    break;
                }
                FcbName f;
                bool plain = fits83(name, len, f);
                if (!plain) std::memset(f.ch, 0, 11);  // named below
                uint32_t index = uint32_t(l.nameAt_.size());
                l.nameAt_.push_back(offset);
                l.entries_.push_back(DirListing::Entry{f, uint8_t(plain ? 0 : 2), index});
                if (watcher) watcher->entryRead(*l.names_, index, offset, plain ? &f : nullptr);
            }
            if (!complete) break;
        }
        ::close(fd);
        if (watcher) watcher->readEnded(complete);
        return complete;
    }

    // One sort of the names that fit 8.3, by FCB name and, of names that
    // differ only in case, by host name; then the names that need an alias,
    // sorted by host name, are named and merged in. old: the listing whose
    // aliases are remembered, or null.
    static void name(DirListing& l, const DirListing* old) {
        auto& es = l.entries_;
        auto plainEnd = std::partition(es.begin(), es.end(), [](const DirListing::Entry& e) { return e.alias == 0; });
        sortWorking(es.begin(), plainEnd, [&l](const DirListing::Entry& a, const DirListing::Entry& b) {
            int c = fcbOrder(a.fcb, b.fcb);
            return c != 0 ? c < 0 : std::strcmp(l.names_->at(l.nameAt_[a.read]), l.names_->at(l.nameAt_[b.read])) < 0;
        });
        // Of names that differ only in case the first in byte order keeps the
        // 8.3 name; the others need an alias. They go just after the names
        // that keep theirs.
        size_t plain = size_t(plainEnd - es.begin());
        std::vector<DirListing::Entry> variants;
        size_t w = 0;
        for (size_t i = 0; i < plain; ++i) {
            if (w > 0 && fcbCompare(es[w - 1].fcb, es[i].fcb) == 0)
                variants.push_back(DirListing::Entry{es[i].fcb, 2, es[i].read});
            else
                es[w++] = es[i];
        }
        std::copy(variants.begin(), variants.end(), es.begin() + ptrdiff_t(w));
        plain = w;
        if (plain == es.size()) return;
        auto hostOf = [&l](const DirListing::Entry& e) { return l.names_->at(l.nameAt_[e.read]); };
        // The names that need an alias in byte order of their host names: by
        // their first 11 bytes, and the rest only where those are the same.
        for (size_t i = plain; i < es.size(); ++i) es[i].fcb = nameHead(hostOf(es[i]));
        sortWorking(es.begin() + ptrdiff_t(plain), es.end(),
                    [&hostOf](const DirListing::Entry& a, const DirListing::Entry& b) {
                        int c = fcbOrder(a.fcb, b.fcb);
                        return c != 0 ? c < 0 : std::strcmp(hostOf(a), hostOf(b)) < 0;
                    });
        auto heldByPlain = [&es, plain](const FcbName& f) {
            auto it = std::lower_bound(es.begin(), es.begin() + ptrdiff_t(plain), f,
                                       [](const DirListing::Entry& e, const FcbName& v) { return fcbLess(e.fcb, v); });
            return it != es.begin() + ptrdiff_t(plain) && fcbCompare(it->fcb, f) == 0;
        };
        // Remembered aliases first: each keeps its alias unless an 8.3 name
        // or another remembered alias holds it now.
        std::vector<uint32_t> oldAliases;  // old's alias entries, by host name
        if (old) {
            for (uint32_t i = 0; i < old->size(); ++i)
                if (old->entries_[i].alias == 1) oldAliases.push_back(i);
            sortWorking(oldAliases.begin(), oldAliases.end(),
                        [old](uint32_t a, uint32_t b) { return std::strcmp(old->hostName(a), old->hostName(b)) < 0; });
        }
        FcbSet kept(oldAliases.size());
        size_t o = 0;
        for (size_t i = plain; i < es.size() && !oldAliases.empty(); ++i) {
            const char* n = hostOf(es[i]);
            int c = 1;
            while (o < oldAliases.size() && (c = std::strcmp(old->hostName(oldAliases[o]), n)) < 0) ++o;
            if (o == oldAliases.size()) break;
            if (c != 0) continue;
            const FcbName& r = old->fcb(oldAliases[o]);
            if (!heldByPlain(r) && kept.insert(r)) {
                es[i].fcb = r;
                es[i].alias = 1;
            }
        }
        // The rest get new numbers. Counters of different keys never give
        // the same name (the digits after the last "~" tell the key), and
        // a counter gives each number once: only the 8.3 names and the
        // remembered aliases can hold a number already.
        // Names mostly come some to a prefix: a counter for every seventh.
        AliasNumbers numbers((es.size() - plain) / 7);
        for (size_t i = plain; i < es.size(); ++i) {
            l.prefetch(uint32_t(i));
            if (es[i].alias != 2) continue;
            workStep();
            char base[8], ext[3];
            int baseLen, extLen;
            aliasParts(hostOf(es[i]), base, baseLen, ext, extLen);
            FcbName key;
            std::memset(key.ch, ' ', 11);
            std::memcpy(key.ch + 8, ext, size_t(extLen));
            uint32_t limit = 10;
            for (int digits = 1; digits <= 6 && es[i].alias == 2; ++digits, limit *= 10) {
                int prefixLen = baseLen < 7 - digits ? baseLen : 7 - digits;
                key.ch[0] = char('0' + digits);
                std::memset(key.ch + 1, ' ', 7);
                std::memcpy(key.ch + 1, base, size_t(prefixLen));
                uint32_t next = numbers.next(key, limit / 10);
                for (; next < limit && es[i].alias == 2;) {
                    FcbName f;
                    std::memset(f.ch, ' ', 11);
                    std::memcpy(f.ch, base, size_t(prefixLen));
                    f.ch[prefixLen] = '~';
                    uint32_t v = next++;
                    for (int d = digits; d > 0; --d, v /= 10) f.ch[prefixLen + d] = char('0' + v % 10);
                    std::memcpy(f.ch + 8, ext, size_t(extLen));
                    if (heldByPlain(f) || kept.contains(f)) continue;
                    es[i].fcb = f;
                    es[i].alias = 1;
                    break;
                }
                numbers.setNext(key, next);
            }
        }
        // A name past the last possible alias stays out of sight, as it
        // would on a DOS volume that cannot hold it.
        es.erase(std::remove_if(es.begin() + ptrdiff_t(plain), es.end(),
                                [](const DirListing::Entry& e) { return e.alias == 2; }),
                 es.end());
        auto byFcb = [](const DirListing::Entry& a, const DirListing::Entry& b) { return fcbLess(a.fcb, b.fcb); };
        sortWorking(es.begin() + ptrdiff_t(plain), es.end(), byFcb);
        std::inplace_merge(es.begin(), es.begin() + ptrdiff_t(plain), es.end(), byFcb);
    }

    static bool hasAliases(const DirListing& l) {
        for (const auto& e : l.entries_)
            if (e.alias) return true;
        return false;
    }

    static size_t lowerBound(const DirListing& l, const FcbName& f) {
        auto it =
            std::lower_bound(l.entries_.begin(), l.entries_.end(), f,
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
        uint32_t offset;
        if (!l.names_->add(hostName.c_str(), hostName.size(), offset)) return false;
        l.nameAt_.push_back(offset);
        l.entries_.insert(l.entries_.begin() + ptrdiff_t(at), DirListing::Entry{f, 0, uint32_t(l.nameAt_.size() - 1)});
        return true;
    }

    static void remove(DirListing& l, const std::string& hostName) {
        int i = l.findHost(hostName);
        if (i < 0) return;
        l.entries_.erase(l.entries_.begin() + i);
        l.unused_ += hostName.size() + 1;
        if (l.unused_ > l.names_->bytes() / 2) {
            // Into a store of its own: copies of the listing keep the old one.
            auto names = std::make_shared<NameStore>();
            std::vector<uint32_t> nameAt;
            nameAt.reserve(l.entries_.size());
            for (auto& e : l.entries_) {
                const char* n = l.names_->at(l.nameAt_[e.read]);
                uint32_t offset;
                names->add(n, std::strlen(n), offset);  // never more than before
                e.read = uint32_t(nameAt.size());
                nameAt.push_back(offset);
            }
            l.names_ = std::move(names);
            l.nameAt_.swap(nameAt);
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
    for (uint32_t i = 0; i < size(); ++i)
        if (name == hostName(i)) return int(i);
    return -1;
}

std::shared_ptr<const DirListing> listDirectory(const std::string& hostDir, ReadWatcher* watcher) {
    struct stat st;
    if (stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    if (Kept* k = currentKept(hostDir, st)) {
        k->lastUse = ++useCounter;
        return k->listing;
    }
    int64_t listedAt = nowNs();
    ++listingsTaken;
    auto l = std::make_shared<DirListing>();
    if (!ListingBuilder::read(hostDir, st.st_size, *l, watcher)) return nullptr;
    // Keyed by path and inode, so that a directory made anew under an old
    // name (or an inode used again) starts with no aliases.
    std::string memKey = hostDir + "\n" + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    auto mem = remembered.find(memKey);
    ListingBuilder::name(*l, mem == remembered.end() ? nullptr : mem->second.get());
    if (ListingBuilder::hasAliases(*l))
        remembered[memKey] = l;
    else if (mem != remembered.end())
        remembered.erase(mem);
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

bool plainEntry(const std::string& hostDir, const std::string& element, std::string& hostName) {
    std::string name = dosName(fcbForm(element));
    FcbName f;
    struct stat st;
    // Of the host names that differ only in case the upper-case one sorts
    // first, so it is the one that keeps the 8.3 name.
    if (!fits83(name, f) ||
        lstat(((!hostDir.empty() && hostDir.back() == '/') ? hostDir + name : hostDir + "/" + name).c_str(), &st) != 0)
        return false;
    hostName = name;
    return true;
}

bool findEntry(const std::string& hostDir, const std::string& element, std::string& hostName) {
    if (plainEntry(hostDir, element, hostName)) return true;
    std::string name = dosName(fcbForm(element));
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
    for (const auto& r : remembered)
        if (r.second == k.listing) --holders;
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
