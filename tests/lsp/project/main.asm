; The main source of the language server's test project.
        ORG $8000
        INCSRC inc/defs.inc
START   SEP #$20
        LDA #SPEED
        REP #$30
        LDX #$1234
-       DEX
        BNE -
        JSR INIT
        INCBIN data.bin
        BRA START
INIT    LDA SCORE
        RTS
