; An immediate above $FFFF and a branch past 127 bytes are reported with the
; line, the statement in the line and the running statement number (these two
; comment lines are statements 1 and 2).
        ORG $8000
        LDA #$10000
        NOP : BRA FAR
        ORG $8100
FAR     NOP
;```messages
; Error in 5.1/5: Operand out of range
; Error in 6.2/7: Branch out of range
;```
