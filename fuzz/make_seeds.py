#!/usr/bin/env python3
"""Builds the seed corpora of the fuzz targets from examples/, fuzz/seeds/ and the test sources.

Usage: make_seeds.py SOURCE_DIR OUT_DIR
Writes OUT_DIR/fuzz_assembly, OUT_DIR/fuzz_splitter and OUT_DIR/fuzz_expression.
The sources of the tests are the C++ string literals that hold a line end
(adjacent literals joined, as the compiler joins them).
"""
import hashlib
import pathlib
import re
import sys

SIMPLE_ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "0": "\0", "\\": "\\", '"': '"', "'": "'",
                  "a": "\a", "b": "\b", "f": "\f", "v": "\v", "?": "?"}


def decode(body):
    out, i = [], 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16) & 0xFF))
            i += 2 + len(m.group(0))
        elif n in "01234567":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8) & 0xFF))
            i += 1 + len(m.group(0))
        else:
            out.append(SIMPLE_ESCAPES.get(n, n))
            i += 2
    return "".join(out)


def literals(text):
    """The string literals of a C++ file, adjacent ones joined."""
    tokens = re.finditer(r'(?P<comment>//[^\n]*|/\*.*?\*/)|R"(?P<delim>[^(\s]*)\((?P<raw>.*?)\)(?P=delim)"'
                         r'|"(?P<text>(?:[^"\\\n]|\\.)*)"|\'(?:[^\'\\\n]|\\.)*\'|(?P<blank>\s+)|.',
                         text, re.S)
    current = None
    for t in tokens:
        if t.group("comment") is not None or t.group("blank") is not None:
            continue  # blanks and comments do not end a run of literals
        if t.group("raw") is not None:
            piece = t.group("raw")
        elif t.group("text") is not None:
            piece = decode(t.group("text"))
        else:
            if current is not None:
                yield current
                current = None
            continue
        current = piece if current is None else current + piece
    if current is not None:
        yield current


def write(folder, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / hashlib.sha1(data).hexdigest()).write_bytes(data)


def main():
    src, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    asm = sorted((src / "examples").glob("*.asm")) + sorted((src / "fuzz" / "seeds").glob("*.asm"))
    sources = [p.read_bytes().decode("latin-1") for p in asm]
    operands = set()
    for cpp in sorted((src / "tests").rglob("*.cpp")) + sorted((src / "tests").rglob("*.h")):
        if "scroller" in cpp.parts:
            continue
        for lit in literals(cpp.read_text(encoding="latin-1")):
            if "\n" in lit:
                sources.append(lit)
            elif 0 < len(lit) <= 64 and "symbols" in cpp.parts:
                operands.add(lit)
    for s in sources:
        for line in s.split("\n"):
            fields = line.split(";")[0].split()
            if len(fields) >= 2:
                operands.add(fields[-1])
    sources = sorted(set(s for s in sources if len(s) <= 8192))
    for i, s in enumerate(sources):
        data = s.encode("latin-1", "replace")
        # Option byte: none, -l, -$ -p, -d -f -z, -s in turn.
        write(out / "fuzz_assembly", bytes([(0x00, 0x01, 0x0C, 0x32, 0x40)[i % 5]]) + data)
        for line in s.split("\n"):
            if line.strip():
                write(out / "fuzz_splitter", line.encode("latin-1", "replace"))
    for op in sorted(operands):
        write(out / "fuzz_expression", op.encode("latin-1", "replace")[:255])
    for name in ("fuzz_assembly", "fuzz_splitter", "fuzz_expression"):
        print(f"{name}: {len(list((out / name).iterdir()))} seeds")


if __name__ == "__main__":
    main()
