# The swap routine and its working area, the resident section: it is linked
# first in the code segment, so that everything above it (the rest of the
# code, the data, the dynamic memory and the stack) can be copied out to EMS
# or the swap file while a child runs in the memory given back to DOS. From
# the copy-out to the end of the copy-back it touches nothing above itself:
# it works from its area, runs on its private stack and reaches DOS and the
# EMS driver by software interrupt only.
#
# uint16_t residentSwapExec(const ResidentCall* call), DS = SS = the data
# segment. Returns 0 (the child ran), a DOS error of EXEC, or 1 (nothing
# reserved, the copy-out failed, or the block could not be shrunk). Ends the
# program with 255 (the block cannot be grown back), 254 (the swap file cannot
# be read back) or 253 (an EMS page cannot be mapped for the copy-back).
        .code16
        .section .resident,"ax",@progbits

        .globl residentSwapArea, residentSwapExec, residentSwapEnd
residentSwapArea:
emsName:        .ascii  "EMMXXXX0"
                .byte   0
usedEms:        .byte   0
bytesToSwap:    .long   0
emsHandle:      .word   0
emsFrame:       .word   0
fileHandle:     .word   0
pspSegment:     .word   0
resultCode:     .word   0
bytesLeft:      .long   0
callerStack:    .word   0, 0
programText:    .word   0, 0
parametersText: .word   0, 0
blockParagraphs: .word  0
commandTail:    .space  128
programPath:    .space  64
fcb1:           .space  16
fcb2:           .space  16
execBlock:      .space  14
medium:         .byte   0               # 0 nothing reserved, 1 EMS, 2 swap file
                .byte   0
regionOffset:   .word   0               # start of the saved region
regionSegment:  .word   0
blockSegment:   .word   0               # segment of the current block of the copy
privateStack:   .space  128
privateStackTop:

# The fields of ResidentCall, in the caller's data segment.
        .set    callProgram, 0          # far address of the program name (length-prefixed)
        .set    callParameters, 4       # far address of the parameter text
        .set    callBytes, 8            # bytes in the saved region
        .set    callEmsHandle, 12
        .set    callEmsFrame, 14
        .set    callFileHandle, 16
        .set    callPsp, 18
        .set    callRegionOffset, 20
        .set    callRegionSegment, 22
        .set    callMedium, 24

residentSwapExec:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        cld
        movw    8(%ebp), %bx
        movw    $1, %cs:resultCode
        movw    %sp, %cs:callerStack
        movw    %ss, %cs:callerStack+2
        movl    callProgram(%bx), %eax
        movl    %eax, %cs:programText
        movl    callParameters(%bx), %eax
        movl    %eax, %cs:parametersText
        movl    callBytes(%bx), %eax
        movl    %eax, %cs:bytesToSwap
        movl    %eax, %cs:bytesLeft
        movw    callEmsHandle(%bx), %ax
        movw    %ax, %cs:emsHandle
        movw    callEmsFrame(%bx), %ax
        movw    %ax, %cs:emsFrame
        movw    callFileHandle(%bx), %ax
        movw    %ax, %cs:fileHandle
        movw    callPsp(%bx), %ax
        movw    %ax, %cs:pspSegment
        movw    callRegionOffset(%bx), %ax
        movw    %ax, %cs:regionOffset
        movw    callRegionSegment(%bx), %ax
        movw    %ax, %cs:regionSegment
        movb    callMedium(%bx), %al
        movb    %al, %cs:medium

        # The two texts DOS gets, while the argument texts are still in place.
        movw    %cs, %ax
        movw    %ax, %es
        lds     %cs:programText, %si
        lodsb
        movzbw  %al, %cx
        cmpw    $63, %cx
        jbe     1f
        movw    $63, %cx
1:      movw    $programPath, %di
        rep movsb
        movb    $0, %es:(%di)
        lds     %cs:parametersText, %si
        lodsb
        movzbw  %al, %cx
        cmpw    $126, %cx
        jbe     1f
        movw    $126, %cx
