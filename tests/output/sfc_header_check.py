#!/usr/bin/env python3
"""Assembles the examples and a two-bank program with --sfc, with and without
-p, and checks each image with scripts/check-sfc, which works the header out
from the image's bytes on its own.

    sfc_header_check.py KOBLE SOURCE_DIR
"""
import pathlib
import shutil
import subprocess
import sys
import tempfile

TWO_BANKS = """        ORG $8000
START   SEI
        CLC
        XCE
        SEP #$20
        LDA #$8F
        STA $2100
        STZ $2121
        LDA $018000         ; the colour comes from bank 1
        STA $2122
        LDA $018001
        STA $2122
        LDA #$0F
        STA $2100
FOREVER BRA FOREVER
        PAD
        DW $7C00            ; blue
"""


def main(koble, source_dir):
    source = pathlib.Path(source_dir)
    checker = source / "scripts" / "check-sfc"
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for f in (source / "examples").iterdir():
            shutil.copy(f, work / f.name)
        (work / "twobanks.asm").write_text(TWO_BANKS)
        for program in ("hello.asm", "bands.asm", "twobanks.asm"):
            base = program.split(".")[0]
            images = []
            for pad in ([], ["-p"]):
                run = subprocess.run([koble, program, "--sfc", *pad], cwd=work, capture_output=True, text=True)
                if run.returncode != 0 or "\nErrors=0\n" not in run.stdout:
                    print(f"{program} {pad}: koble failed:\n{run.stdout}{run.stderr}")
                    failures += 1
                    continue
                check = subprocess.run([sys.executable, str(checker), f"{base}.sfc", f"{base}.smc"], cwd=work,
                                       capture_output=True, text=True)
                print(check.stdout, end="")
                if check.returncode != 0:
                    print(f"{program} {pad}: check-sfc found a fault")
                    failures += 1
                images.append((work / f"{base}.sfc").read_bytes())
            if len(images) == 2 and images[0] != images[1]:
                print(f"{program}: -p changed the emulator image")
                failures += 1
            if base == "twobanks" and images and len(images[0]) != 65536:
                print(f"{program}: {len(images[0])} bytes, not 64 KB")
                failures += 1
    print(f"{failures} failed" if failures else "all images checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
