# The resident helpers of the swap routine, in the resident section.
        .code16
        .section .resident.text,"ax",@progbits

# Entered by a far jump from __wrap_residentRun with the far way back on the
# stack: the routine is called near, as the compiler built it, and the far
# return follows. CS is the data segment or the upper memory block that
# holds a copy of this section; DS is the data segment on entry and again on
# the routine's return, so the way back is kept there (the routine copies
# the section up again before each run).
        .globl residentEnter
        .weak __real_residentRun
residentEnter:
        popl    %ds:.LfarReturn
        calll   __real_residentRun
        pushl   %ds:.LfarReturn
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
