// Directory search (4Eh/4Fh) of the simulated machine.
//
// As on DOS, the search's state lives in the reserved bytes of the caller's
// record: the pattern in FCB form, the attribute mask and the position of the
// next entry, together with the number of the search, which names the
// directory listing taken at 4Eh. A copied record continues independently; a
// search that is dropped half-way holds nothing but a slot among the last 32.
//
// Errors: 15 invalid drive, 3 missing path (also for a path ending in "\",
// which names no entry), 18 no matching entry (4Eh) or no further one (4Fh).
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/dos.h"
#include "platform/host/dos_names.h"
#include "platform/host/internal.h"
#include "platform/host/machine.h"

namespace host {

namespace {

// What the record needs of one entry, taken ahead of the search.
struct Taken {
    uint32_t time;  // packed DOS time
    int32_t size;
    uint8_t attr;
    uint8_t found;  // 0: gone, a dangling link, or not matching the pattern
    uint8_t took;   // 0: this entry's stats are still to be taken
};

Taken taken(const struct stat& st);
void* takeAheadHelper(void* job);
void* earlyHelper(void* job);

// The helpers a large directory's stats are taken on: one for each other
// processor the program may run on (a program pinned to one has none), at
// most three.
unsigned helperCount() {
    cpu_set_t cpus;
    unsigned n = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? unsigned(CPU_COUNT(&cpus))
                                                               : std::thread::hardware_concurrency();
    return n > 4 ? 3 : n > 1 ? n - 1 : 0;
}

// A search over a large directory takes the stats of its matching entries
// ahead, on helper threads: most of a scan's time is the system's work for
// each stat. The helpers take chunks of entries in the listing's order; the
// search hands on each entry as soon as its chunk is done (taking chunks
// itself while it waits), so the program goes on with the first entries
// while the helpers still work. The stats are held for a window of chunks
// from the one the search is at, so that their memory stays the same for a
// directory of any size; a record copied back to an earlier entry takes its
// stats itself. The helpers block every signal, so that signals reach the
// program's own thread; the search's end stops and joins them.
const uint32_t takeAheadFrom = 2048;
const uint32_t takeAheadChunk = 512;
const uint32_t windowChunks = 16;

struct TakeAhead {
    const DirListing* listing = nullptr;
    int dirFd = -1;
    FcbName pattern;
    uint32_t skipBelow = 0;  // entries read before this have their stats taken already
    uint32_t chunks = 0;
    uint32_t slots = 0;                             // chunks the window holds
    std::unique_ptr<Taken[]> out;                   // by slot, chunk after chunk
    std::unique_ptr<std::atomic<uint32_t>[]> held;  // by slot: 1 + the chunk whose stats it holds
    std::atomic<uint32_t> next{0};                  // the next chunk nobody has taken
    std::atomic<uint32_t> base{0};                  // the chunk the search is at
    std::atomic<bool> stop{false};
    pthread_t threads[3];
    unsigned started = 0;
    pid_t owner = 0;  // a child of a fork has none of the threads

