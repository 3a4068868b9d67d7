# The interrupt handlers of FEED.EXE. INT 16h: functions 00h/10h (read) and
# 01h/11h (peek) take keys from the script, FEh ends the script, the BIOS
# answers the rest. INT 28h and INT 08h write what is due. The mouse driver
# (mouse16.S) reads its steps from the same script, through step.
#
# The keyboard is also read from inside DOS: the shell and programs that read
# through INT 21h (01h, 0Ah, 3Fh on CON) come here with DOS in the middle of a
# call. DOS is not reentrant: an INT 21h from here then overwrites the
# interrupted call's state and stack on a real DOS kernel. So the files (the
# screen copies and DRY) are written only when DOS is free: InDOS (INT 21h
# 34h) zero and the critical-error flag clear, or from DOS's idle call INT 28h
# (InDOS 1, DOS waiting for a key: functions above 0Ch may be used). Until
# then a screen copy waits in memory, taken at the moment the key was asked
# for; the next look at the keyboard, INT 28h or timer tick writes it.
# Only 8086 instructions: these run under whatever processor the machine has.
        .code16
        .set    FEED_SHOTS, 4           # as feed.cpp
        .set    FEED_SHOT_BYTES, 4002   # the screen, then the cursor shape
        .set    FEED_STACK_BYTES, 256
        .text
        .globl feedHandler, idleHandler, timerHandler, delayHandler
        .globl oldKeyboardVector, oldIdleVector, oldTimerVector, oldDelayVector
oldKeyboardVector:
        .word   0, 0
oldIdleVector:
        .word   0, 0
oldTimerVector:
        .word   0, 0
oldDelayVector:
        .word   0, 0
savedSs:
        .word   0
savedSp:
        .word   0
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
        cmpb    $0xFE, %ah
        je      .Lend
.Lchain:
        ljmpw   *%cs:oldKeyboardVector

.Lend:                                  # the script is over: no DRY from now on
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
        movb    $1, feedDry
        movb    $0, %bl
        call    writeDue
        popw    %bx
        popw    %ds
        iret

.Lread:
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
        movb    $0, %al
        call    step
        cmpb    $2, %al
        je      .Lnone
        incw    feedPos
        movw    feedKeys(%bx), %ax
        popw    %bx
        popw    %ds
        iret

.Lpeek:
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
        movb    $1, %al
        call    dosBusy
        jz      1f
        movb    $3, %al                 # DOS looks itself (see step)
1:      call    step
        cmpb    $2, %al
        je      .LpeekOver
        cmpb    $1, %al
        je      .LnoKey
        movw    feedKeys(%bx), %ax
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

.LpeekOver:                             # the end of the script is no sign
        call    dosBusy                 # that anything waits when DOS looks
        jz      .Lnone
        popw    %bx
        popw    %ds
        jmp     .Lchain

.Lnone:
        call    runDry
        popw    %bx
        popw    %ds
        jmp     .Lchain

# The script is used up and something waits for a key: DRY is due, once,
# and "D" goes to port E9h at once for a machine that cannot watch the
# disk (QEMU's debug console; elsewhere the write goes nowhere). DS = data.
runDry:
        cmpb    $0, feedDry
        jne     1f
        movb    $1, feedDry
        movb    $1, feedDryDue
        pushw   %ax
        movb    $'D', %al
        outb    %al, $0xE9
        popw    %ax
        movb    $0, %bl
        call    writeDue
1:      ret

# ZF clear when DOS is in a call: InDOS or the critical-error flag set
# (FreeDOS leaves InDOS alone for a call made while the flag is set).
# DS = data.
dosBusy:
        pushw   %es
        pushw   %di
        lesw    feedInDos, %di
        cmpb    $0, %es:(%di)
        jne     1f
        movw    feedCritical, %di
        cmpb    $0, %es:(%di)
1:      popw    %di
        popw    %es
        ret

# INT 28h: DOS waits for a key and may be called for anything above 0Ch.
# Its look found no key: the screen copies at the head are taken, a pause
# there is over, and with the script used up DOS waits in vain.
idleHandler:
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
        call    dumps
        movw    feedPos, %bx
        cmpw    feedCount, %bx
        jb      1f
        call    runDry
        jmp     2f
1:      shlw    $1, %bx
        cmpw    $0xFFFE, feedKeys(%bx)
        jne     2f
        incw    feedPos
2:      movb    $1, %bl
        call    writeDue
        popw    %bx
        popw    %ds
        ljmpw   *%cs:oldIdleVector

# INT 08h: the BIOS counts the tick and ends the interrupt first.
timerHandler:
        pushf
        lcallw  *%cs:oldTimerVector
        pushw   %ds
        pushw   %bx
        movw    %cs:dataSegmentWord, %bx
        movw    %bx, %ds
        sti
        movb    $0, %bl
        call    writeDue
        popw    %bx
        popw    %ds
        iret

