// DOS services, INT 21h. Every operation that can fail returns 0 or the DOS
// error number: 2 file not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, 8 not enough memory, 11 invalid format,
// 12 invalid access code, 15 invalid drive, 18 no more files.
// Names are zero-terminated DOS paths (drive letter, ":", "\" separators).
#ifndef TARVELLO_PLATFORM_DOS_H
#define TARVELLO_PLATFORM_DOS_H

#include <stdint.h>

#include "../common/text.h"

// Attribute bits of a directory entry.
enum {
    attrReadOnly = 0x01,
    attrHidden = 0x02,
    attrSystem = 0x04,
    attrVolume = 0x08,
    attrDirectory = 0x10,
    attrArchive = 0x20,
    attrAny = 0x3F
};

// One directory entry as the directory search reports it in its result area,
// with the name as a bounded text in place of the zero-terminated one.
struct __attribute__((packed)) SearchRecord {
    uint8_t reserved[21];  // 00h the system's state of the search (4Fh reads it)
    uint8_t attr;          // 15h attribute bits
    uint32_t time;         // 16h packed time (low word) and date (high word)
    int32_t size;          // 1Ah size in bytes
    Text<12> name;         // 1Eh name and extension, upper case, no path
};
static_assert(sizeof(SearchRecord) == 43, "a search record is 43 bytes");

// 19h: current drive, 0 for A.
uint8_t dosCurrentDrive();
// 0Eh: makes drive (0 for A) the current drive; an invalid one changes nothing.
void dosSetCurrentDrive(uint8_t drive);
// 3Bh: makes path the current directory of its drive. 0 or 3.
int dosChangeDir(const char* path);

// 47h: current directory of drive (0 the current drive, 1 for A), without
// drive and leading "\" ("" for the root, "WORK\PICS" below it), into dir
// (64 bytes with the zero). 0 or 15.
int dosCurrentDir(uint8_t drive, char* dir);

// 4Eh: first entry matching path (wildcards * and ? in the last element).
// The attribute mask admits hidden (02h), system (04h), volume label (08h) and
// directory (10h) entries in addition to normal ones; read-only and archive
// entries are always admitted. 0, or 2 / 18 no match, 3 missing path,
// 15 invalid drive.
int dosFindFirst(const char* path, uint8_t attrMask, SearchRecord& record);
// 4Fh: next entry of the search that record holds. 0, or 18 no more.
int dosFindNext(SearchRecord& record);

// 36h: free space of drive (0 current, 1 for A). Returns false for an invalid
// drive, else the three factors DOS reports.
bool dosFreeSpace(uint8_t drive, uint16_t& sectorsPerCluster, uint16_t& freeClusters, uint16_t& bytesPerSector);

// Open modes for 3Dh.
enum { openRead = 0, openWrite = 1, openReadWrite = 2 };
// Seek origins for 42h.
enum { seekStart = 0, seekCurrent = 1, seekEnd = 2 };

// 3Ch: creates (or truncates) a file with the attributes; opened read/write.
int dosCreate(const char* name, uint8_t attr, uint16_t& handle);
// 5Bh: creates a file that does not exist yet, with the attributes, opened
// read/write; 80 when a file (or anything else) of that name is there.
int dosCreateNew(const char* name, uint8_t attr, uint16_t& handle);
// Makes a new file of the name that holds its first count bytes from the
// moment it has the name, and opens it in mode: it is written under a name
// of its own in the same directory and then given the name (DOS: 5Bh, 40h,
// 3Eh, 56h, which refuses a name that is taken, the attributes, 3Dh; the
// host machine: a file without a name, held in mode's sharing from the
// start, linked to the name). 0, 80 when the name is taken, -1 when the
// bytes could not be written whole (a full disk, a file size limit), or
// DOS's error; nothing is left under either name on a failure.
int dosCreateWhole(const char* name, uint8_t attr, const void* head, uint16_t count, uint8_t mode, uint16_t& handle);
// Removes the file that the handle has open (as name, whose entry the search
// found as judged) and closes the handle, only while the name still holds
// that file: the host machine holds it alone (deny all; refused with 32
// while another program has it open in a sharing mode) and unlinks it
// while the name holds the handle's file; DOS closes the handle and
// deletes the name only while the directory entry is the one judged. 0, or
// DOS's error.
int dosRemoveHeld(uint16_t handle, const char* name, const SearchRecord& judged);
// 3Dh: opens an existing file.
int dosOpen(const char* name, uint8_t mode, uint16_t& handle);
// 3Eh.
int dosClose(uint16_t handle);
// 3Fh / 40h: count bytes; done receives how many were moved. A write of 0
// bytes truncates the file at its position.
int dosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
int dosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
// 42h: moves the position; position receives the new one.
int dosSeek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position);
// 43h 01h.
int dosSetAttributes(const char* name, uint8_t attr);
// 41h.
int dosDelete(const char* name);
// Puts the file from in the place of to, in the same directory; to need not
// exist. DOS: 41h on to (a read-only one is refused with 5), then 56h, since
// 56h does not replace a file. The host machine refuses the same and renames
// in one step, so that to is never missing, after giving from the mode of
// the file it replaces and syncing it; a to that is a link has the file it
// points to replaced. 0, or 2, 3, 5, 17 (another drive).
int dosReplaceFile(const char* from, const char* to);
// Whether dosReplaceFile could put a file in the place of to: 0, or the
// error it would give: 5 for a read-only file or a directory, and on the
// host machine for a link that leads to no plain file (a dangling one).
int dosCanReplace(const char* to);
// Holds the directory of the file name for this program alone (hold), or
// lets it go: another instance that asks meanwhile waits until this one
// lets go or ends. The host machine locks the directory (an end signal
// still ends the wait); DOS runs one program at a time: nothing to hold.
void holdDirectoryOf(const char* name, bool hold);
// Whether EXEC (4Bh) finds a file of this name (no wildcards). On DOS that is
// the directory search's answer; the host machine also runs, for a name
// ending in .EXE or .COM with no such host file, the host program without it.
bool execFindsProgram(const char* name);
// 45h.
int dosDuplicate(uint16_t handle, uint16_t& duplicate);

#endif