    void take(uint32_t c) {
        uint32_t n = listing->size(), from = c * takeAheadChunk;
        uint32_t to = from + takeAheadChunk < n ? from + takeAheadChunk : n;
        Taken* o = &out[size_t(c % slots) * takeAheadChunk];
        for (uint32_t i = from; i < to; ++i) {
            Taken& t = o[i - from];
            t = Taken{0, 0, 0, 0, 0};
            if (stop.load(std::memory_order_relaxed)) break;
            if (!fcbMatches(pattern, listing->fcb(i)) || listing->readIndex(i) < skipBelow) continue;
            struct stat st;
            if (::fstatat(dirFd, listing->hostName(i), &st, 0) == 0) t = taken(st);
            t.took = 1;
        }
        held[c % slots].store(c + 1, std::memory_order_release);
    }
    // Takes the next chunk nobody has taken yet, within the window; false
    // when there is none now.
    bool takeNext() {
        uint32_t c = next.load(std::memory_order_relaxed);
        for (;;) {
            if (c >= chunks || c >= base.load(std::memory_order_acquire) + slots) return false;
            if (next.compare_exchange_weak(c, c + 1)) break;
        }
        take(c);
        return true;
    }
    void work() {
        while (!stop.load(std::memory_order_relaxed) && next.load(std::memory_order_relaxed) < chunks)
            if (!takeNext()) sched_yield();  // the window is full: the search moves it on
    }
    // Entry i's stats once taken; null when its chunk has left the window.
    const Taken* await(uint32_t i) {
        uint32_t c = i / takeAheadChunk;
        uint32_t b = base.load(std::memory_order_relaxed);
        if (c < b) return nullptr;
        if (c > b) base.store(c, std::memory_order_release);
        std::atomic<uint32_t>& h = held[c % slots];
        while (h.load(std::memory_order_acquire) != c + 1)
            if (!takeNext()) sched_yield();  // the chunk is in a helper's hands
        return &out[size_t(c % slots) * takeAheadChunk + i % takeAheadChunk];
    }
    void end() {
        stop = true;
        if (owner == getpid())
            for (unsigned k = 0; k < started; ++k) pthread_join(threads[k], nullptr);
        started = 0;
    }
};

// The stats of a directory listed anew for a search, taken while it is
// still read: the reading hands on the entries by chunks in the order read,
// helper threads take the stats of each chunk as it comes (from 2,048
// entries on), and the search finds an entry's by where it was read. Only
// the entries that may match are taken: the 8.3 names that match the
// pattern, and every name that gets an alias. They are held until the
// search ends, so only the first 16,384 entries read are taken so; the
// rest are taken ahead in the listing's order (TakeAhead). The helpers
// block every signal; the search's end stops and joins them.
const uint32_t earlyLimit = 16384;
struct EarlyStats final : ReadWatcher {
    // The entries of a chunk, and their stats as the record needs them:
    // 13 bytes an entry.
    struct Chunk {
        uint32_t count = 0;
        uint32_t names[takeAheadChunk];  // offsets in the listing's name store
        uint64_t wanted[takeAheadChunk / 64] = {};
        uint32_t time[takeAheadChunk];
        int32_t size[takeAheadChunk];
        uint8_t attr[takeAheadChunk];  // with tookBit and foundBit
        std::atomic<uint8_t> done{0};
    };
    static const uint8_t tookBit = 0x80, foundBit = 0x40;  // above every attribute bit
    int dirFd = -1;
    FcbName pattern;
    unsigned helpers = 0;
    std::vector<std::unique_ptr<Chunk>> chunks;  // appended by the reading thread, under lock
    std::mutex lock;
    std::condition_variable more;
    uint32_t published = 0;  // chunks handed on (under lock)
    uint32_t next = 0;       // the next chunk nobody has taken (under lock)
    bool ended = false;      // under lock
    bool stop = false;       // under lock
    bool read = false;       // the directory was read for this search
    const NameStore* names = nullptr;
    pthread_t threads[3];
    unsigned started = 0;
    pid_t owner = 0;  // a child of a fork has none of the threads

