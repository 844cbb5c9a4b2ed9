        ORG $8000
        INCSRC inc2.asm
        INCSRC 'INC1.ASM' : DB 1
        INCBIN BANK.BIN
        INCBIN "EMPTY.BIN"
        INCBIN FOLDER
        SRC SELF.ASM
        INCSRC VECTORS.ASM
        DW VALUE,INNER
