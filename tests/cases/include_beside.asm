; INCSRC assembles another file in place; an unquoted name is upper-cased and
; still finds the lower-case file, since names are matched without regard to
; case.
        LDA #1
        INCSRC PART.ASM
        RTS
;```asm file=part.asm
;        LDX #2
;```
;```bytes
; A9 01 A2 02 60
;```