    void entryRead(const NameStore& store, uint32_t index, uint32_t name, const FcbName* plain) override {
        read = true;
        names = &store;
        if (index >= earlyLimit) return;
        if (index % takeAheadChunk == 0) {
            std::lock_guard<std::mutex> g(lock);
            chunks.emplace_back(new Chunk);
        }
        Chunk& c = *chunks.back();
        uint32_t j = c.count;
        c.names[j] = name;
        if (!plain || fcbMatches(pattern, *plain)) c.wanted[j / 64] |= uint64_t(1) << (j % 64);
        c.count = j + 1;
        if (c.count == takeAheadChunk) publish(false);
        if (index + 1 == takeAheadFrom) startHelpers();
    }
    void readEnded(bool) override {
        read = true;
        publish(true);
    }
    // The entries read whose stats are taken here: those before this.
    uint32_t covered() const {
        return chunks.empty() ? 0 : uint32_t(chunks.size() - 1) * takeAheadChunk + chunks.back()->count;
    }
    void publish(bool last) {
        {
            std::lock_guard<std::mutex> g(lock);
            published = uint32_t(chunks.size());
            if (last) ended = true;
        }
        if (last)
            more.notify_all();
        else
            more.notify_one();
    }
    void startHelpers() {
        owner = getpid();
        for (; started < helpers; ++started)
            if (pthread_create(&threads[started], nullptr, earlyHelper, this) != 0) break;
    }
    void take(Chunk& c) {
        for (uint32_t j = 0; j < c.count; ++j) {
            c.attr[j] = 0;
            if (!(c.wanted[j / 64] >> (j % 64) & 1)) continue;
            struct stat st;
            c.attr[j] = tookBit;
            if (::fstatat(dirFd, names->at(c.names[j]), &st, 0) != 0) continue;
            Taken t = taken(st);
            c.time[j] = t.time;
            c.size[j] = t.size;
            c.attr[j] = uint8_t(tookBit | foundBit | t.attr);
        }
        c.done.store(1, std::memory_order_release);
    }
    // The next chunk handed on that nobody has taken; null when there is
    // none now (wait: also none to come).
    Chunk* claim(bool wait) {
        std::unique_lock<std::mutex> g(lock);
        if (wait) more.wait(g, [this] { return stop || next < published || ended; });
        if (stop || next >= published) return nullptr;
        return chunks[next++].get();
    }
    void work() {
        while (Chunk* c = claim(true)) take(*c);
    }
    // Entry r's stats (in the order read), once taken.
    Taken await(uint32_t r) {
        Chunk& c = *chunks[r / takeAheadChunk];
        while (!c.done.load(std::memory_order_acquire)) {
            if (Chunk* other = claim(false))
                take(*other);
            else
                sched_yield();  // the chunk is in a helper's hands
        }
        uint32_t j = r % takeAheadChunk;
        uint8_t a = c.attr[j];
        if (!(a & foundBit)) return Taken{0, 0, 0, 0, uint8_t(a & tookBit ? 1 : 0)};
        return Taken{c.time[j], c.size[j], uint8_t(a & ~(tookBit | foundBit)), 1, 1};
    }
    void end() {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        more.notify_all();
        if (owner == getpid())
            for (unsigned k = 0; k < started; ++k) pthread_join(threads[k], nullptr);
        started = 0;
    }
};

struct LiveSearch {
    uint32_t id = 0;
    std::string dir;     // host directory searched
    std::string parent;  // host directory of its ".." entry
    bool dots = false;   // below the root: "." and ".." come first
    std::shared_ptr<const DirListing> listing;
    int dirFd = -1;                     // the directory searched, for a stat of each entry by name
    std::unique_ptr<TakeAhead> ahead;   // while helpers may still work on taken
    std::unique_ptr<EarlyStats> early;  // the stats taken while the directory was read

    void end() {
        id = 0;
        if (ahead) ahead->end();
        ahead.reset();
        if (early) early->end();
        early.reset();
        listing.reset();
        if (dirFd >= 0) ::close(dirFd);
        dirFd = -1;
    }
    // At the program's end too the helpers stop before what they read goes.
    ~LiveSearch() { end(); }
};
const uint32_t ringSize = 32;
LiveSearch ring[ringSize];
uint32_t nextSearchId = 1;

// Layout of the reserved bytes.
struct __attribute__((packed)) SearchState {
    char drive;
    FcbName pattern;
    uint8_t attrMask;
    uint32_t next;  // virtual index of the next entry to look at
    uint32_t id;
};
static_assert(sizeof(SearchState) == sizeof(SearchRecord().reserved), "the state fills the reserved bytes");

std::string joinHost(const std::string& dir, const std::string& name) {
    return (!dir.empty() && dir.back() == '/') ? dir + name : dir + "/" + name;
}

// The local time of t. The files of one directory mostly share a quarter of
// an hour, within which the local time moves with the clock (zones change
// their offset only at whole quarters), so one conversion serves them all.
bool localTime(time_t t, tm& v) {
    thread_local time_t cachedQuarter = -1;
    thread_local tm cached;
    time_t quarter = t - ((t % 900) + 900) % 900;
    if (quarter != cachedQuarter) {
        if (!localtime_r(&quarter, &cached)) return false;
        cachedQuarter = quarter;
    }
    int gone = int(t - quarter);
    v = cached;
    v.tm_sec += gone % 60;
    v.tm_min += gone / 60;
    if (v.tm_sec >= 60) {
        v.tm_sec -= 60;
        ++v.tm_min;
    }
    if (v.tm_min >= 60) return localtime_r(&t, &v) != nullptr;  // crosses the hour: done in full
    return true;
}

// Modification time in the packed DOS form, time in the low word; dates
// outside 1980 to 2107 are clamped to the nearest one DOS can hold.
uint32_t packedTime(time_t t) {
    tm v;
    if (!localTime(t, v) || v.tm_year < 80) return uint32_t((0 << 9 | 1 << 5 | 1)) << 16;
    if (v.tm_year > 207) return uint32_t(127 << 9 | 12 << 5 | 31) << 16 | uint32_t(23 << 11 | 59 << 5 | 29);
    uint32_t dtime = uint32_t(v.tm_hour << 11 | v.tm_min << 5 | v.tm_sec / 2);
    uint32_t ddate = uint32_t((v.tm_year - 80) << 9 | (v.tm_mon + 1) << 5 | v.tm_mday);
    return ddate << 16 | dtime;
}

// Hidden, system and directory entries need their bit in the mask; normal,
// read-only and archive entries are always admitted. A mask of 08h alone asks
// for the volume label, which no drive here has.
bool admitted(uint8_t attr, uint8_t mask) {
    if (mask == attrVolume) return false;
    return (attr & (attrHidden | attrSystem | attrDirectory) & ~mask) == 0;
}

Taken taken(const struct stat& st) {
    int32_t size = S_ISDIR(st.st_mode) ? 0 : int32_t(st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : st.st_size);
    return Taken{packedTime(st.st_mtime), size, attributesOf(st), 1, 0};
}

void* takeAheadHelper(void* job) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    static_cast<TakeAhead*>(job)->work();
    return nullptr;
}

void* earlyHelper(void* job) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    static_cast<EarlyStats*>(job)->work();
    return nullptr;
}

