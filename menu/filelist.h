// Building the file list: each file specification resolved to its prefix and
// mask, and searched.
#ifndef TARVELLO_MENU_FILELIST_H
#define TARVELLO_MENU_FILELIST_H

#include <stdint.h>

#include "common/filelist.h"
#include "common/text.h"

void resolveFileSpec(const Text255& spec, Text255& dirPrefix, Text255& nameMask);
void scanFileSpec(const Text255& pattern, int k);
void buildFileList();

#endif
