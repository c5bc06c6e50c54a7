; A DOS .COM program for the tests: it renames the file named first in its
; command tail to the name given second (INT 21h function 56h) and ends
; with exit code 7. When the rename fails it prints "cannot rename" and
; ends with the DOS error code.
bits 16
org 100h
  mov si,81h
  call word_end
  mov [source],dx
  mov [source_end],si
  call word_end
  mov di,dx
  mov byte [si],0
  mov si,[source_end]
  mov byte [si],0
  mov ah,56h
  mov dx,[source]
  int 21h
  jc fail
  mov ax,4C07h
  int 21h
fail:
  push ax
  mov ah,9
  mov dx,cannot
  int 21h
  pop ax
  mov ah,4Ch
  int 21h

; DX = the next word of the tail at SI, SI = the blank or end after it.
word_end:
  cmp byte [si],' '
  jne word_start
  inc si
  jmp word_end
word_start:
  mov dx,si
word_rest:
  cmp byte [si],' '
  jbe word_done
  inc si
  jmp word_rest
word_done:
  ret

cannot db 'cannot rename',13,10,'$'
source dw 0
source_end dw 0