// skipBelow: the entries read before it have their stats taken already.
void takeAhead(LiveSearch& s, const FcbName& pattern, uint32_t skipBelow) {
    if (s.dirFd < 0 || s.listing->size() < takeAheadFrom || s.listing->size() <= skipBelow) return;
    unsigned helpers = helperCount();
    if (helpers == 0) return;
    auto job = std::make_unique<TakeAhead>();
    job->listing = s.listing.get();
    job->dirFd = s.dirFd;
    job->pattern = pattern;
    job->skipBelow = skipBelow;
    job->chunks = (s.listing->size() + takeAheadChunk - 1) / takeAheadChunk;
    job->slots = job->chunks < windowChunks ? job->chunks : windowChunks;
    job->out.reset(new Taken[size_t(job->slots) * takeAheadChunk]);
    job->held.reset(new std::atomic<uint32_t>[job->slots]);
    for (uint32_t k = 0; k < job->slots; ++k) job->held[k].store(0, std::memory_order_relaxed);
    job->owner = getpid();
    for (; job->started < helpers; ++job->started)
        if (pthread_create(&job->threads[job->started], nullptr, takeAheadHelper, job.get()) != 0) break;
    s.ahead = std::move(job);
}

// Looks from state.next on for the next entry that matches and is admitted,
// fills the record and moves state.next past it. 0 or 18.
int advance(const LiveSearch& s, SearchState& state, SearchRecord& record) {
    const uint32_t offset = s.dots ? 2 : 0;
    const uint32_t count = offset + uint32_t(s.listing->size());
    bool exact = std::memchr(state.pattern.ch, '?', 11) == nullptr;
    if (exact && state.next < count) {
        // No wildcard: at most one entry can match, found by its name.
        FcbName dot = fcbForm("."), dotDot = fcbForm("..");
        uint32_t at = count;
        if (s.dots && fcbMatches(state.pattern, dot))
            at = 0;
        else if (s.dots && fcbMatches(state.pattern, dotDot))
            at = 1;
        else {
            int i = s.listing->find(dosName(state.pattern));
            if (i >= 0) at = offset + uint32_t(i);
        }
        state.next = at < state.next ? count : at;
    }
    for (; state.next < count; ++state.next) {
        workStep();
        uint32_t i = state.next;
        const FcbName name = i < offset ? fcbForm(i == 0 ? "." : "..") : s.listing->fcb(i - offset);
        if (!fcbMatches(state.pattern, name)) continue;
        if (i >= offset) s.listing->prefetch(i - offset);
        Taken t{0, 0, 0, 0, 0};
        if (i >= offset && s.early && std::memcmp(s.early->pattern.ch, state.pattern.ch, 11) == 0) {
            uint32_t r = s.listing->readIndex(i - offset);
            if (r < s.early->covered()) t = s.early->await(r);
        }
        if (!t.took && i >= offset && s.ahead && std::memcmp(s.ahead->pattern.ch, state.pattern.ch, 11) == 0)
            if (const Taken* a = s.ahead->await(i - offset)) t = *a;
        if (!t.took) {
            // One stat per entry gives the record and the attributes.
            struct stat st;
            int r = i == 0 && offset   ? ::stat(s.dir.c_str(), &st)
                    : i == 1 && offset ? ::stat(s.parent.c_str(), &st)
                    : s.dirFd >= 0     ? ::fstatat(s.dirFd, s.listing->hostName(i - offset), &st, 0)
                                       : ::stat(joinHost(s.dir, s.listing->hostName(i - offset)).c_str(), &st);
            t = r == 0 ? taken(st) : Taken{0, 0, 0, 0, 0};
        }
        if (!t.found) continue;  // gone, or a dangling link
        if (!admitted(t.attr, state.attrMask)) continue;
        record.attr = t.attr;
        record.time = t.time;
        record.size = t.size;
        // "NAME.EXT" from the FCB form, as dosName gives it.
        char z[13];
        int n = 0;
        for (int k = 0; k < 8 && name.ch[k] != ' '; ++k) z[n++] = name.ch[k];
        if (name.ch[8] != ' ') {
            z[n++] = '.';
            for (int k = 8; k < 11 && name.ch[k] != ' '; ++k) z[n++] = name.ch[k];
        }
        record.name.assign(z, n);
        ++state.next;
        if (exact) state.next = count;
        std::memcpy(record.reserved, &state, sizeof state);
        return 0;
    }
    std::memcpy(record.reserved, &state, sizeof state);
    return 18;
}

}  // namespace

}  // namespace host

