; A DOS MZ executable for the tests (see body.inc): a 32-byte header and
; one segment of code and data, padded to 1024 bytes, with its stack in the
; 1024 bytes DOS gives it beyond.
bits 16
section header start=0
  db 'MZ'
  dw (32 + 1024) % 512               ; bytes in the last page
  dw (32 + 1024 + 511) / 512         ; pages of the file
  dw 0                               ; relocations
  dw 2                               ; header paragraphs
  dw 64                              ; paragraphs needed beyond the image (stack)
  dw 0FFFFh                          ; paragraphs wanted
  dw 0                               ; SS, relative to the image
  dw 2048                            ; SP
  dw 0                               ; checksum
  dw start                           ; IP
  dw 0                               ; CS, relative to the image
  dw 1Ch                             ; relocation table
  dw 0                               ; overlay
  times 32 - ($ - $$) db 0
section image follows=header vstart=0
start:
  push cs
  pop ds
%include "body.inc"
hello db 'Hello from a DOS .EXE',13,10,'$'
  times 1024 - ($ - $$) db 0
