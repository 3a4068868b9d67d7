/* Small-model MZ executable: a 32-byte header, then the code segment (the
   resident section first, from offset 0), then the data segment from the next
   paragraph (data, then in memory the zeroed part, the dynamic memory and the
   stack). No relocations: the start-up code finds the data segment from CS.
   The header asks DOS for exactly the memory the program needs. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = DEFINED(__stack_bytes) ? __stack_bytes : 16384;

SECTIONS
{
  .mzheader 0 : AT(0)
  {
    SHORT(0x5A4D)
    SHORT(__image_bytes % 512)
    SHORT((__image_bytes + 511) / 512)
    SHORT(0)
    SHORT(2)
    SHORT(__extra_paras)
    SHORT(__extra_paras)
    SHORT(__code_paras)
    SHORT(__stack_top)
    SHORT(0)
    SHORT(_start)
    SHORT(0)
    SHORT(0x1C)
    SHORT(0)
    . = 32;
  }

  .text 0 : AT(32)
  {
    __resident_start = .;
    *(.resident .resident.*)
    __resident_end = .;
    KEEP(*(.startup))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_bytes = SIZEOF(.text);
  __code_paras = __code_bytes / 16;

  .data 0 : AT(32 + __code_bytes)
  {
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_bytes = SIZEOF(.data);

  .bss __data_bytes (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    . += STACK_BYTES;
    __stack_top = .;
    __bss_end = .;
  }
  __image_bytes = 32 + __code_bytes + __data_bytes;
  __extra_paras = (__bss_end - __bss_start + 15) / 16;

  .init_array : { *(.init_array*) *(.ctors*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors have no start-up code to run them")
  ASSERT(__bss_end <= 0x10000, "the data segment is larger than 64 KB")
  ASSERT(__code_bytes <= 0x10000, "the code segment is larger than 64 KB")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}
