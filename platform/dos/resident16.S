# The resident helpers of the swap routine, in the resident section. CS is
# the data segment or the upper memory block that holds a copy of this
# section.
        .code16
        .section .resident.text,"ax",@progbits

# The far step into the routine (crt0.S) leaves a far way back and, above
# it, a near one to here for the routine's own near return.
        .globl residentFarReturn
residentFarReturn:
        lretw

        .section .note.GNU-stack,"",@progbits
