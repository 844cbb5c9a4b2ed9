; Two levels of minus labels make nested loops; each reference reaches the
; nearest label of its own level above it.
        LDY #2                  ; $8000
--      LDX #3                  ; $8002
-       DEX                     ; $8004
        BNE -                   ; $8005, back to $8004
        DEY                     ; $8007
        BNE --                  ; $8008, back to $8002
        RTS                     ; $800A
;```bytes
; A0 02 A2 03 CA
; D0 FD           ; -3 from $8007
; 88
; D0 F8           ; -8 from $800A
; 60
;```
