; A DOS .COM program for the tests: it asks for a key, reads it through the
; BIOS (INT 16h) and writes its character into KEY.TXT.
bits 16
org 100h
  mov ah,9
  mov dx,ask
  int 21h
  xor ah,ah
  int 16h
  mov [key],al
  mov ah,3Ch
  xor cx,cx
  mov dx,name
  int 21h
  jc done
  mov bx,ax
  mov ah,40h
  mov cx,1
  mov dx,key
  int 21h
  mov ah,3Eh
  int 21h
done:
  mov ax,4C00h
  int 21h
ask db 'Press a key',13,10,'$'
name db 'KEY.TXT',0
key db 0
