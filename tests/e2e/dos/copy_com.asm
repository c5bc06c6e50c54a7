; A DOS .COM program for the tests: it copies the first 512 bytes of the
; file named first in its command tail into a new file named second, and
; ends with exit code 7. When a file cannot be opened or made it prints
; "cannot open" or "cannot create" and ends with the DOS error code.
bits 16
org 100h
  mov si,81h
  call word_end
  mov [source_end],si
  mov [source],dx
  call word_end
  mov [target],dx
  mov byte [si],0
  mov si,[source_end]
  mov byte [si],0
  mov ax,3D00h
  mov dx,[source]
  int 21h
  mov dx,cannot_open
  jc fail
  mov bx,ax
  mov ah,3Fh
  mov cx,512
  mov dx,buffer
  int 21h
  mov dx,cannot_open
  jc fail
  mov [length],ax
  mov ah,3Eh
  int 21h
  mov ah,3Ch
  xor cx,cx
  mov dx,[target]
  int 21h
  mov dx,cannot_create
  jc fail
  mov bx,ax
  mov ah,40h
  mov cx,[length]
  mov dx,buffer
  int 21h
  mov ah,3Eh
  int 21h
  mov ax,4C07h
  int 21h
fail:
  push ax
  mov ah,9
  int 21h
  pop ax
  mov ah,4Ch
  int 21h

; From SI in the tail: DX the start of the next word, SI its end.
word_end:
  cmp byte [si],' '
  jne .start
  inc si
  jmp word_end
.start:
  mov dx,si
.next:
  cmp byte [si],' '
  jbe .done
  inc si
  jmp .next
.done:
  ret

cannot_open db 'cannot open',13,10,'$'
cannot_create db 'cannot create',13,10,'$'
source dw 0
source_end dw 0
target dw 0
length dw 0
buffer times 512 db 0
