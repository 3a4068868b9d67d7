# The INT 16h handler of FEED.EXE: functions 00h/10h (read) and 01h/11h
# (peek) take keys from the script; everything else goes to the BIOS.
        .code16
        .text
        .globl feedHandler, oldKeyboardVector
oldKeyboardVector:
        .word   0, 0
dumpName:
        .ascii  "SCR00.BIN"
        .byte   0
dryName:
        .asciz  "DRY"
feedHandler:
        cmpb    $0x00, %ah
        je      .Lread
        cmpb    $0x10, %ah
        je      .Lread
        cmpb    $0x01, %ah
        je      .Lpeek
        cmpb    $0x11, %ah
        je      .Lpeek
.Lchain:
        ljmpw   *%cs:oldKeyboardVector

.Lread:
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
2:      call    dumps
        movw    feedPos, %bx
        cmpw    feedCount, %bx
        jae     1f
        shlw    $1, %bx
        cmpw    $0xFFFE, feedKeys(%bx)
        jne     3f
        incw    feedPos                 # a read waits past a pause
        jmp     2b
3:      cmpw    $0xFFFD, feedKeys(%bx)
        jne     1f
        addw    $2, feedPos             # and past a wait
        movb    $0, feedWaiting
        jmp     2b
1:      movw    feedPos, %bx
        cmpw    feedCount, %bx
        jae     .Lnone
        incw    feedPos
        shlw    $1, %bx
        movw    feedKeys(%bx), %ax
        popw    %bx
        popw    %ds
        iret

.Lpeek:
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
        call    dumps
        movw    feedPos, %bx
        cmpw    feedCount, %bx
        jae     .Lnone
        shlw    $1, %bx
        movw    feedKeys(%bx), %ax
        cmpw    $0xFFFE, %ax
        jne     1f
        incw    feedPos                 # a pause: this one look finds no key
        jmp     .LnoKey
1:      cmpw    $0xFFFD, %ax
        jne     3f
        pushw   %es                     # a wait: no key for the next word's timer ticks
        pushw   %dx
        movw    $0x40, %dx
        movw    %dx, %es
        movw    %es:0x6C, %dx
        cmpb    $0, feedWaiting
        jne     4f
        movb    $1, feedWaiting
        movw    %dx, feedWaitStart
4:      subw    feedWaitStart, %dx
        cmpw    feedKeys+2(%bx), %dx
        popw    %dx
        popw    %es
        jb      .LnoKey
        movb    $0, feedWaiting
        addw    $2, feedPos
        popw    %bx
        popw    %ds
        jmp     .Lpeek
3:
        popw    %bx
        popw    %ds
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFBF, 6(%bp)         # ZF clear in the caller's flags: a key waits
        popw    %bp
        iret
.LnoKey:
        popw    %bx
        popw    %ds
        pushw   %bp
        movw    %sp, %bp
        orw     $0x0040, 6(%bp)         # ZF set in the caller's flags: no key
        popw    %bp
        iret

.Lnone:
        cmpb    $0, feedDry
        jne     1f
        movb    $1, feedDry
        pushw   %ax
        pushw   %cx
        pushw   %dx
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x3C00, %ax
        xorw    %cx, %cx
        movw    $dryName, %dx
        int     $0x21
        jc      2f
        movw    %ax, %bx
        movb    $0x3E, %ah
        int     $0x21
2:      popw    %ds
        popw    %dx
        popw    %cx
        popw    %ax
1:      popw    %bx
        popw    %ds
        jmp     .Lchain

# Writes one screen copy for every FFFFh at the head of the script. DS = data.
dumps:
        movw    feedPos, %bx
        cmpw    feedCount, %bx
        jae     9f
        shlw    $1, %bx
        cmpw    $0xFFFF, feedKeys(%bx)
        jne     9f
        incw    feedPos
        pushw   %ax
        pushw   %cx
        pushw   %dx
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x3C00, %ax
        xorw    %cx, %cx
        movw    $dumpName, %dx
        int     $0x21
        jc      8f
        movw    %ax, %bx
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %dx, %dx
        movw    $4000, %cx
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
        pushw   %cs
        popw    %ds
        incb    dumpName+4
        cmpb    $'9', dumpName+4
        jbe     8f
        movb    $'0', dumpName+4
        incb    dumpName+3
8:      popw    %ds
        popw    %dx
        popw    %cx
        popw    %ax
        jmp     dumps
9:      ret

        .section .note.GNU-stack,"",@progbits
