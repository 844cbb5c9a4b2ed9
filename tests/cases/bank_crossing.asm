; Code that runs over the end of a bank's upper half goes on at $8000 of the
; next bank (the bank rule), with no gap in the object file.
        ORG $8000
        ORG $FFFE               ; 32766 zero bytes
        LDA #$1234              ; $00FFFE to $010000
HERE    NOP                     ; $018001: bit 15 was clear, so it was set
        DD HERE
;```bytes
; 00*32766
; A9 34 12        ; LDA #$1234
; EA              ; HERE
; 01 80 01 00     ; HERE = $018001
;```
