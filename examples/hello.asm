; hello.asm - a small SNES program for koble.
; It sets up the processor, names the cartridge, turns the screen green,
; defines its interrupt vectors and waits for interrupts for ever.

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
        LDA #$8F
        STA $2100           ; forced blank while the palette is written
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
