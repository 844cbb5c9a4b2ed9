        ORG $C000
START   LDA.L TABLE,X
        BASE $7E0000
RAM     DSB 16
        DSW 2
        END
        PAD $8100
TABLE   DCB "ab",'c',<START,>START
        DCW START-RAM,(START+2)*3
        DCD 1 SHL 20 OR 5
        ORG $018000
        BRL START
-       BNE -
        BEQ +
+       JML [$1234]
        MVN $7E,$7F
COUNT   = 10 MOD 3 XOR 7
        NAME "FUZZ"
        COUNTRY 2
        VERSION 3
        INTERRUPTS
ALL     = START
IRQ     = TABLE
        END
