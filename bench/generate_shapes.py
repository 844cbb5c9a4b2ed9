#!/usr/bin/env python3
"""Writes the benchmark's other source shapes, beside the code-like program.

  text      lines of DCB "...220 characters...",0
  bytes     lines of DCB with 8 small values
  incbin    one INCBIN of an 8 MB file
  startup   a source of one statement
  cut       an existing source folder (bench/generate_source.py's) with its main file
            cut into many INCSRC files: the same lines, each file read by INCSRC

Each folder gets the files, an empty expected_symbols.txt (or the original's, for
cut) and manifest.json with what a run must report (lines, symbols, end address,
object size), as bench/generate_source.py writes them.

  bench/generate_shapes.py text --lines 30k --out DIR
  bench/generate_shapes.py cut --from DIR1M --files 200 --out DIR
"""

import argparse
import json
import os
import random
import shutil
import sys

from generate_source import parse_count  # the same size words: 30k, 1m

# Printable characters a text may hold: no quotes (a text ends at either kind).
TEXT_CHARS = "".join(chr(c) for c in range(32, 127) if chr(c) not in "\"'")


def end_address(object_bytes):
    """The address after object_bytes of LoROM bank halves from $008000 (the range koble prints)."""
    bank, offset = divmod(object_bytes, 0x8000)
    return "%06X" % ((((bank << 16) | 0x8000) + offset) & 0xFFFFFF)


def write_manifest(out, main, lines, symbols, object_bytes, shape, extra=None):
    manifest = {"shape": shape, "main": main, "lines": lines, "symbols": symbols,
                "end_address": end_address(object_bytes), "object_bytes": object_bytes}
    manifest.update(extra or {})
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")
    if not os.path.exists(os.path.join(out, "expected_symbols.txt")):
        open(os.path.join(out, "expected_symbols.txt"), "w").close()
    return manifest


def write_lines(out, name, lines):
    with open(os.path.join(out, name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def shape_text(a):
    """DCB lines of one 220-character text and a zero byte."""
    r = random.Random(a.seed)
    n = a.lines
    lines = ["; text-heavy data: DCB lines of 220 characters", "        ORG $8000"]
    for _ in range(n - 2):
        lines.append('        DCB "%s",0' % "".join(r.choice(TEXT_CHARS) for _ in range(220)))
    write_lines(a.out, "text.asm", lines)
    return write_manifest(a.out, "text.asm", n, 0, (n - 2) * 221, "text")


def shape_bytes(a):
    """DCB lines of 8 small decimal values."""
    r = random.Random(a.seed)
    n = a.lines
    lines = ["; small-value data: DCB lines of 8 values", "        ORG $8000"]
    for _ in range(n - 2):
        lines.append("        DCB " + ",".join(str(r.randrange(100)) for _ in range(8)))
    write_lines(a.out, "bytes.asm", lines)
    return write_manifest(a.out, "bytes.asm", n, 0, (n - 2) * 8, "bytes")


def shape_incbin(a):
    """One INCBIN of a file of a.size bytes."""
    size = a.size
    r = random.Random(a.seed)
    with open(os.path.join(a.out, "big.bin"), "wb") as f:
        left = size
        while left:
            n = min(left, 1 << 20)
            f.write(r.randbytes(n))
            left -= n
    write_lines(a.out, "incbin.asm", ["; a large binary file", "        ORG $8000", "        INCBIN big.bin"])
    return write_manifest(a.out, "incbin.asm", 3, 0, size, "incbin")


def shape_startup(a):
    write_lines(a.out, "startup.asm", ["        NOP"])
    return write_manifest(a.out, "startup.asm", 1, 0, 1, "startup")


def shape_cut(a):
    """The main file of a source folder cut into a.files INCSRC files of equal line counts.

    The new main file keeps the lines up to the first ORG (the start address is taken
    from the main file), then includes the parts in order."""
    with open(os.path.join(a.source, "manifest.json")) as f:
        original = json.load(f)
    for entry in os.listdir(a.source):
        if os.path.isfile(os.path.join(a.source, entry)) and entry != original["main"] \
                and entry not in ("manifest.json", "stamp.json") and not entry.endswith((".lst", ".err", ".smc", ".sym")):
            if entry == os.path.splitext(original["main"])[0] + ".bin":
                continue
            shutil.copyfile(os.path.join(a.source, entry), os.path.join(a.out, entry))
    with open(os.path.join(a.source, original["main"]), newline="") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    head = 0
    while head < len(lines) and "ORG" not in lines[head].upper().split(";")[0].split():
        head += 1
    head += 1
    body = lines[head:]
    files = a.files
    per = -(-len(body) // files)
    main = lines[:head]
    for i in range(files):
        part = body[i * per:(i + 1) * per]
        if not part:
            break
        name = "part%03d.asm" % (i + 1)
        write_lines(a.out, name, part)
        main.append("        INCSRC %s" % name)
    write_lines(a.out, original["main"], main)
    parts = len(main) - head
    return write_manifest(a.out, original["main"], original["lines"] + parts, original["symbols"],
                          original["object_bytes"], "cut", {"parts": parts, "from": a.source})


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("shape", choices=["text", "bytes", "incbin", "startup", "cut"])
    p.add_argument("--out", required=True, help="output folder")
    p.add_argument("--lines", type=parse_count, default=30000, help="source lines (text, bytes)")
    p.add_argument("--size", type=parse_count, default=8 << 20, help="bytes of the INCBIN file")
    p.add_argument("--from", dest="source", help="the source folder to cut (cut)")
    p.add_argument("--files", type=int, default=200, help="INCSRC files to cut it into (cut)")
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args(argv)
    if a.shape in ("text", "bytes") and a.lines * (221 if a.shape == "text" else 8) > 8 << 20:
        p.error("more than 8 MB of object bytes: fewer lines")
    if a.shape == "cut" and not a.source:
        p.error("cut needs --from")
    os.makedirs(a.out, exist_ok=True)
    m = globals()["shape_" + a.shape](a)
    print("%s: %s, %d lines, object %d bytes" % (a.out, a.shape, m["lines"], m["object_bytes"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
