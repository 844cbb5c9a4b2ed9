; The register-width tracker's benchmark: a two-bank LoROM program with the
; routines of a small game. Every immediate whose size does not match the
; register's width where the program runs it is marked in its comment (the
; word BUG and a colon); every other immediate is correct and must pass in
; silence.
        NAME "WIDTH BENCHMARK"
        ORG $008000
        INCSRC boot.inc
        INCSRC helpers.inc
        INCSRC video.inc
        INCSRC nmi.inc
        INCSRC states.inc
        ORG $018000
        INCSRC bank1.inc
        INTERRUPTS
RESET   = BOOT
NMI     = VBLANK
IRQ     = HBLANK_IRQ
        END