# INT 15h 86h (/TICKS): waits CX:DX microseconds, rounded up to whole BIOS
# timer ticks, by the tick count at 0040:006Ch, the clock a wait in the
# script counts; CF clear, AH 0. The processor is kept busy, never halted:
# on QEMU a halted guest's clock moves on by the host's time. Other
# functions go to the BIOS.
delayHandler:
        cmpb    $0x86, %ah
        je      1f
        ljmpw   *%cs:oldDelayVector
1:      pushw   %bx
        pushw   %cx
        pushw   %dx
        pushw   %es
        movw    %dx, %ax
        movw    %cx, %dx
        movw    $54925, %bx             # microseconds a tick
        cmpw    %bx, %dx
        jb      2f
        movw    $0xFFFF, %ax            # the quotient does not fit: the longest wait
        jmp     3f
2:      divw    %bx
        cmpw    $0, %dx
        je      3f
        incw    %ax
3:      movw    %ax, %cx
        movw    $0x40, %bx
        movw    %bx, %es
        movw    %es:0x6C, %bx
        sti
4:      movw    %es:0x6C, %dx
        subw    %bx, %dx
        cmpw    %cx, %dx
        jb      4b
        popw    %es
        popw    %dx
        popw    %cx
        popw    %bx
        movb    $0, %ah
        pushw   %bp
        movw    %sp, %bp
        andw    $0xFFFE, 6(%bp)         # CF clear in the caller's flags
        popw    %bp
        iret

# Takes the steps at the head of the script that are due, up to the first
# that is not. AL says who looks: 0 a key read (00h/10h), 1 a key peek
# (01h/11h), 2 a mouse read (INT 33h 03h), 3 a peek by DOS itself (InDOS or
# the critical-error flag set). FreeDOS looks for Ctrl-C at its calls, and
# while it waits for a key it looks between its idle calls (INT 28h): such a
# look sees a key but takes no step but the end of a wait, as a mouse read
# (taken by DOS's looks, the pauses let keys arrive early; DOS's idle call
# takes them, see idleHandler). A peek is the program being idle:
# it takes screen copies, pauses and waits, mouse moves and presses, as the
# test machine takes its steps when the program finds no input; a press
# takes the whole look. A read waits past everything but a key. A mouse read
# takes only what is due by then: the end of a wait, a release once a read
# has seen the press. Returns AL = 0: a key at the head, BX its offset in
# feedKeys; 1: no key this time; 2: the script is over. AH is kept, so is
# every register but AL and BX. DS = data.
        .globl  step
step:
        pushw   %dx
.Sloop:
        cmpb    $2, %al
        jae     1f
        pushw   %ax
        call    dumps
        popw    %ax
1:      movw    feedPos, %bx
        cmpw    feedCount, %bx
        jae     .Sover
        shlw    $1, %bx
        movw    feedKeys(%bx), %dx
        cmpw    $0xFFFA, %dx
        jb      .Skey
        je      .Srelease
        cmpw    $0xFFFC, %dx
        jb      .Spress
        je      .Smove
        cmpw    $0xFFFE, %dx
        jb      .Swait
        je      .Spause
        jmp     .Sno                    # a screen copy waits for a look at the keyboard
.Skey:
        cmpb    $2, %al
        je      .Sno
        movb    $0, %al
        jmp     .Sret
.Spause:
        cmpb    $2, %al
        jae     .Sno
        incw    feedPos
        cmpb    $0, %al
        je      .Sloop                  # a read waits past a pause
        jmp     .Sno                    # this one look finds no key
.Swait:                                 # no key for the next word's timer ticks
        cmpb    $0, %al
        jne     2f
        movb    $0, feedWaiting         # a read waits past a wait
        addw    $2, feedPos
        jmp     .Sloop
2:      pushw   %es
        movw    $0x40, %dx
        movw    %dx, %es
        movw    %es:0x6C, %dx
        popw    %es
        cmpb    $0, feedWaiting
        jne     3f
        movb    $1, feedWaiting
        movw    %dx, feedWaitStart
3:      subw    feedWaitStart, %dx
        cmpw    feedKeys+2(%bx), %dx
        jb      .Sno
        movb    $0, feedWaiting
        addw    $2, feedPos
        jmp     .Sloop
.Smove:                                 # FFFCh x y: the mouse moves, in virtual pixels
        cmpb    $2, %al
        jae     .Sno
        pushw   %ax
        movw    feedKeys+2(%bx), %ax
        movw    feedKeys+4(%bx), %dx
        call    mouseMoveTo
        popw    %ax
        addw    $3, feedPos
        jmp     .Sloop
