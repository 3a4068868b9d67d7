# The resident helpers of the swap routine, in the resident section: they run
# with CS = DS = the data segment.
        .code16
        .section .resident.text,"ax",@progbits

# Entered by a far jump from __wrap_execWithSwap with the far way back on the
# stack and the two arguments above it: the routine is called near, as the
# compiler built it, and the far return follows.
        .globl residentEnter
        .weak __real_execWithSwap
residentEnter:
        popl    %cs:.LfarReturn
        calll   __real_execWithSwap
        pushl   %cs:.LfarReturn
        lretw
.LfarReturn:
        .long   0

# residentSwapEntry (platform_swap.h), called near with AL check, DX the
# nine bytes kept, CX the search's result area. Returns AL 1 when the name at
# 80h of the segment prefix (DS - 10h) is found and, with check, shows the
# nine bytes kept; without check they are kept now.
        .globl residentSwapEntry
residentSwapEntry:
        pushw   %si
        pushw   %di
        movw    %dx, %di
        movw    %cx, %dx
        leaw    0x15(%edx), %si
        xchgw   %ax, %cx
        movb    $0x1A, %ah
        int     $0x21
        pushw   %cx
        pushw   %ds
        movw    %ds, %ax
        subw    $0x10, %ax
        movw    %ax, %ds
        movw    $0x80, %dx
        movw    $0x4E00, %ax
        movw    $6, %cx
        int     $0x21
        popw    %ds
        popw    %cx
        movb    $0, %al
        jc      2f
        testb   %cl, %cl
        movw    $9, %cx
        cld
        jz      1f
        repe cmpsb
        jne     2f
        jmp     3f
1:      rep movsb
3:      incb    %al
2:      popw    %di
        popw    %si
        retl

# INT 23h from the child's end until the program takes its vectors over
# again: DOS with BREAK ON checks for Ctrl-C at every call, and the system's
# handler would end the program while its memory comes back.
        .globl residentIgnoreBreak
residentIgnoreBreak:
        iret

        .section .note.GNU-stack,"",@progbits
