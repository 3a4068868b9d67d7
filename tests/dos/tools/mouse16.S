# INT 33h of FEED.EXE: a two-button mouse driven by the key script (see
# step in feed16.S), or, with mousePresent 0, a driver that finds no mouse.
# Functions 00h reset (AX FFFFh and BX the button count; the cursor hidden,
# the buttons up, the pointer at the centre), 01h show and 02h hide (the
# visibility counter: -1 after a reset, shown at 0, show stops at 0, hide
# goes on down) and 03h status (BX buttons, CX x, DX y); the other functions
# return with the registers as they came. Positions are virtual pixels, 640
# by 200 on the 80 x 25 text screen, 8 a cell. The cursor is the text cursor
# of DOS drivers with their default masks (screen 77FFh, cursor 7700h): the
# character kept, the attribute's blink and intensity bits cleared and the
# rest inverted; the cell is put back as it was when the cursor leaves it or
# is hidden, so a program that writes under a shown cursor sees its cell
# come back old, as on any DOS machine.
# Only 8086 instructions, as in feed16.S.
        .code16
        .text
        .globl  mouseHandler, mouseMoveTo

mouseHandler:
        pushw   %ds
        pushw   %si
        movw    %cs:dataSegmentWord, %si
        movw    %si, %ds
        cmpb    $0, mousePresent
        je      .Mabsent
        cmpw    $3, %ax
        je      .Mstatus
        cmpw    $0, %ax
        je      .Mreset
        cmpw    $1, %ax
        je      .Mshow
        cmpw    $2, %ax
        je      .Mhide
.Mdone:
        popw    %si
        popw    %ds
        iret

.Mabsent:                               # reset leaves AX 0: no mouse
        cmpw    $3, %ax
        jne     .Mdone
        xorw    %bx, %bx
        xorw    %cx, %cx
        xorw    %dx, %dx
        jmp     .Mdone

.Mreset:
        call    mouseErase
        movw    $-1, mouseVisibility
        movw    $0, mouseButtons
        pushw   %dx
        movw    $320, %ax
        movw    $100, %dx
        call    mouseMoveTo
        popw    %dx
        movw    $0xFFFF, %ax
        movw    $2, %bx
        jmp     .Mdone

.Mshow:
        cmpw    $0, mouseVisibility
        jge     .Mdone
        incw    mouseVisibility
        jnz     .Mdone
        call    mouseDraw
        jmp     .Mdone

.Mhide:
        cmpw    $0, mouseVisibility
        jne     1f
        call    mouseErase
1:      decw    mouseVisibility
        jmp     .Mdone

.Mstatus:                               # the steps due first, then the state
        pushw   %ax
        movb    $2, %al
        call    step
        popw    %ax
        movw    mouseButtons, %bx
        movw    mouseX, %cx
        movw    mouseY, %dx
        incw    mouseReads
        jmp     .Mdone

# Moves the pointer to AX, DX (kept inside the virtual screen) and the
# cursor with it when shown. Keeps every register but AX and DX. DS = data.
mouseMoveTo:
        cmpw    $639, %ax
        jbe     1f
        movw    $639, %ax
1:      cmpw    $199, %dx
        jbe     2f
        movw    $199, %dx
2:      call    mouseErase
        movw    %ax, mouseX
        movw    %dx, mouseY
        cmpw    $0, mouseVisibility
        jne     3f
        call    mouseDraw
3:      ret

# Draws the cursor in the pointer's cell, keeping the cell. DS = data;
# keeps every register.
mouseDraw:
        pushw   %ax
        pushw   %cx
        pushw   %dx
        pushw   %di
        pushw   %es
        movw    mouseY, %ax
        movb    $3, %cl
        shrw    %cl, %ax
        movw    $160, %dx
        mulw    %dx
        movw    %ax, %di                # the row's first cell
        movw    mouseX, %ax
        movb    $2, %cl
        shrw    %cl, %ax
        andw    $0xFFFE, %ax            # two bytes a cell
        addw    %ax, %di
        movw    $0xB800, %ax
        movw    %ax, %es
        movw    %es:(%di), %ax
        movw    %ax, mouseSaved
        andw    $0x77FF, %ax
        xorw    $0x7700, %ax
        movw    %ax, %es:(%di)
        movw    %di, mouseDrawnAt
        popw    %es
        popw    %di
        popw    %dx
        popw    %cx
        popw    %ax
        ret

# Puts the cell under the cursor back, if the cursor is drawn. DS = data;
# keeps every register.
mouseErase:
        cmpw    $0xFFFF, mouseDrawnAt
        je      1f
        pushw   %ax
        pushw   %di
        pushw   %es
        movw    $0xB800, %ax
        movw    %ax, %es
        movw    mouseDrawnAt, %di
        movw    mouseSaved, %ax
        movw    %ax, %es:(%di)
        movw    $0xFFFF, mouseDrawnAt
        popw    %es
        popw    %di
        popw    %ax
1:      ret

        .section .note.GNU-stack,"",@progbits
