# EMSF.COM [3|N]: stays resident in front of the EMS driver (INT 67h) and
# counts the calls of 44h (map a page) and 57h (move or exchange a region)
# that pass it; AX = 57FFh (no function of EMS) answers AH 0, BX the moves
# and CX the maps counted. With "3" it makes the driver one of EMS 3.2: 46h
# gives AL 32h and 57h answers 84h (undefined function); with "N" only 57h
# is refused so. Only 8086 instructions.
        .code16
        .arch   i8086
        .text
        .globl  _start
_start:
        jmp     .Linstall
.Lold:  .long   0
.Lmoves:
        .word   0
.Lmaps: .word   0
.Lversion:
        .byte   0                       # AL for 46h, 0 to pass it on
.Lrefuse:
        .byte   0                       # 1: 57h answers 84h

.Lhandler:
        cmpw    $0x57FF, %ax
        je      .Lquery
        cmpb    $0x44, %ah
        jne     1f
        incw    %cs:.Lmaps
1:      cmpb    $0x57, %ah
        jne     2f
        incw    %cs:.Lmoves
        cmpb    $0, %cs:.Lrefuse
        je      .Lpass
        movb    $0x84, %ah
        iret
2:      cmpb    $0x46, %ah
        jne     .Lpass
        cmpb    $0, %cs:.Lversion
        je      .Lpass
        movb    %cs:.Lversion, %al
        movb    $0, %ah
        iret
.Lpass: ljmp    *%cs:.Lold
.Lquery:
        movw    %cs:.Lmoves, %bx
        movw    %cs:.Lmaps, %cx
        movb    $0, %ah
        iret

.Linstall:
        movw    $0x81, %si              # the command tail, ended by CR
        cld
3:      lodsb
        cmpb    $0x0D, %al
        je      5f
        cmpb    $'3', %al
        jne     4f
        movb    $0x32, .Lversion
        movb    $1, .Lrefuse
4:      cmpb    $'N', %al
        jne     3b
        movb    $1, .Lrefuse
        jmp     3b
5:      movw    $0x3567, %ax
        int     $0x21
        movw    %bx, .Lold
        movw    %es, .Lold + 2
        movw    $0x2567, %ax
        movw    $.Lhandler, %dx
        int     $0x21
        movw    $(.Linstall - _start + 0x100 + 15) >> 4, %dx
        movw    $0x3100, %ax
        int     $0x21

        .section .note.GNU-stack,"",@progbits