1:      movw    $commandTail, %di
        movb    %cl, %al
        stosb
        rep movsb
        movb    $13, %es:(%di)

        # Copy out.
        cmpb    $1, %cs:medium
        je      .LoutEms
        cmpb    $2, %cs:medium
        je      .LoutFile
        jmp     .Lreturn

.LoutEms:
        movb    $0x47, %ah
        movw    %cs:emsHandle, %dx
        int     $0x67
        xorw    %bx, %bx                # logical page
        movw    %cs:regionSegment, %ax
        movw    %ax, %cs:blockSegment
.LoutEmsPage:
        pushw   %bx
        movw    $0x4400, %ax
        movw    %cs:emsHandle, %dx
        int     $0x67
        popw    %bx
        testb   %ah, %ah
        jz      1f
        movb    $0x48, %ah
        movw    %cs:emsHandle, %dx
        int     $0x67
        jmp     .Lreturn
1:      call    .LblockCount16k
        movw    %cs:blockSegment, %ds
        movw    %cs:regionOffset, %si
        movw    %cs:emsFrame, %es
        xorw    %di, %di
        call    .Lcopy
        addw    $0x400, %cs:blockSegment
        incw    %bx
        cmpl    $0, %cs:bytesLeft
        jne     .LoutEmsPage
        movb    $0x48, %ah
        movw    %cs:emsHandle, %dx
        int     $0x67
        movb    $1, %cs:usedEms
        jmp     .Lshrink

.LoutFile:
        movw    $0x4200, %ax
        movw    %cs:fileHandle, %bx
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        jc      .Lreturn
        movw    %cs:regionSegment, %ax
        movw    %ax, %cs:blockSegment
.LoutFileBlock:
        call    .LblockCount32k
        movb    $0x40, %ah
        movw    %cs:fileHandle, %bx
        movw    %cs:blockSegment, %ds
        movw    %cs:regionOffset, %dx
        int     $0x21
        jc      .Lreturn
        cmpw    %cx, %ax
        jne     .Lreturn
        addw    $0x800, %cs:blockSegment
        cmpl    $0, %cs:bytesLeft
        jne     .LoutFileBlock
        movb    $0x45, %ah              # commit: close a duplicate of the handle
        movw    %cs:fileHandle, %bx
        int     $0x21
        jc      1f
        movw    %ax, %bx
        movb    $0x3E, %ah
        int     $0x21
1:      # Where closing a duplicate leaves the written data in a buffer of the
        # handle (DOSBox), moving the position sends it to the disk; otherwise
        # a child that shortens the file would have it extended again later.
        movw    $0x4200, %ax
        movw    %cs:fileHandle, %bx
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
      movb    $0, %cs:usedEms

.Lshrink:
        movw    %cs:pspSegment, %ax
        decw    %ax
        movw    %ax, %ds
        movw    3, %ax                  # size word of the memory control block
        movw    %ax, %cs:blockParagraphs
        cli
        movw    %cs, %ax
        movw    %ax, %ss
        movw    $privateStackTop, %sp
        sti
        movw    %ax, %ds
        # Paragraphs from the segment prefix to the start of the saved region,
        # rounded up: the paragraph holding the first saved byte stays.
        movw    regionOffset, %bx
        addw    $15, %bx
        shrw    $4, %bx
        addw    regionSegment, %bx
        subw    pspSegment, %bx
        movw    pspSegment, %es
        movb    $0x4A, %ah
        int     $0x21
        jc      .Lreturn

        # The child: TRX's environment, the tail, two parsed control blocks.
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    pspSegment, %es
        movw    %es:0x2C, %ax
        movw    %cs, %dx
        movw    %dx, %es
        movw    %ax, execBlock
        movw    $commandTail, execBlock+2
        movw    %dx, execBlock+4
        movw    $fcb1, execBlock+6
        movw    %dx, execBlock+8
        movw    $fcb2, execBlock+10
        movw    %dx, execBlock+12
        movw    $commandTail+1, %si
        movw    $fcb1, %di
        movw    $0x2901, %ax
        int     $0x21
        movw    $fcb2, %di
        movw    $0x2901, %ax
        int     $0x21
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    $programPath, %dx
        movw    $execBlock, %bx
        movw    $0x4B00, %ax
        int     $0x21
        # EXEC keeps no register on some DOS versions: the private stack again.
        cli
        movw    %cs, %bx
        movw    %bx, %ss
        movw    $privateStackTop, %sp
        sti
        movw    %bx, %ds
        jc      1f
        xorw    %ax, %ax
