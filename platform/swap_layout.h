// The swap routine's numbers that its assembly (platform/dos/swap16.S, which
// the compiler preprocesses) shares with its C++ (launch/swap.h): plain
// numbers here, each checked there against what it describes.
#ifndef TARVELLO_PLATFORM_SWAP_LAYOUT_H
#define TARVELLO_PLATFORM_SWAP_LAYOUT_H

// Where a run saves the region: the working area's medium.
#define SWAP_MEDIUM_FILE 0
#define SWAP_MEDIUM_EMS 1
#define SWAP_MEDIUM_XMS 3

// The segment prefix's command-tail area (80h), resident and free once the
// program has read its command line: the swap file's full name and a zero
// byte (80 bytes), then the directory search's result area.
#define SWAP_NAME_IN_PREFIX 0x80
#define SWAP_SEARCH_IN_PREFIX 0xD0

#endif
