; Writes the BIOS data area (256 bytes at 0040:0000) and the colour text
; screen (8000 bytes at B800:0000) into SCREEN.BIN of the current directory.
; Its bytes are kept in dos_screen.cpp; a test assembles this with nasm
; and compares.
org 100h
  mov ah,3Ch
  xor cx,cx
  mov dx,name
  int 21h
  jc done
  mov bx,ax
  push ds
  mov ax,40h
  mov ds,ax
  xor dx,dx
  mov cx,256
  mov ah,40h
  int 21h
  mov ax,0B800h
  mov ds,ax
  xor dx,dx
  mov cx,8000
  mov ah,40h
  int 21h
  pop ds
  mov ah,3Eh
  int 21h
done:
  mov ax,4C00h
  int 21h
name db 'SCREEN.BIN',0
