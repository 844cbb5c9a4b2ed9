; Operators apply one kind at a time: * before /, / before .MOD., & before
; <<, shifts before +, + before |.
        DB 2+3*4,20/2/5,9.MOD.4*2,1+2|4,12&10+1
        DW $10<<4+1
;```bytes
; 0E              ; 2+(3*4)
; 02              ; (20/2)/5
; 01              ; 9 .MOD. (4*2)
; 07              ; (1+2)|4
; 09              ; (12&10)+1
; 01 01           ; ($10<<4)+1
;```
