// The swap routine's numbers that its assembly (platform/dos/swap16.S, which
// the compiler preprocesses) shares with its C++ (launch/swap.h): plain
// numbers here, each checked there against what it describes.
#ifndef TARVELLO_PLATFORM_SWAP_LAYOUT_H
#define TARVELLO_PLATFORM_SWAP_LAYOUT_H

#include "platform/dos_layout.h"

// Where a run saves the region: the working area's medium.
#define SWAP_MEDIUM_FILE 0
#define SWAP_MEDIUM_EMS 1
#define SWAP_MEDIUM_XMS 3
#ifdef __cplusplus
enum : unsigned char { mediumFile = SWAP_MEDIUM_FILE, mediumEms = SWAP_MEDIUM_EMS, mediumXms = SWAP_MEDIUM_XMS };
#endif

// The swap file begins with its owner record; the saved image follows at
// the start of the second sector.
#define SWAP_IMAGE_OFFSET 512

// The segment prefix's command-tail area (80h), resident and free once the
// program has read its command line: the swap file's full name and a zero
// byte (80 bytes), then the directory search's result area.
#define SWAP_NAME_IN_PREFIX PSP_COMMAND_TAIL
#define SWAP_SEARCH_IN_PREFIX (PSP_COMMAND_TAIL + 80)

// The swap file's entry as the directory search reports it: the nine bytes
// of the result area from the attribute (15h) on: attribute, time, date and
// size.
#define SWAP_ENTRY_IN_SEARCH 0x15
#define SWAP_ENTRY_BYTES 9

// The working area's fields that the assembly reads (ResidentSwapArea).
#define SWAP_AREA_MEDIUM 0x00
#define SWAP_AREA_BYTES_TO_SWAP 0x01
#define SWAP_AREA_HANDLE 0x05
#define SWAP_AREA_EMS_FRAME 0x07
#define SWAP_AREA_FILE_HANDLE 0x09
#define SWAP_AREA_PSP_SEGMENT 0x0B
#define SWAP_AREA_CHECK_VALUE 0x15
#define SWAP_AREA_REGION_OFF 0x19
#define SWAP_AREA_REGION_SEG 0x1B
#define SWAP_AREA_MOVE_SEG 0x23
#define SWAP_AREA_SWAP_ENTRY 0x49
#define SWAP_AREA_SYSTEM_BREAK 0x57
#define SWAP_AREA_SYSTEM_CRITICAL 0x5B

#endif
