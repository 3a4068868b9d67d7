# Start-up code of the real-mode programs. DOS loads the image at PSP + 10h
# paragraphs, the data segment's loaded part first, and jumps to _start with
# DS = ES = PSP and CS = the data segment. The stub moves the code up past the
# zeroed data, the dynamic memory and the stack (backwards: the areas
# overlap), then continues in the moved code with DS = SS = ES = the data
# segment. See dos.ld.
        .code16
        .section .startup,"ax",@progbits
        .globl _start
_start:
        # The compiled code needs a 386: on an 8086 bits 12-15 of FLAGS stay
        # set, on a 286 in real mode they stay clear. Only 8086 instructions
        # come before the test.
        pushfw                          # kept for after the test
        pushfw
        popw    %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        andw    $0xF000, %ax
        cmpw    $0xF000, %ax
        je      .LnoCpu
        movw    $0x7000, %ax
        pushw   %ax
        popfw
        pushfw
        popw    %ax
        testw   $0x7000, %ax
        jz      .LnoCpu
        popfw
        movw    %ds, %bx                # segment prefix
        movw    %cs, %ax                # data segment
        movw    %ax, %dx
        addw    $__data_file_paras, %dx
        movw    %dx, %ds
        movw    %ax, %dx
        addw    $__data_paras, %dx
        movw    %dx, %es
        movw    $__code_bytes, %cx
        movw    %cx, %si
        subw    $2, %si
        movw    %si, %di
        shrw    $1, %cx
        std
        rep movsw
        cld
        pushw   %es
        pushw   $startInCode
        lretw

.LnoCpu:
        pushw   %cs
        popw    %ds
        movw    $.LnoCpuText, %dx
        movb    $0x09, %ah
        int     $0x21
        movw    $0x4C02, %ax
        int     $0x21
.LnoCpuText:
        .ascii  "This program needs an 80386 or later processor.\r\n$"

        .text
startInCode:
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %cs:dataSegmentWord
        movw    %ax, %cs:residentSegmentWord
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, pspSegmentWord
        xorl    %ebp, %ebp
        calll   dosProgramStart
0:      hlt
        jmp     0b

        .globl dataSegmentWord
dataSegmentWord:
        .word   0
# Where the resident section runs: the data segment, or the upper memory
# block that holds a copy of it.
        .globl residentSegmentWord
residentSegmentWord:
        .word   0

# The far step into the resident section: TRX's calls of residentRun come
# here (the linker's --wrap), go on in the resident section's segment and
# return here: the routine's near return reaches residentFarReturn, whose
# far return comes back to 1.
        .section .text.wrapResidentRun,"ax",@progbits
        .globl __wrap_residentRun
        .weak __real_residentRun
        .weak residentFarReturn
__wrap_residentRun:
        pushw   %cs
        pushw   $1f
        pushl   $residentFarReturn
        pushw   %cs:residentSegmentWord
        pushw   $__real_residentRun
        lretw
1:      retl

        .text
# dosInt(number, Regs*): loads AX BX CX DX SI DI DS ES from the record, issues
# the software interrupt and stores the registers and the flags back.
        .text
        .globl dosInt
dosInt:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movb    8(%ebp), %al
        movb    %al, %cs:.Lnumber+1
        jmp     .Lflush                 # the prefetched instruction is stale
.Lflush:
        movw    12(%ebp), %bx
        pushl   %ebp
        pushw   %bx
        movw    14(%bx), %es
        pushw   12(%bx)
        movw    (%bx), %ax
        movw    4(%bx), %cx
        movw    6(%bx), %dx
        movw    8(%bx), %si
        movw    10(%bx), %di
        movw    2(%bx), %bx
        popw    %ds
.Lnumber:
        int     $0x21
        movw    %ax, %cs:.LsavedAx
        movw    %bx, %cs:.LsavedBx
        movw    %ds, %cs:.LsavedDs
        pushfw
        popw    %cs:.LsavedFlags
        movw    %ss, %ax
        movw    %ax, %ds
        popw    %bx
        popl    %ebp
        movw    %cs:.LsavedAx, %ax
        movw    %ax, (%bx)
        movw    %cs:.LsavedBx, %ax
        movw    %ax, 2(%bx)
        movw    %cx, 4(%bx)
        movw    %dx, 6(%bx)
        movw    %si, 8(%bx)
        movw    %di, 10(%bx)
        movw    %cs:.LsavedDs, %ax
        movw    %ax, 12(%bx)
        movw    %es, 14(%bx)
        movw    %cs:.LsavedFlags, %ax
        movw    %ax, 16(%bx)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
.LsavedAx:      .word 0
.LsavedBx:      .word 0
.LsavedDs:      .word 0
.LsavedFlags:   .word 0

# dosExecPlain(pathOff, blockOff, pathSeg, blockSeg): INT 21h 4B00h with
# DS:DX = pathSeg:pathOff and ES:BX = blockSeg:blockOff. DOS 2 keeps no
# register across EXEC, so SS:SP and DS are restored from the code segment.
# Returns 0 or the DOS error number.
        .globl dosExecPlain
dosExecPlain:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ss, %cs:.LexecSs
        movl    %esp, %cs:.LexecSp
        movw    8(%ebp), %dx
        movw    12(%ebp), %bx
        movw    16(%ebp), %ax
        movw    20(%ebp), %cx
        movw    %cx, %es
        movw    %ax, %ds
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:.LexecSs, %ss
        movl    %cs:.LexecSp, %esp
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
.LexecSs:       .word 0
.LexecSp:       .long 0

# The handlers of the vectors the run time takes over. They run on the stack
# of the interrupted code with any DS; the data segment comes from CS.
        .globl divideHandler
divideHandler:
        movw    %cs:dataSegmentWord, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cli
        movw    %ax, %ss
        movl    $__stack_top, %esp
        sti
        pushl   $200
        calll   _Z12runtimeErrori
# Ctrl-Break from the BIOS (INT 1Bh, inside its keyboard interrupt) and
# Ctrl-C or Ctrl-Break from DOS (INT 23h): noted for the console, which
# hands it over as the key 3. The return by IRET lets DOS go on with (or
# restart) the function it was in.
        .globl breakHandler
breakHandler:
        pushw   %ds
        movw    %cs:dataSegmentWord, %ds
        movb    $1, breakPending
        popw    %ds
        iret
        .globl criticalHandler
criticalHandler:
        movb    $3, %al                 # fail the call: the program sees an error number
        iret

        .section .note.GNU-stack,"",@progbits
