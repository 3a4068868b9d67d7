# The resident helpers of the swap routine, in the resident section: they run
# with CS = DS = the data segment.
        .code16
        .section .resident.text,"ax",@progbits

# Entered by a far jump from __wrap_execWithSwap with the far way back on the
# stack and the two arguments above it: the routine is called near, as the
# compiler built it, and the far return follows.
        .globl residentEnter
        .weak __real__Z12execWithSwapRK4TextILi255EES2_
residentEnter:
        popl    %cs:.LfarReturn
        calll   __real__Z12execWithSwapRK4TextILi255EES2_
        pushl   %cs:.LfarReturn
        lretw
.LfarReturn:
        .long   0

# int residentDosExec(path, block): INT 21h 4B00h with DS:DX = path and
# ES:BX = block, both far (offset low, segment high). DOS 2 keeps no register
# across EXEC: SS:SP come back from here, DS and ES from the stack.
        .globl residentDosExec
residentDosExec:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ss, %cs:.LexecSs
        movw    %sp, %cs:.LexecSp
        movw    8(%ebp), %dx
        movw    12(%ebp), %bx
        movw    14(%ebp), %es
        movw    10(%ebp), %ds
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:.LexecSs, %ss
        movw    %cs:.LexecSp, %sp
        sti
        jc      1f
        xorw    %ax, %ax
1:      movzwl  %ax, %eax
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
.LexecSs:
        .word   0
.LexecSp:
        .word   0

        .section .note.GNU-stack,"",@progbits
