// The programs' versions, written once: the version and help screens join
// them into their texts, and the DOS release's package description reads
// TRX's from here.
#ifndef TARVELLO_COMMON_VERSION_H
#define TARVELLO_COMMON_VERSION_H

#define TRX_VERSION "1.40"
#define CFGTR_VERSION "1.0"

#endif
