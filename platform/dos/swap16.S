# The copy of TRX's saved region with its check value, in the resident
# section: it runs with CS = DS = the data segment. Linked into TRX alone
# (the working area is TRX's).
        .code16
        .section .resident.text,"ax",@progbits

# residentMoveRegion (platform_swap.h), called near with AL 1 (out) or 0
# (back): moves the saved region (from __resident_end in the data segment
# up) to the medium or back, in blocks of one EMS page (16 KB, mapped into
# physical page 0, copied by 32-bit words) or one DOS read or write (32 KB,
# from offset 512 of the swap file), and takes the check value as it goes:
# blocks of 64 bytes, each block's sixteen 32-bit words added to the sum,
# which is then turned left by one bit; the last bytes of a block of the
# medium that fill no 64 one by one, each added and the sum turned. Out the
# value is kept; back it must equal the kept one. Returns AL 1 when every
# block moved and (back) the value holds. The working area's fields are
# those of launch/swap.h (its offsets are checked there).
        .set    AREA_USED_EMS, residentSwapArea + 0x09
        .set    AREA_EMS_HANDLE, residentSwapArea + 0x0E
        .set    AREA_EMS_FRAME, residentSwapArea + 0x10
        .set    AREA_FILE_HANDLE, residentSwapArea + 0x12
        .set    AREA_BYTES_LEFT, residentSwapArea + 0x18
        .set    AREA_CHECK_VALUE, residentSwapArea + 0x22
#ifndef TRX_SWAP_CHECK
#define TRX_SWAP_CHECK 1
#endif
        .globl residentMoveRegion
residentMoveRegion:
        pushl   %ebp
        pushl   %esi
        pushl   %edi
        pushl   %ebx
        movb    %al, .Lout
        xorl    %ebp, %ebp              # the check value
        movw    %ds, %di                # the region's segment, block by block
        xorw    %si, %si                # the block's number: its EMS page
        movw    AREA_EMS_HANDLE, %dx
        cmpb    $0, AREA_USED_EMS
        je      1f
        movb    $0x47, %ah              # save the page map
        int     $0x67
        jmp     .Lnext
1:      movw    $0x4200, %ax            # the image starts at 512
        movw    AREA_FILE_HANDLE, %bx
        xorw    %cx, %cx
        movw    $512, %dx
        int     $0x21
        jc      .Lfailed
.Lnext:
        movl    AREA_BYTES_LEFT, %eax
        testl   %eax, %eax
        jz      .Lmoved
        xorl    %ecx, %ecx
        movb    $0x40, %ch              # 16 KB a block with EMS, 32 KB to the file
        cmpb    $0, AREA_USED_EMS
        jne     2f
        addw    %cx, %cx
2:      cmpl    %ecx, %eax
        jae     3f
        movw    %ax, %cx                # the last block is shorter
3:      pushw   %cx
        cmpb    $0, AREA_USED_EMS
        je      .Lfile
        movw    %si, %bx
        movw    AREA_EMS_HANDLE, %dx
        movw    $0x4400, %ax
        int     $0x67
        testb   %ah, %ah
        jnz     .Lfailedpop
        pushw   %cx
        pushw   %si
        pushw   %di
        pushw   %es
        pushw   %ds
        movw    AREA_EMS_FRAME, %ax
        movw    %di, %ds
        movw    %ax, %es
        movw    $__resident_end, %si
        xorw    %di, %di
        cmpb    $0, %cs:.Lout
        jne     4f
        pushw   %ds                     # back: from the frame to the region
        pushw   %es
        popw    %ds
        popw    %es
        xchgw   %si, %di
4:      movw    %cx, %ax
        shrw    $2, %cx
        cld
        rep movsl
        andw    $3, %ax
        xchgw   %ax, %cx
        rep movsb
        popw    %ds
        popw    %es
        popw    %di
        popw    %si
        popw    %cx
        jmp     .Lcheck
.Lfile:
        movb    %cs:.Lout, %ah          # 40h out, 3Fh back
        addb    $0x3F, %ah
        movw    AREA_FILE_HANDLE, %bx
        movw    $__resident_end, %dx
        pushw   %ds
        movw    %di, %ds
        int     $0x21
        popw    %ds
        jc      .Lfailedpop
        cmpw    %ax, %cx
        jne     .Lfailedpop
.Lcheck:
#if TRX_SWAP_CHECK
        pushw   %si
        pushw   %ds
        movw    %di, %ds
        movw    $__resident_end, %si
        movw    %cx, %dx
        shrw    $6, %cx
        jcxz    6f
5:      addl    (%si), %ebp
        .irp    k, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60
        addl    \k(%si), %ebp
        .endr
        roll    $1, %ebp
        addw    $64, %si
        loop    5b
6:      movw    %dx, %cx
        andw    $63, %cx
        jz      8f
        xorl    %eax, %eax
        cld
7:      lodsb
        addl    %eax, %ebp
        roll    $1, %ebp
        loop    7b
8:      popw    %ds
        popw    %si
#endif
        popw    %cx
        movzwl  %cx, %ecx
        subl    %ecx, AREA_BYTES_LEFT
        movw    $0x400, %ax             # the next block's segment
        cmpb    $0, AREA_USED_EMS
        jne     9f
        addw    %ax, %ax
9:      addw    %ax, %di
        incw    %si
        jmp     .Lnext
.Lfailedpop:
        popw    %cx
.Lfailed:
        movb    $0, %bl
        jmp     .Lend
.Lmoved:
        movb    $1, %bl
.Lend:
        cmpb    $0, AREA_USED_EMS
        je      1f
        movw    AREA_EMS_HANDLE, %dx
        movb    $0x48, %ah              # the page map as it was
        int     $0x67
1:      xorw    %ax, %ax
        testb   %bl, %bl
        jz      2f
        cmpb    $0, .Lout
        je      3f
        movl    %ebp, AREA_CHECK_VALUE
3:      cmpl    %ebp, AREA_CHECK_VALUE
        sete    %al
2:      popl    %ebx
        popl    %edi
        popl    %esi
        popl    %ebp
        retl
.Lout:
        .byte   0

        .section .note.GNU-stack,"",@progbits
