; A quoted element of a data list stores each character as one unit of the
; list's size; inside quotes case is kept and a colon separates nothing.
        DW "AB"
        DD 'Z'
        DB "a","x:y"
;```bytes
; 41 00 42 00     ; DW "AB": two words
; 5A 00 00 00     ; DD 'Z': one long word
; 61 78 3A 79     ; lower case kept, the colon is data
;```