using namespace host;

int dosFindFirst(const char* path, uint8_t attrMask, SearchRecord& record) {
    int injected;
    if (injectedFailure("21:4E", injected)) return injected;
    ResolvedPath r;
    if (int e = resolveDirectoryPart(path, r)) return e;
    if (r.lastElement.empty()) return 3;
    // A single 8.3 name that a host entry has exactly: found without a
    // listing (a search for the program's own file in a directory of a
    // million names would list it all).
    std::string plain;
    if (std::strpbrk(r.lastElement.c_str(), "?*") == nullptr && plainEntry(r.hostDirs.back(), r.lastElement, plain)) {
        struct stat st;
        if (::stat(joinHost(r.hostDirs.back(), plain).c_str(), &st) == 0 && admitted(attributesOf(st), attrMask)) {
            Taken t = taken(st);
            std::memset(&record, 0, sizeof record);
            record.attr = t.attr;
            record.time = t.time;
            record.size = t.size;
            record.name.assign(plain.c_str(), int(plain.size()));
            SearchState state;
            std::memset(&state, 0, sizeof state);
            state.drive = r.drive;
            state.pattern = fcbForm(r.lastElement);
            state.attrMask = attrMask;
            std::memcpy(record.reserved, &state, sizeof state);  // id 0: no next entry
            return 0;
        }
    }
    LiveSearch& s = ring[nextSearchId % ringSize];
    s.end();
    s.id = nextSearchId++;
    s.dir = r.hostDirs.back();
    s.dots = r.hostDirs.size() > 1;
    s.parent = s.dots ? r.hostDirs[r.hostDirs.size() - 2] : std::string();
    s.dirFd = ::open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SearchState state;
    std::memset(&state, 0, sizeof state);
    state.drive = r.drive;
    state.pattern = fcbForm(r.lastElement);
    state.attrMask = attrMask;
    state.next = 0;
    state.id = s.id;
    bool wildcards = std::memchr(state.pattern.ch, '?', 11) != nullptr;
    // A directory read anew for a search with wildcards has its stats taken
    // as it is read, where helpers can take them.
    unsigned helpers = wildcards && s.dirFd >= 0 ? helperCount() : 0;
    if (helpers) {
        s.early = std::make_unique<EarlyStats>();
        s.early->dirFd = s.dirFd;
        s.early->pattern = state.pattern;
        s.early->helpers = helpers;
    }
    s.listing = listDirectory(s.dir, s.early.get());
    if (!s.listing) {
        s.end();
        return 18;
    }
    // A kept listing, or one too small for helpers: the stats are taken as
    // the search goes, or ahead once the listing is there (beyond the ones
    // taken while it was read).
    if (s.early && (!s.early->read || s.early->started == 0)) {
        s.early->end();
        s.early.reset();
    }
    std::memset(&record, 0, sizeof record);
    noteListed(s.dir, s.listing, wildcards);
    if (wildcards) takeAhead(s, state.pattern, s.early ? s.early->covered() : 0);
    int e = advance(s, state, record);
    if (e) s.end();
    return e;
}

int dosFindNext(SearchRecord& record) {
    int injected;
    if (injectedFailure("21:4F", injected)) return injected;
    SearchState state;
    std::memcpy(&state, record.reserved, sizeof state);
    LiveSearch& s = ring[state.id % ringSize];
    if (state.id == 0 || s.id != state.id || !s.listing) return 18;
    int e = advance(s, state, record);
    if (e) s.end();
    return e;
}
