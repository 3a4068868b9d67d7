# The resident helpers of the swap routine, in the resident section: they run
# with CS = DS = the data segment.
        .code16
        .section .resident.text,"ax",@progbits

# Entered by a far jump from __wrap_residentRun with the far way back on the
# stack: the routine is called near, as the compiler built it, and the far
# return follows.
        .globl residentEnter
        .weak __real_residentRun
residentEnter:
        popl    %cs:.LfarReturn
        calll   __real_residentRun
        pushl   %cs:.LfarReturn
        lretw
.LfarReturn:
        .long   0

# INT 23h from the child's end until the program takes its vectors over
# again: DOS with BREAK ON checks for Ctrl-C at every call, and the system's
# handler would end the program while its memory comes back.
        .globl residentIgnoreBreak
residentIgnoreBreak:
        iret

        .section .note.GNU-stack,"",@progbits
