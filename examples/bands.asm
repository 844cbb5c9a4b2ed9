; bands.asm - seven colour bands on a dark blue backdrop, faded in by the
; vertical blank interrupt: a second SNES program for koble, using more of
; the language than hello.asm.
;
; It takes the register names from registers.inc (INCSRC), the palette from
; palette.bin (INCBIN, sent to the palette by DMA), runs its interrupt
; handler from low RAM (a BASE block copied there), loops with anonymous
; labels, and sets its vectors with an INTERRUPTS table.
;
; Included files are looked up from the current folder, so build it here:
;     cd examples
;     ../build/release/koble bands.asm --sfc --debug-symbols=bands.sym
; and run it in an emulator, for example:
;     mednafen bands.sfc

        ORG $8000
        NAME "KOBLE COLOUR BANDS"
        VERSION 1
        COUNTRY 1

        INCSRC registers.inc

; Variables on the direct page (low RAM): constants, so that no size
; changes between passes.
BRIGHT  = $00                   ; the screen brightness, 0 to 15
FRAMES  = $01                   ; frames counted by the interrupt handler

; The palette: 32 colours of 15 bits (blue, green, red, 5 bits each), low
; byte first. Colour 0 is the backdrop, $2884; colour 4P+1 is band P:
; red $001F, orange $021F, yellow $03FF, green $03E0, cyan $7FE0,
; blue $7C00, violet $7C14; the others are 0.
PALETTE INCBIN "palette.bin"
PALEND

; Two 8 x 8 tiles of 2 bits a pixel: tile 0 clear (the backdrop shows
; through), tile 1 all colour 1. A row is two bytes: bit plane 0, plane 1.
TILES   DW 0,0,0,0,0,0,0,0
        DW $00FF,$00FF,$00FF,$00FF,$00FF,$00FF,$00FF,$00FF
TILEEND

; One tilemap word per row of tiles: tile 1 in palette 0 to 6 (bits 10 to
; 12) for three rows, then a row of tile 0.
ROWS    DW $0001,$0001,$0001,$0000
        DW $0401,$0401,$0401,$0000
        DW $0801,$0801,$0801,$0000
        DW $0C01,$0C01,$0C01,$0000
        DW $1001,$1001,$1001,$0000
        DW $1401,$1401,$1401,$0000
        DW $1801,$1801,$1801,$0000
ROWEND

; The vertical blank handler, stored here and copied to $000100 at start-up
; (bank 0 sees low RAM at $0000 to $1FFF). Every fourth frame it raises
; the brightness by one until it is full.
NMICODE
        BASE $0100
NMIDONE PLA
        RTI
NMIFADE SEP #$20                ; the NMI vector leads here
        PHA
        LDA RDNMI               ; acknowledge the interrupt
        INC FRAMES
        LDA FRAMES
        AND #$03
        BNE NMIDONE
        LDA BRIGHT
        CMP #$0F
        BEQ NMIDONE
        INC A
        STA BRIGHT
        STA INIDISP
        BRA NMIDONE
        END
NMIEND

IGNORE  RTI

START   SEI
        CLC
        XCE                     ; native 65816 mode
        REP #$38                ; 16-bit A, X and Y; binary arithmetic
        LDX #$1FFF
        TXS
        SEP #$20                ; 8-bit accumulator, 16-bit index registers

; Every PPU and CPU register gets a value: the console starts them with
; arbitrary ones.
        LDA #$8F
        STA INIDISP             ; forced blank while the screen is set up
        LDX.W #OBSEL&$FF
-       STZ $2100,X             ; OBSEL to BG34NBA, $2101 to $210C
        INX
        CPX.W #BG34NBA&$FF+1
        BNE -
-       STZ $2100,X             ; BG1HOFS to BG4VOFS: each written twice
        STZ $2100,X
        INX
        CPX.W #BG4VOFS&$FF+1
        BNE -
        LDA #$80
        STA VMAIN               ; VRAM address steps after the high byte
        STZ VMADDL
        STZ VMADDH
        STZ M7SEL
        LDA #$01
        LDX.W #M7A&$FF
-       STZ $2100,X             ; M7A to M7Y, low byte then high byte:
        STZ $2100,X             ; all 0 ...
        INX
        CPX.W #M7Y&$FF+1
        BNE -
        STZ M7A                 ; ... but A and D, which are 1.0 ($0100)
        STA M7A
        STZ M7D
        STA M7D
        STZ CGADD
        LDX.W #W12SEL&$FF
-       STZ $2100,X             ; windows, layers, masks: W12SEL to TSW
        INX
        CPX.W #TSW&$FF+1
        BNE -
        LDA #$30
        STA CGWSEL              ; no colour math
        STZ CGADSUB
        LDA #$E0
        STA COLDATA             ; fixed colour black
        STZ SETINI
        STZ NMITIMEN
        LDA #$FF
        STA WRIO
        LDX.W #WRMPYA&$FF
-       STZ $4200,X             ; WRMPYA to MEMSEL, $4202 to $420D
        INX
        CPX.W #MEMSEL&$FF+1
        BNE -

; The palette into colours 0 to 31 by DMA channel 0: one register, $2122.
        STZ CGADD
        STZ DMAP0
        LDA #CGDATA&$FF
        STA BBAD0
        LDX #PALETTE&$FFFF
        STX A1T0L
        LDA #PALETTE>>16
        STA A1B0
        LDX.W #PALEND-PALETTE
        STX DAS0L
        LDA #$01
        STA MDMAEN

; The tiles to VRAM $0000 by DMA: two registers in turn, $2118 and $2119.
        LDX.W #$0000
        STX VMADDL
        LDA #$01
        STA DMAP0
        LDA #VMDATAL&$FF
        STA BBAD0
        LDX #TILES&$FFFF
        STX A1T0L
        LDA #TILES>>16
        STA A1B0
        LDX.W #TILEEND-TILES
        STX DAS0L
        LDA #$01
        STA MDMAEN

; The BG1 tilemap at VRAM $0400: 32 words a row, 28 rows from ROWS, then
; the 4 rows below the screen clear.
        LDX #$0400
        STX VMADDL
        REP #$20                ; 16-bit accumulator: a word per store
        LDY.W #0
--      LDA ROWS,Y
        LDX.W #32
-       STA VMDATAL
        DEX
        BNE -
        INY
        INY
        CPY.W #ROWEND-ROWS
        BNE --
        LDX.W #4*32
-       STZ VMDATAL
        DEX
        BNE -
        SEP #$20

        LDA #$04
        STA BG1SC               ; BG1 tilemap at $0400, 32 x 32 tiles
        STZ BG12NBA             ; BG1 characters at $0000
        STZ BGMODE              ; mode 0
        LDA #$01
        STA TM                  ; BG1 on the main screen

; The interrupt handler into low RAM.
        LDX.W #0
-       LDA NMICODE,X
        STA NMIDONE,X
        INX
        CPX.W #NMIEND-NMICODE
        BNE -

        STZ BRIGHT
        STZ FRAMES
        STZ INIDISP             ; screen on, brightness 0: the handler fades it in
        LDA #$80
        STA NMITIMEN            ; vertical blank interrupt on
FOREVER WAI
        BRA FOREVER

        INTERRUPTS
ALL     = IGNORE
NMI     = NMIFADE
RESET   = START
        END
