; A DOS .COM program for the tests (see body.inc).
bits 16
org 100h
%include "body.inc"
hello db 'Hello from a DOS .COM',13,10,'$'
