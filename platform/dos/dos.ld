/* Small-model MZ executable with the data segment first.

   In the file: a 32-byte header, the data segment's loaded part (the resident
   section from offset 0, the start-up stub, constants and data), then the
   code. At start-up the stub moves the code up past the zeroed data, the
   dynamic memory and the stack, so that in memory the program is

     PSP | data segment: resident section, data, zeroed data, heap, stack | code

   with DS = SS = ES = the data segment. The swap routine runs with CS = DS,
   so everything it touches (its working area, the program's data before the
   copy-out, its stack) is addressed by one segment, and everything above it,
   code included, is saved. No relocations: segments are found from CS. The
   header asks DOS for exactly the memory the program needs. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = DEFINED(__stack_bytes) ? __stack_bytes : 16384;
STARTUP_STACK = 256;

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
    SHORT(__data_paras + __code_paras)    /* SS: above the moved code */
    SHORT(STARTUP_STACK)                  /* SP */
    SHORT(0)
    SHORT(_start)
    SHORT(0)
    SHORT(0x1C)
    SHORT(0)
    . = 32;
  }

  .data 0 : AT(32)
  {
    __resident_start = .;
    *(.resident .resident.*)
    /* The saved region starts at an even offset: XMS moves even lengths. */
    . = ALIGN(2);
    __resident_end = .;
    KEEP(*(.startup))
    *(.rodata .rodata.*)
    *(.data .data.*)
    . = ALIGN(16);
  }
  __data_file_bytes = SIZEOF(.data);
  /* What stays of the block while a child runs: the segment prefix and the
     resident section, up to the paragraph that holds the first saved byte. */
  __resident_paragraphs = ABSOLUTE((__resident_end + 0x10F) / 16);
  __data_file_paras = __data_file_bytes / 16;

  .bss __data_file_bytes (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    . += STACK_BYTES;
    __stack_top = .;
    __bss_end = .;
  }
  __data_paras = __bss_end / 16;

  .text 0 : AT(32 + __data_file_bytes)
  {
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_bytes = SIZEOF(.text);
  __code_paras = __code_bytes / 16;

  __image_bytes = 32 + __data_file_bytes + __code_bytes;
  __extra_paras = __data_paras - __data_file_paras + STARTUP_STACK / 16;

  .init_array : { *(.init_array*) *(.ctors*) }
  ASSERT(SIZEOF(.init_array) == 0, "static constructors have no start-up code to run them")
  ASSERT(__bss_end <= 0x10000, "the data segment is larger than 64 KB")
  ASSERT(__code_bytes < 0x10000, "the code segment is larger than 64 KB")

  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
