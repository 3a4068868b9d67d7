// DOS names of host directory entries, and DOS paths resolved on the drives.
// Host-internal: shared by the drives, the directory search and the file
// services of the simulated machine.
#ifndef TARVELLO_HOST_DOS_NAMES_H
#define TARVELLO_HOST_DOS_NAMES_H

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

// A name in the 11-character form of a DOS directory entry: 8 characters of
// name and 3 of extension, blank-padded, without the dot.
struct FcbName {
    char ch[11];
};

// The FCB form of one path element, the way DOS parses it: letters upper-cased,
// the name cut to 8 characters and the extension (after the first dot) to 3;
// in a search pattern "*" fills the rest of its field with "?". "." and ".."
// keep their dots.
FcbName fcbForm(const std::string& element);
// "NAME.EXT" (or "NAME") from an FCB form.
std::string dosName(const FcbName& f);
// Whether the name matches the pattern: every position equal or "?".
bool fcbMatches(const FcbName& pattern, const FcbName& name);

// Host names one after another, each ending in a zero, in blocks that never
// move: a name stays where it was put while more are added, so that other
// threads may read the names given out before. Names are only added; a
// name's offset stands for it.
class NameStore {
public:
    // The offset of a copy of the len bytes at s (and a zero); false when
    // the store is full (4 GB).
    bool add(const char* s, size_t len, uint32_t& offset);
    // Another thread may read the names given out to it before more are
    // added.
    const char* at(uint32_t offset) const { return blocks_[offset >> blockBits].get() + (offset & blockMask); }
    uint64_t bytes() const { return used_; }

private:
    static const unsigned blockBits = 20;
    static const uint32_t blockMask = (1u << blockBits) - 1;
    std::unique_ptr<char[]> blocks_[4096];
    uint64_t used_ = 0;  // offset of the next free byte
};

