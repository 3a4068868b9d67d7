# The swap routine's assembly helpers, in the resident section: TRX's own
# (they read its working area), linked into TRX.EXE only. They run with
# CS = DS = ES = SS = the segment the routine runs in (the data segment, or
# an upper memory block that holds a copy of the section) and are called
# near from the routine's compiled code (regparm: EAX, EDX, ECX the first
# arguments).
#include "platform/swap_layout.h"

        .code16
        .section .resident.text,"ax",@progbits

# residentSwapEntry (platform_swap.h), called near with AL check. The
# segment prefix is the working area's pspSegment and the nine bytes are
# its swapEntry. The search's result area is D0h of the segment prefix, the
# name at 80h before it. Returns AL 1 when the name is found and, with
# check, shows the nine bytes kept; without check they are kept now.
        .equ    pspSegment, residentSwapArea + SWAP_AREA_PSP_SEGMENT
        .equ    swapEntry, residentSwapArea + SWAP_AREA_SWAP_ENTRY
        .globl residentSwapEntry
residentSwapEntry:
        pushw   %si
        pushw   %di
        pushw   %ds
        movw    $swapEntry, %di
        xchgw   %ax, %cx
        movw    pspSegment, %ax
        movw    %ax, %ds
        movw    $SWAP_SEARCH_IN_PREFIX, %dx
        movb    $0x1A, %ah
        int     $0x21
        pushw   %cx
        movw    $SWAP_NAME_IN_PREFIX, %dx
        movw    $0x4E00, %ax
        movw    $6, %cx
        int     $0x21
        popw    %cx
        movb    $0, %al
        jc      2f
        movw    $SWAP_SEARCH_IN_PREFIX + SWAP_ENTRY_IN_SEARCH, %si
        testb   %cl, %cl
        movw    $SWAP_ENTRY_BYTES, %cx
        cld
        jz      1f
        repe cmpsb
        jne     2f
        jmp     3f
1:      rep movsb
3:      incb    %al
2:      popw    %ds
        popw    %di
        popw    %si
        retl

# residentMoveRegionAsm (platform_swap.h), called near with AL 1 (out) or 0
# (back). Moves the saved region (from the area's regionStart on) to the
# medium of the working area or back, in blocks of one EMS page (16,384
# bytes, mapped into physical page 0) or one DOS read or write (32,768
# bytes, the swap file's image at 512), each block with the region's offset
# and a segment 400h or 800h on from the last; EMS pages are copied by
# 32-bit words. When the region moves whole (moveEntry set: XMS, or EMS by
# 57h, moved by the routine) nothing moves here, in blocks of 32,768 bytes
# (16,384 with EMS). It takes the check value as it goes: in blocks of 64
# bytes, each block's sixteen 32-bit words added to the sum, which is then
# turned left by one bit; the bytes of a block of the medium after its last
# whole 64 one by one, each added and the sum turned (about 1.2
# instructions a 32-bit word, so that the check costs little at a slow
# machine's speed). Out it becomes checkValue; back it must equal it.
# Returns AL 1 when every block moved and the check value holds. Assembled
# with TRX_SWAP_CHECK 0 it takes no check value (TRXNC.EXE, for dos_bench
# alone).
# Working-area fields (platform/swap_layout.h):
        .equ    medium, residentSwapArea + SWAP_AREA_MEDIUM
        .equ    bytesToSwap, residentSwapArea + SWAP_AREA_BYTES_TO_SWAP
        .equ    emsHandle, residentSwapArea + SWAP_AREA_HANDLE
        .equ    emsFrame, residentSwapArea + SWAP_AREA_EMS_FRAME
        .equ    fileHandle, residentSwapArea + SWAP_AREA_FILE_HANDLE
        .equ    checkValue, residentSwapArea + SWAP_AREA_CHECK_VALUE
        .equ    regionOff, residentSwapArea + SWAP_AREA_REGION_OFF
        .equ    regionSeg, residentSwapArea + SWAP_AREA_REGION_SEG
        .equ    moveSeg, residentSwapArea + SWAP_AREA_MOVE_SEG
# Its frame: 0(%bp) out, 2(%bp) the sum (32 bits), 6(%bp) the block,
# 8(%bp) the block's segment, 10(%bp) the block size, 12(%bp) the bytes
# still to move (32 bits).
#ifndef TRX_SWAP_CHECK
#define TRX_SWAP_CHECK 1
#endif
        .globl residentMoveRegionAsm
residentMoveRegionAsm:
        pushw   %bp
        pushw   %si
        pushw   %di
        pushw   %bx
        pushl   bytesToSwap
        movw    $0x4000, %bx
        cmpb    $SWAP_MEDIUM_EMS, medium
        je      1f
        addw    %bx, %bx
1:      pushw   %bx
        pushw   regionSeg
        xorw    %bx, %bx
        pushw   %bx
        pushw   %bx
        pushw   %bx
        pushw   %ax
        movw    %sp, %bp
        cmpb    $SWAP_MEDIUM_EMS, medium
        jne     2f
        movw    emsHandle, %dx
        movw    $0x4700, %ax
        int     $0x67
        jmp     .Lblock
