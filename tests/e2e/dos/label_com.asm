; A DOS .COM program for the tests: it writes the volume label that matches
; a pattern (find first with the volume label attribute) into a file.
%define ATTR 08h
%include "list.inc"