1:      movw    %ax, resultCode
        cld
        movw    pspSegment, %es
        movw    blockParagraphs, %bx
        movb    $0x4A, %ah
        int     $0x21
        jnc     1f
        movw    $0x4CFF, %ax
        int     $0x21
1:      movl    bytesToSwap, %eax
        movl    %eax, bytesLeft
        movw    regionSegment, %ax
        movw    %ax, blockSegment
        cmpb    $1, usedEms
        jne     .LinFile

        movb    $0x47, %ah
        movw    emsHandle, %dx
        int     $0x67
        xorw    %bx, %bx
.LinEmsPage:
        pushw   %bx
        movw    $0x4400, %ax
        movw    %cs:emsHandle, %dx
        int     $0x67
        popw    %bx
        testb   %ah, %ah
        jz      1f
        movw    $0x4CFD, %ax
        int     $0x21
1:      call    .LblockCount16k
        movw    %cs:emsFrame, %ds
        xorw    %si, %si
        movw    %cs:blockSegment, %es
        movw    %cs:regionOffset, %di
        call    .Lcopy
        addw    $0x400, %cs:blockSegment
        incw    %bx
        cmpl    $0, %cs:bytesLeft
        jne     .LinEmsPage
        movb    $0x48, %ah
        movw    %cs:emsHandle, %dx
        int     $0x67
        jmp     .Lreturn

.LinFile:
        movw    $0x4200, %ax
        movw    fileHandle, %bx
        xorw    %cx, %cx
        xorw    %dx, %dx
        int     $0x21
        jc      .LreadFailed
.LinFileBlock:
        call    .LblockCount32k
        movb    $0x3F, %ah
        movw    %cs:fileHandle, %bx
        movw    %cs:blockSegment, %ds
        movw    %cs:regionOffset, %dx
        int     $0x21
        jc      .LreadFailed
        cmpw    %cx, %ax
        jne     .LreadFailed
        addw    $0x800, %cs:blockSegment
        cmpl    $0, %cs:bytesLeft
        jne     .LinFileBlock

.Lreturn:
        cli
        movw    %cs:callerStack+2, %ss
        movw    %cs:callerStack, %sp
        sti
        popw    %es
        popw    %ds
        movzwl  %cs:resultCode, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

.LreadFailed:
        movw    $0x4CFE, %ax
        int     $0x21

# CX = min(block, bytesLeft); bytesLeft -= CX.
.LblockCount16k:
        movl    $16384, %ecx
        jmp     1f
.LblockCount32k:
        movl    $32768, %ecx
1:      cmpl    %ecx, %cs:bytesLeft
        jae     2f
        movl    %cs:bytesLeft, %ecx
2:      subl    %ecx, %cs:bytesLeft
        ret

# Copies CX bytes DS:SI to ES:DI as words, then one byte when CX is odd.
.Lcopy:
        pushw   %cx
        shrw    $1, %cx
        rep movsw
        popw    %cx
        testb   $1, %cl
        jz      1f
        movsb
1:      ret
residentSwapEnd:

        .section .note.GNU-stack,"",@progbits