// One host directory as DOS sees it: each entry under its 8.3 name. Host names
// that fit 8.3 keep their upper-case form; the rest get a short alias
// (LONGFI~1.TXT). Entries stand in the order of their FCB names, the same for
// the same directory on every run (the host's own order is arbitrary).
//
// Stored compactly: the host names in a name store (shared by the copies of
// a listing), the offset of each by the order the entries were read in, and
// one 16-byte record per entry, sorted by FCB name once, so that a name is
// found by binary search.
// Asks for the cache line at p ahead of its use (an instruction the
// compiler keeps as written).
inline void prefetchLine(const void* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

class DirListing {
public:
    uint32_t size() const { return uint32_t(entries_.size()); }
    const FcbName& fcb(uint32_t i) const { return entries_[i].fcb; }
    const char* hostName(uint32_t i) const { return names_->at(nameAt_[entries_[i].read]); }
    // Where the entry came in the directory's reading (see ReadWatcher).
    uint32_t readIndex(uint32_t i) const { return entries_[i].read; }
    // A walk in FCB order reads the host names out of the order they are
    // stored in: this brings those of the entries some way after i toward
    // the cache ahead of their use.
    void prefetch(uint32_t i) const {
        if (i + 16 < size()) prefetchLine(&nameAt_[entries_[i + 16].read]);
        if (i + 8 < size()) prefetchLine(hostName(i + 8));
    }
    // Index of an entry by its DOS name ("NAME.EXT"); -1 when there is none.
    int find(const std::string& dosName) const;
    // Index of the entry with this host name; -1 when there is none.
    int findHost(const std::string& hostName) const;

private:
    friend struct ListingBuilder;
    struct Entry {
        FcbName fcb;
        uint8_t alias;  // 0: an 8.3 name; 1: a short alias; 2: an alias still to be given
        uint32_t read;  // index in nameAt_
    };
    static_assert(sizeof(Entry) == 16, "one entry, 16 bytes");
    std::vector<Entry> entries_;
    std::vector<uint32_t> nameAt_;  // offset of each host name in names_, in the order read
    std::shared_ptr<NameStore> names_ = std::make_shared<NameStore>();
    uint64_t unused_ = 0;  // bytes of names_ that no entry uses any more
};

// Told of the entries of a directory as they are read, on the reading
// thread, before the listing is named and sorted: so that the work for each
// entry can start while the directory is still read.
class ReadWatcher {
public:
    // The entry read as the index-th: its host name (at this offset in the
    // store, where it stays for the listing's life; other threads may read
    // it), and its FCB name when it fits 8.3 (else null: it gets an alias, or
    // is left out).
    virtual void entryRead(const NameStore& store, uint32_t index, uint32_t name, const FcbName* plain) = 0;
    // The reading has ended (complete: the whole directory was read).
    virtual void readEnded(bool complete) = 0;

protected:
    ~ReadWatcher() = default;
};

// The DOS listing of a host directory, or null when it cannot be read. A
// listing is kept while the directory's inode, size, link count and
// modification and change times stay the same, and only when those times lie
// safely before the moment it was taken (a change within the file system's
// clock granularity could otherwise go unseen).
// A watcher is told of the entries when the directory is read anew, not when
// a kept listing is given.
std::shared_ptr<const DirListing> listDirectory(const std::string& hostDir, ReadWatcher* watcher = nullptr);
// The host name of the entry of hostDir whose DOS name is element (any case,
// aliases included), or false. A host entry spelt exactly as the upper-case
// 8.3 name always holds that name, so it is found without a listing; an
// absent name is answered from the kept listing.
bool findEntry(const std::string& hostDir, const std::string& element, std::string& hostName);
// The host entry spelt exactly as element's upper-case 8.3 name, which
// always holds that name, found without a listing; false when there is none
// (another may still hold the name: see findEntry).
bool plainEntry(const std::string& hostDir, const std::string& element, std::string& hostName);

// The program's own creates and deletes keep the kept listing of their
// directory up to date instead of making the next search list it anew.
// beginChange is called before the host file is made or removed, endChange
// after it was (created: a new file now exists; else: the file is gone).
struct DirChange {
    std::string dir, name;
    bool current = false;  // the kept listing was current just before the change
};
DirChange beginChange(const std::string& hostFile);
void endChange(const DirChange& change, bool created);

// The listing each directory's names were last handed out from by the
// directory search, so that a program run on a name it listed gets the host
// file that name stood for then, even where the name (an alias) has since
// gone to another file. A search with wildcards notes its listing; one for
// a single name only where none is noted (a later test whether a file
// exists does not move the names of a list built before).
void noteListed(const std::string& hostDir, const std::shared_ptr<const DirListing>& listing, bool wildcards);
// The host name that the DOS name element stood for in hostDir's noted
// listing, or false when none is noted or it held no such name.
bool listedHostName(const std::string& hostDir, const std::string& element, std::string& hostName);

// Forgets every kept listing, every alias handed out and every noted
// listing (a machine reset).
void forgetListings();

// The program's start (see programStarts): from beginStartListings on, a
// listing is kept even when the directory changed just before it was
// taken; endStartListings, at the program's first wait for input or its
// first child, drops those again, so that from then on such a directory is
// listed anew as before.
void beginStartListings();
void endStartListings();

// A DOS path resolved on the drives.
struct ResolvedPath {
    char drive = 0;                     // 'A'..'Z'
    std::vector<std::string> hostDirs;  // host directory of each level, from the drive's root
    std::string lastElement;            // the last element, not resolved (may hold wildcards)
};

// Resolves the directory part of a DOS path: drive (or the current one),
// absolute or relative to the drive's current directory, "." and "..", each
// element looked up under its DOS name (case-insensitive, aliases included).
// The last element (after the last "\", "/" or ":") is left unresolved in
// lastElement. Returns 0, 3 when a directory on the way does not exist (or
// ".." leaves the root), or 15 when the drive is not mounted.
int resolveDirectoryPart(const std::string& dosPath, ResolvedPath& out);

// The attribute bits of a host file from its stat (dos_files.cpp).
uint8_t attributesOf(const struct stat& st);

}  // namespace host

#endif
