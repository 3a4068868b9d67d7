# SCREEN.COM [name]: with a name, copies the text screen (B800:0000, 4000
# bytes of character and attribute) to the file name; without one, sets video
# mode 3 (a cleared screen in attribute 07h, the cursor home). Exit code 0, or
# 1 when the file cannot be made. Only 8086 instructions: it runs on the
# processors that the other DOS programs refuse.
#include "platform/dos_layout.h"

        .code16
        .arch   i8086
        .text
        .globl  _start
_start:
        movw    $PSP_COMMAND_TAIL + 1, %si  # the command tail, ended by CR
        cld
1:      lodsb
        cmpb    $' ', %al
        je      1b
        cmpb    $0x0D, %al
        je      .Lmode
        movw    %si, %dx
        decw    %dx
2:      lodsb
        cmpb    $' ', %al
        je      3f
        cmpb    $0x0D, %al
        jne     2b
3:      movb    $0, -1(%si)
        movw    $0x3C00, %ax
        xorw    %cx, %cx
        int     $0x21
        jc      .Lfail
        movw    %ax, %bx
        pushw   %ds
        movw    $0xB800, %ax
        movw    %ax, %ds
        xorw    %dx, %dx
        movw    $4000, %cx
        movb    $0x40, %ah
        int     $0x21
        popw    %ds
        movb    $0x3E, %ah
        int     $0x21
        movw    $0x4C00, %ax
        int     $0x21
.Lmode:
        movw    $0x0003, %ax
        int     $0x10
        movw    $0x4C00, %ax
        int     $0x21
.Lfail:
        movw    $0x4C01, %ax
        int     $0x21

        .section .note.GNU-stack,"",@progbits
