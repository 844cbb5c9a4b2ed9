; hello.asm - a small SNES program for koble.
; It sets up the processor, gives every PPU and CPU register a known value
; (the console starts them with arbitrary ones), names the cartridge, turns
; the screen green, defines its interrupt vectors and waits for interrupts
; for ever.

        ORG $8000
        NAME "HELLO FROM KOBLE"
        VERSION 1
        COUNTRY 1

START   SEI                 ; no interrupts while setting up
        CLC
        XCE                 ; native 65816 mode
        REP #$38            ; 16-bit A, X and Y; binary arithmetic
        LDX #$1FFF
        TXS                 ; stack at the top of low RAM
        SEP #$20            ; 8-bit accumulator

; The PPU, $2100 to $2133 (the data ports $2104, $2118, $2119 and $2122
; are written only with data).
        LDA #$8F
        STA $2100           ; forced blank while the registers are set
        STZ $2101           ; sprite size and characters
        STZ $2102           ; sprite table address
        STZ $2103
        STZ $2105           ; mode 0, 8 x 8 tiles
        STZ $2106           ; no mosaic
        STZ $2107           ; tilemap addresses of BG1 to BG4
        STZ $2108
        STZ $2109
        STZ $210A
        STZ $210B           ; character addresses
        STZ $210C
        STZ $210D           ; scroll offsets of BG1 to BG4, each written twice
        STZ $210D
        STZ $210E
        STZ $210E
        STZ $210F
        STZ $210F
        STZ $2110
        STZ $2110
        STZ $2111
        STZ $2111
        STZ $2112
        STZ $2112
        STZ $2113
        STZ $2113
        STZ $2114
        STZ $2114
        LDA #$80
        STA $2115           ; VRAM address steps after the high byte
        STZ $2116           ; VRAM address 0
        STZ $2117
        STZ $211A           ; mode 7 settings
        LDA #$01
        STZ $211B           ; mode 7 matrix: A = 1.0 ($0100), low byte first
        STA $211B
        STZ $211C           ; B = 0
        STZ $211C
        STZ $211D           ; C = 0
        STZ $211D
        STZ $211E           ; D = 1.0
        STA $211E
        STZ $211F           ; centre X = 0
        STZ $211F
        STZ $2120           ; centre Y = 0
        STZ $2120
        STZ $2121           ; colour address 0
        STZ $2123           ; windows off
        STZ $2124
        STZ $2125
        STZ $2126           ; window positions
        STZ $2127
        STZ $2128
        STZ $2129
        STZ $212A           ; window logic
        STZ $212B
        STZ $212C           ; main screen: nothing but the backdrop
        STZ $212D           ; sub screen: nothing
        STZ $212E           ; no window masks
        STZ $212F
        LDA #$30
        STA $2130           ; colour math never
        STZ $2131           ; and on no layer
        LDA #$E0
        STA $2132           ; fixed colour black
        STZ $2133           ; no interlace, 224 lines

; The CPU's I/O registers, $4200 to $420D.
        STZ $4200           ; no interrupts, no joypad reading yet
        LDA #$FF
        STA $4201           ; I/O port lines high
        STZ $4202           ; multiplier and divider
        STZ $4203
        STZ $4204
        STZ $4205
        STZ $4206
        STZ $4207           ; timer positions
        STZ $4208
        STZ $4209
        STZ $420A
        STZ $420B           ; no DMA
        STZ $420C           ; no HDMA
        STZ $420D           ; slow ROM timing

        STZ $2121           ; colour 0, the backdrop
        LDA #$E0
        STA $2122           ; green, low byte
        LDA #$03
        STA $2122           ; green, high byte
        LDA #$0F
        STA $2100           ; screen on, full brightness
        LDA #$81
        STA $4200           ; vertical blank interrupt and joypad reading on
        CLI
FOREVER WAI                 ; sleep until the next interrupt
        BRA FOREVER

VBLANK  RTI
IGNORE  RTI

        INTERRUPTS
ALL     = IGNORE
NMI     = VBLANK
RESET   = START
        END