.Spress:                                # FFFBh buttons
        cmpb    $2, %al
        jae     .Sno
        movw    feedKeys+2(%bx), %dx
        movw    %dx, mouseButtons
        movw    mouseReads, %dx
        movw    %dx, mouseReadsAtPress
        addw    $2, feedPos
        cmpb    $0, %al
        je      .Sloop
        jmp     .Sno
.Srelease:                              # FFFAh: once a mouse read has seen the press
        cmpb    $0, %al
        je      4f
        movw    mouseReads, %dx
        cmpw    mouseReadsAtPress, %dx
        je      .Sno
4:      movw    $0, mouseButtons
        incw    feedPos
        jmp     .Sloop
.Sover:
        movb    $2, %al
        jmp     .Sret
.Sno:
        movb    $1, %al
.Sret:
        popw    %dx
        ret

# Copies the screen for every FFFFh at the head of the script, then writes
# what is due if DOS is free. DS = data.
dumps:
        movw    feedPos, %bx
        cmpw    feedCount, %bx
        jae     9f
        shlw    $1, %bx
        cmpw    $0xFFFF, feedKeys(%bx)
        jne     9f
        incw    feedPos
        cmpw    $FEED_SHOTS, feedShotCount
        jae     dumps                   # no room: the copy is lost, a test sees it missing
        pushw   %ax
        pushw   %cx
        pushw   %dx
        pushw   %si
        pushw   %di
        pushw   %es
        pushw   %ds
        popw    %es
        movw    feedShotCount, %ax
        movw    $FEED_SHOT_BYTES, %cx
        mulw    %cx
        addw    $feedShots, %ax
        movw    %ax, %di
        pushw   %ds
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %si, %si
        movw    $2000, %cx
        cld
        rep movsw
        movw    $0x40, %ax              # then the cursor shape, 0040:0060
        movw    %ax, %ds
        movw    $0x60, %si
        movsw
        popw    %ds
        incw    feedShotCount           # counted once whole: a tick may write it
        popw    %es
        popw    %di
        popw    %si
        popw    %dx
        popw    %cx
        popw    %ax
        jmp     dumps
9:      movb    $0, %bl
        call    writeDue
        ret

# Writes the screen copies and DRY that are due when DOS is free: InDOS at
# most BL and the critical-error flag clear. Runs on FEED's own stack; keeps
# every register but BX. DS = data.
writeDue:
        pushf
        cli
        cmpb    $0, feedWriting
        jne     9f
        cmpw    $0, feedShotCount
        jne     1f
        cmpb    $0, feedDryDue
        je      9f
1:      pushw   %es
        pushw   %di
        lesw    feedInDos, %di
        cmpb    %bl, %es:(%di)
        ja      2f
        movw    feedCritical, %di
        cmpb    $0, %es:(%di)
2:      popw    %di
        popw    %es
        jne     9f                      # flags of the compare above
        ja      9f
        movb    $1, feedWriting
        movw    %ss, %cs:savedSs
        movw    %sp, %cs:savedSp
        movw    %ds, %bx
        movw    %bx, %ss
        movw    $feedStack+FEED_STACK_BYTES, %sp
        sti
        pushw   %ax
        pushw   %cx
        pushw   %dx
        pushw   %si
        xorw    %si, %si
3:      cmpw    feedShotCount, %si
        jae     5f
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x3C00, %ax
        xorw    %cx, %cx
        movw    $dumpName, %dx
        int     $0x21
        popw    %ds
        jc      4f
        movw    %ax, %bx
        movw    %si, %ax
        movw    $FEED_SHOT_BYTES, %cx
        mulw    %cx
        addw    $feedShots, %ax
        movw    %ax, %dx
        movb    $0x40, %ah
        int     $0x21
        movb    $0x3E, %ah
        int     $0x21
4:      incb    %cs:dumpName+4
        cmpb    $'9', %cs:dumpName+4
        jbe     6f
        movb    $'0', %cs:dumpName+4
        incb    %cs:dumpName+3
6:      incw    %si
        jmp     3b
5:      movw    $0, feedShotCount
        cmpb    $0, feedDryDue
        je      7f
        movb    $0, feedDryDue
        pushw   %ds
        pushw   %cs
        popw    %ds
        movw    $0x3C00, %ax
        xorw    %cx, %cx
        movw    $dryName, %dx
        int     $0x21
        popw    %ds
        jc      7f
        movw    %ax, %bx
        movb    $0x3E, %ah
        int     $0x21
7:      popw    %si
        popw    %dx
        popw    %cx
        popw    %ax
        cli
        movw    %cs:savedSs, %bx
        movw    %bx, %ss
        movw    %cs:savedSp, %sp
        movb    $0, feedWriting
        movb    $0, %bl                 # BL is not kept: the callers reload it
9:      popf
        ret

        .section .note.GNU-stack,"",@progbits
