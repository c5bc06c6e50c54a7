; A DOS .COM program for the tests: it writes the names of the entries that
; match a pattern (files, folders, hidden and system ones alike) into a file.
%define ATTR 37h
%include "list.inc"