2:      cmpw    $0, moveSeg
        jne     .Lblock
        movw    $0x4200, %ax
        movw    fileHandle, %bx
        xorw    %cx, %cx
        movw    $SWAP_IMAGE_OFFSET, %dx
        int     $0x21
        jc      .Lfail
.Lblock:
        movl    12(%bp), %eax
        testl   %eax, %eax
        jz      .Lmoved
        movw    10(%bp), %cx
        movzwl  %cx, %edx
        cmpl    %edx, %eax
        jae     3f
        movw    %ax, %cx
3:      cmpw    $0, moveSeg
        jne     .Lsum
        cmpb    $SWAP_MEDIUM_EMS, medium
        jne     .Lfile
        movw    emsHandle, %dx
        movw    6(%bp), %bx
        movw    $0x4400, %ax
        int     $0x67
        testb   %ah, %ah
        jnz     .Lfail
        pushw   %cx
        pushw   %ds
        pushw   %es
        movw    emsFrame, %ax
        movw    8(%bp), %bx
        movw    regionOff, %si
        xorw    %di, %di
        movw    %bx, %ds
        movw    %ax, %es
        testb   $1, 0(%bp)
        jnz     4f
        xchgw   %si, %di
        movw    %ax, %ds
        movw    %bx, %es
4:      cld
        movw    %cx, %ax
        shrw    $2, %cx
        rep movsl
        andw    $3, %ax
        xchgw   %ax, %cx
        rep movsb
        popw    %es
        popw    %ds
        popw    %cx
        jmp     .Lsum
.Lfile:
        movb    0(%bp), %ah
        addb    $0x3F, %ah
        movw    fileHandle, %bx
        movw    regionOff, %dx
        pushw   %ds
        movw    8(%bp), %ds
        int     $0x21
        popw    %ds
        jc      .Lfail
        cmpw    %ax, %cx
        jne     .Lfail
.Lsum:
        pushw   %cx
#if TRX_SWAP_CHECK
        movl    2(%bp), %edx
        movw    regionOff, %si
        pushw   %ds
        movw    8(%bp), %ds
        movw    %cx, %bx
        shrw    $6, %cx
        jcxz    7f
6:      addl    (%si), %edx
        .irp    k, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60
        addl    \k(%si), %edx
        .endr
        roll    $1, %edx
        addw    $64, %si
        loop    6b
7:      movw    %bx, %cx
        andw    $63, %cx
        jz      8f
        xorl    %eax, %eax
        cld
5:      lodsb
        addl    %eax, %edx
        roll    $1, %edx
        loop    5b
8:      popw    %ds
        movl    %edx, 2(%bp)
#endif
        popw    %cx
        movzwl  %cx, %ecx
        subl    %ecx, 12(%bp)
        incw    6(%bp)
        movw    10(%bp), %ax
        shrw    $4, %ax
        addw    %ax, 8(%bp)
        jmp     .Lblock
.Lfail: movb    $0, %bl
        jmp     9f
.Lmoved:
        movb    $1, %bl
9:      cmpb    $SWAP_MEDIUM_EMS, medium
        jne     10f
        movw    emsHandle, %dx
        movw    $0x4800, %ax
        int     $0x67
10:     movl    2(%bp), %edx
        testb   $1, 0(%bp)
        jz      11f
        movl    %edx, checkValue
11:     movb    $0, %al
        cmpl    checkValue, %edx
        jne     12f
        movb    %bl, %al
12:     addw    $16, %sp
        popw    %bx
        popw    %di
        popw    %si
        popw    %bp
        retl

# residentEmsMove (platform_swap.h): called far in the XMS driver's place,
# DS:SI the move. 57h 00h; AL 1 when the region moved.
        .globl residentEmsMove
residentEmsMove:
        movw    $0x5700, %ax
        int     $0x67
        testb   %ah, %ah
        sete    %al
        lretw

# Working-area fields (platform/swap_layout.h).
        .equ    systemBreak, residentSwapArea + SWAP_AREA_SYSTEM_BREAK
        .equ    systemCritical, residentSwapArea + SWAP_AREA_SYSTEM_CRITICAL

# INT 23h and INT 24h from just before the swap-out to the program's own
# handlers' return (residentTakeOver): a Ctrl-C that DOS finds at one of the
# program's own calls is ignored (the call starts again) and a critical error
# in one fails the call, EXEC's load of the child included (where the
# system's handler would end the program, swapped out). Anything that
# happens while another program is DOS's current one (the child, or one it
# runs) goes on to the system's handler, as if it were still in place.
        .globl breakFilter
breakFilter:
        callw   ownCall
        jne     1f
        iret
1:      ljmpw   *%cs:systemBreak

        .globl criticalFilter
criticalFilter:
        callw   ownCall
        jne     2f
        movb    $3, %al
        iret
2:      ljmpw   *%cs:systemCritical

# ZF set when DOS's current program is this one (62h, which DOS 3 and later
# answer at any time, from a critical-error handler too).
ownCall:
        pushw   %ax
        pushw   %bx
        movb    $0x62, %ah
        int     $0x21
        cmpw    %cs:pspSegment, %bx
        popw    %bx
        popw    %ax
        retw

        .section .note.GNU-stack,"",@progbits
