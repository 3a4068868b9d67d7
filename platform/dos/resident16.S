# The resident helpers of the swap routine, in the resident section.
        .code16
        .section .resident.text,"ax",@progbits

# Entered by a far jump from __wrap_runSwapped with the far way back on the
# stack: the routine is called near, as the compiler built it, and the far
# return follows. CS is the data segment or the upper memory block that
# holds a copy of this section; DS is the data segment on entry and again on
# the routine's return, so the way back is kept there (the routine copies
# the section up again before each run).
        .globl residentEnter
        .weak __real_runSwapped
residentEnter:
        popl    %ds:.LfarReturn
        calll   __real_runSwapped
        pushl   %ds:.LfarReturn
        lretw
.LfarReturn:
        .long   0

# residentSwapEntry (platform_swap.h), called near with AL check and the
# segment prefix in the high word of EAX, DX the nine bytes kept, CX the
# search's result area. Returns AL 1 when the name at 80h of the segment
# prefix is found and, with check, shows the nine bytes kept; without check
# they are kept now. (DS is the segment the routine runs in, which need not
# be the data segment right above the prefix.)
        .globl residentSwapEntry
residentSwapEntry:
        pushw   %si
        pushw   %di
        movw    %dx, %di
        movw    %cx, %dx
        leaw    0x15(%edx), %si
        xchgl   %eax, %ecx
        movb    $0x1A, %ah
        int     $0x21
        pushl   %ecx
        pushw   %ds
        shrl    $16, %ecx
        movw    %cx, %ds
        movw    $0x80, %dx
        movw    $0x4E00, %ax
        movw    $6, %cx
        int     $0x21
        popw    %ds
        popl    %ecx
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
