; A DOS .COM program for the tests: it looks for the files that match the
; pattern of its command tail (INT 21h find first) and ends with exit code
; 7 when one matched. Otherwise it prints "nothing found" and ends with the
; DOS error code.
bits 16
org 100h
  mov si,81h
skip:
  cmp byte [si],' '
  jne named
  inc si
  jmp skip
named:
  mov dx,si
find_end:
  cmp byte [si],' '
  jbe ended
  inc si
  jmp find_end
ended:
  mov byte [si],0
  mov ah,4Eh
  mov cx,37h                  ; files, folders, hidden and system ones alike
  int 21h
  jc fail
  mov ax,4C07h
  int 21h
fail:
  push ax
  mov ah,9
  mov dx,nothing
  int 21h
  pop ax
  mov ah,4Ch
  int 21h
nothing db 'nothing found',13,10,'$'
