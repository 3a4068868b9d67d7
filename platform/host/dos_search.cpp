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
#include <cstring>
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
};

Taken taken(const struct stat& st);

// A search over a large directory takes the stats of its matching entries
// ahead, on helper threads: most of a scan's time is the system's work for
// each stat. The helpers take chunks of entries in order; the search hands
// on each entry as soon as its chunk is done (taking chunks itself while it
// waits), so the program goes on with the first entries while the helpers
// still work. The helpers block every signal, so that signals reach the
// program's own thread; the search's end stops and joins them.
const uint32_t takeAheadFrom = 2048;
const uint32_t takeAheadChunk = 512;

struct TakeAhead {
    const DirListing* listing = nullptr;
    int dirFd = -1;
    FcbName pattern;
    Taken* out = nullptr;
    uint32_t chunks = 0;
    std::atomic<uint32_t> next{0};
    std::atomic<bool> stop{false};
    std::unique_ptr<std::atomic<uint8_t>[]> done;
    pthread_t threads[3];
    unsigned started = 0;
    pid_t owner = 0;  // a child of a fork has none of the threads

    void take(uint32_t c) {
        uint32_t n = listing->size(), from = c * takeAheadChunk;
        uint32_t to = from + takeAheadChunk < n ? from + takeAheadChunk : n;
        for (uint32_t i = from; i < to && !stop.load(std::memory_order_relaxed); ++i) {
            if (!fcbMatches(pattern, listing->fcb(i))) continue;
            struct stat st;
            if (::fstatat(dirFd, listing->hostName(i), &st, 0) == 0) out[i] = taken(st);
        }
        done[c].store(1, std::memory_order_release);
    }
    // The next chunk nobody has taken yet, or false when there is none.
    bool takeNext() {
        if (next.load(std::memory_order_relaxed) >= chunks) return false;
        uint32_t c = next.fetch_add(1);
        if (c >= chunks) return false;
        take(c);
        return true;
    }
    void work() {
        while (!stop.load(std::memory_order_relaxed) && takeNext()) {
        }
    }
    // Returns once entry i has been taken.
    void await(uint32_t i) {
        std::atomic<uint8_t>& d = done[i / takeAheadChunk];
        while (!d.load(std::memory_order_acquire))
            if (!takeNext()) sched_yield();  // the chunk is in a helper's hands
    }
    void end() {
        stop = true;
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
    int dirFd = -1;      // the directory searched, for a stat of each entry by name
    std::vector<Taken> taken;  // by entry, when taken ahead for takenFor
    FcbName takenFor;
    std::unique_ptr<TakeAhead> ahead;  // while helpers may still work on taken

    void end() {
        id = 0;
        if (ahead) ahead->end();
        ahead.reset();
        listing.reset();
        std::vector<Taken>().swap(taken);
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
    return Taken{packedTime(st.st_mtime), size, attributesOf(st), 1};
}

void* takeAheadHelper(void* job) {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    static_cast<TakeAhead*>(job)->work();
    return nullptr;
}

void takeAhead(LiveSearch& s, const FcbName& pattern) {
    if (s.dirFd < 0 || s.listing->size() < takeAheadFrom) return;
    // As many helpers as there are other processors the program may run on
    // (a program pinned to one has none), at most three.
    cpu_set_t cpus;
    unsigned helpers = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? unsigned(CPU_COUNT(&cpus))
                                                                     : std::thread::hardware_concurrency();
    helpers = helpers > 4 ? 3 : helpers > 1 ? helpers - 1 : 0;
    if (helpers == 0) return;
    s.taken.assign(s.listing->size(), Taken{0, 0, 0, 0});
    s.takenFor = pattern;
    auto job = std::make_unique<TakeAhead>();
    job->listing = s.listing.get();
    job->dirFd = s.dirFd;
    job->pattern = pattern;
    job->out = s.taken.data();
    job->chunks = (s.listing->size() + takeAheadChunk - 1) / takeAheadChunk;
    job->done.reset(new std::atomic<uint8_t>[job->chunks]);
    for (uint32_t c = 0; c < job->chunks; ++c) job->done[c].store(0, std::memory_order_relaxed);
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
        if (s.dots && fcbMatches(state.pattern, dot)) at = 0;
        else if (s.dots && fcbMatches(state.pattern, dotDot)) at = 1;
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
        Taken t;
        if (i >= offset && !s.taken.empty() && std::memcmp(s.takenFor.ch, state.pattern.ch, 11) == 0) {
            if (s.ahead) s.ahead->await(i - offset);
            t = s.taken[i - offset];
        } else {
            // One stat per entry gives the record and the attributes.
            struct stat st;
            int r = i == 0 && offset   ? ::stat(s.dir.c_str(), &st)
                    : i == 1 && offset ? ::stat(s.parent.c_str(), &st)
                    : s.dirFd >= 0     ? ::fstatat(s.dirFd, s.listing->hostName(i - offset), &st, 0)
                                       : ::stat(joinHost(s.dir, s.listing->hostName(i - offset)).c_str(), &st);
            t = r == 0 ? taken(st) : Taken{0, 0, 0, 0};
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
    LiveSearch& s = ring[nextSearchId % ringSize];
    s.end();
    s.id = nextSearchId++;
    s.dir = r.hostDirs.back();
    s.dots = r.hostDirs.size() > 1;
    s.parent = s.dots ? r.hostDirs[r.hostDirs.size() - 2] : std::string();
    s.listing = listDirectory(s.dir);
    if (!s.listing) {
        s.end();
        return 18;
    }
    s.dirFd = ::open(s.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::memset(&record, 0, sizeof record);
    SearchState state;
    std::memset(&state, 0, sizeof state);
    state.drive = r.drive;
    state.pattern = fcbForm(r.lastElement);
    state.attrMask = attrMask;
    state.next = 0;
    state.id = s.id;
    bool wildcards = std::memchr(state.pattern.ch, '?', 11) != nullptr;
    noteListed(s.dir, s.listing, wildcards);
    if (wildcards) takeAhead(s, state.pattern);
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
