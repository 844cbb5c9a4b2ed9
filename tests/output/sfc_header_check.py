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

# hello.asm with its colour taken from a second bank: the same green
# screen would prove nothing about bank 1, so the colour there is blue.
GREEN = """        LDA #$E0
        STA $2122           ; green, low byte
        LDA #$03
        STA $2122           ; green, high byte
"""
FROM_BANK_1 = """        LDA $018000
        STA $2122           ; the colour in bank 1, low byte
        LDA $018001
        STA $2122           ; high byte
"""
BANK_1 = """        PAD
        DW $7C00            ; blue
"""


def two_banks(hello):
    if GREEN not in hello:
        raise SystemExit("examples/hello.asm no longer sets its colour as this script expects")
    return hello.replace(GREEN, FROM_BANK_1) + BANK_1


def main(koble, source_dir):
    source = pathlib.Path(source_dir)
    checker = source / "scripts" / "check-sfc"
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        for f in (source / "examples").iterdir():
            shutil.copy(f, work / f.name)
        (work / "twobanks.asm").write_text(two_banks((source / "examples" / "hello.asm").read_text()))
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
