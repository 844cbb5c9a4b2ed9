 LDA #$12 : LDA.W #1 : LDA.B $12 : LDA ($12),Y : LDA [$12] : LDA ($12,X) : LDA $12,S : LDA ($12,S),Y
 STA $123456,X : JMP ($1234,X) : JSR $8000 : PEA $1234 : PEI ($12) : PER * : REP #$30 : SEP #$20
 ASL A : ROL : INC $12,X : STZ $1234 : TRB $12 : BIT #1 : CPX.W #5 : LDY $1234,X : XCE : WAI : STP
