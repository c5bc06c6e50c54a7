/* Places the patch block of KOV.PRG at file offset 98304 (18000h), inside
   the window in which the configuration program and the installer look for
   it. The first load segment starts at file offset 0 at __executable_start,
   so zero fill up to that distance from it puts the block there. */
SECTIONS
{
  __kov_pad_start = .;
  .kovpad :
  {
    BYTE(0)
    . += 0x18000 - (__kov_pad_start - __executable_start) - 1;
  }
  .kovpatch :
  {
    KEEP(*(.kovpatch))
  }
}
INSERT AFTER .interp;
