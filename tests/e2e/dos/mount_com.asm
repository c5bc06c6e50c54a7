; A DOS .COM program for the tests: it runs DOSBox's Z:\MOUNT.COM with its
; own command tail (say "X /some/host/folder"), then creates X:\PWNED.TXT.
; Exit codes: 7 the file was made, 8 X: is no drive after the mount, 9 the
; mount could not be run, else the DOS error of the create ("cannot create"
; printed).
bits 16
org 100h
  ; Keep 64 KiB (code, data and stack) and give the rest back for the child.
  mov ah,4Ah
  mov bx,1000h
  int 21h
  mov [params+4],es           ; the tail, the FCBs: this program's own
  mov [params+8],es
  mov [params+12],es
  mov [saved_sp],sp
  mov ax,4B00h
  mov dx,mount
  push ds
  pop es
  mov bx,params
  int 21h
  cli
  mov bx,cs
  mov ss,bx
  mov sp,[cs:saved_sp]
  sti
  push cs
  pop ds
  push cs
  pop es
  mov al,9
  jc done
  mov ah,36h
  mov dl,24                   ; X:
  int 21h
  cmp ax,0FFFFh
  mov al,8
  je done
  mov ah,3Ch
  xor cx,cx
  mov dx,name
  int 21h
  jc fail
  mov bx,ax
  mov ah,40h
  mov cx,5
  mov dx,text
  int 21h
  mov ah,3Eh
  int 21h
  mov al,7
  jmp done
fail:
  push ax
  mov ah,9
  mov dx,cannot
  int 21h
  pop ax
done:
  mov ah,4Ch
  int 21h

mount db 'Z:\MOUNT.COM',0
name db 'X:\PWNED.TXT',0
text db 'pwned'
cannot db 'cannot create',13,10,'$'
saved_sp dw 0
params dw 0                   ; the environment: this program's
       dw 80h, 0
       dw 5Ch, 0
       dw 6Ch, 0
