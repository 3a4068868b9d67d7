#include "common/filelist.h"

#include "platform/runtime.h"

FileList fileList;

void reserveFileList() {
    fileList.records = static_cast<SearchRecord*>(heapReserve(maxEntries * sizeof(SearchRecord)));
    fileList.entryFlags = static_cast<EntryFlags*>(heapReserve(maxEntries * sizeof(EntryFlags)));
}
