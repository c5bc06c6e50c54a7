; A DOS .COM program for the tests: it resets the mouse driver (INT 33h),
; waits until the left button is down and writes "pressed" into MOUSE.TXT,
; then reads a key through the BIOS (INT 16h) and writes "pressed" and the
; key's character there. Without a mouse driver it writes "no mouse".
bits 16
org 100h
  xor ax,ax
  int 33h
  cmp ax,0FFFFh
  jne no_mouse
  mov ah,9
  mov dx,ask
  int 21h
wait_button:
  mov ax,3
  int 33h
  test bx,1
  jz wait_button
  mov dx,pressed
  mov cx,7
  call write_file
  xor ah,ah
  int 16h
  mov [key],al
  mov dx,pressed
  mov cx,9
  call write_file
  jmp done
no_mouse:
  mov dx,none
  mov cx,8
  call write_file
done:
  mov ax,4C00h
  int 21h

; Makes MOUSE.TXT hold the CX bytes at DX.
write_file:
  push cx
  push dx
  mov ah,3Ch
  xor cx,cx
  mov dx,name
  int 21h
  pop dx
  pop cx
  jc written
  mov bx,ax
  mov ah,40h
  int 21h
  mov ah,3Eh
  int 21h
written:
  ret

ask db 'Click, then press a key',13,10,'$'
name db 'MOUSE.TXT',0
none db 'no mouse'
pressed db 'pressed '
key db 0
