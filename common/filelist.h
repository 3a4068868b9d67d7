// The file list's storage: every directory entry that one of the /F file
// patterns matched, with its mark and the index of the /F pattern that
// found it. The menu builds it, shows it and sorts it; the launcher runs
// the command for its entries.
#ifndef TARVELLO_COMMON_FILELIST_H
#define TARVELLO_COMMON_FILELIST_H

#include <stdint.h>

#include "common/text.h"
#include "platform/dos.h"

enum { maxEntries = 500 };

struct EntryFlags {
    uint8_t marked;     // 0 or 1
    uint8_t specIndex;  // 1 to 10
};

// The two arrays live in the dynamic memory, reserved once at start-up.
struct FileList {
    SearchRecord* records;   // 500 records
    EntryFlags* entryFlags;  // 500 flag pairs
    int16_t fileCount;
};

extern FileList fileList;

// Entry i of the list, 1 to fileCount.
inline SearchRecord& entryRecord(int i) { return fileList.records[i - 1]; }
inline EntryFlags& entryFlags(int i) { return fileList.entryFlags[i - 1]; }

// Reserves the two arrays from the dynamic memory (records first).
void reserveFileList();

#endif
