// Building the file list: each file specification resolved to its prefix and
// mask, and searched.
#ifndef TARVELLO_MENU_FILE_SCAN_H
#define TARVELLO_MENU_FILE_SCAN_H

#include <stdint.h>

#include "common/filelist.h"
#include "common/text.h"

void resolveFileSpec(const Text255& spec, Text255& dirPrefix, Text255& nameMask);
void scanFileSpec(const Text255& pattern, int k);
void buildFileList();

// The entries the scans found, also those past the 500 the list holds.
extern int32_t filesFound;
// When the scans found more than the list holds: one line that says how many
// were found and that the first 500 are listed, in attr, and a wait for a
// key, so that the line is read before the menu covers it.
void reportListCut(uint8_t attr);

#endif
