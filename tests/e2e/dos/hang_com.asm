; A DOS .COM program for the tests that prints a line and then never ends.
bits 16
org 100h
  mov ah,9
  mov dx,line
  int 21h
forever:
  jmp forever
line db 'Hanging here',13,10,'$'
