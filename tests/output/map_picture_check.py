#!/usr/bin/env python3
"""Assembles the examples and a three-bank program with --sfc, --map and
--map-picture, and checks the picture as a browser would take it: it parses
as XML, it is SVG, it has one row per 32 KB bank of the image, and the text
map's bank totals add up to the image's size.

    map_picture_check.py KOBLE SOURCE_DIR
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

SVG = "{http://www.w3.org/2000/svg}"

THREE_BANKS = """        ORG $8000
START   NOP
        INCSRC "part & more.asm"
        PAD
        DB 1,2,3
        PAD
        DW START
"""
PART = """PART    LDA #1
"""


def check(folder, source, failures):
    name = pathlib.Path(source).stem
    run = subprocess.run([KOBLE, source, "--sfc", "--map=" + name + ".map", "--map-picture=" + name + ".svg"],
                         cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        failures.append(f"{source}: status {run.returncode}: {run.stderr}")
        return
    image = (folder / (name + ".sfc")).stat().st_size
    banks = image // 32768
    try:
        root = ElementTree.parse(folder / (name + ".svg")).getroot()
    except ElementTree.ParseError as error:
        failures.append(f"{source}: the picture is not XML: {error}")
        return
    if root.tag != SVG + "svg":
        failures.append(f"{source}: the root is {root.tag}, not an SVG element")
    rows = [g for g in root.iter(SVG + "g") if g.get("class") == "bank"]
    if len(rows) != banks:
        failures.append(f"{source}: {len(rows)} rows for {banks} banks")
    legend = [g for g in root.iter(SVG + "g") if g.get("class") == "legend"]
    if len(legend) != 1 or not list(legend[0].iter(SVG + "text")):
        failures.append(f"{source}: no legend")
    text = (folder / (name + ".map")).read_text()
    totals = re.findall(r"^  used (\d+) bytes, free (\d+) bytes", text, re.M)
    if len(totals) != banks or any(int(u) + int(f) != 32768 for u, f in totals):
        failures.append(f"{source}: the bank totals {totals} do not make {banks} banks of 32768 bytes")
    whole = re.search(r"^used (\d+) bytes, free (\d+) bytes$", text, re.M)
    if not whole or int(whole.group(1)) + int(whole.group(2)) != image:
        failures.append(f"{source}: the map's total does not match the image's {image} bytes")


def main(source_dir):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        folder = pathlib.Path(work)
        for example in (pathlib.Path(source_dir) / "examples").iterdir():
            shutil.copy(example, folder)
        for example in ("hello.asm", "bands.asm"):
            check(folder, example, failures)
        (folder / "three.asm").write_text(THREE_BANKS)
        (folder / "part & more.asm").write_text(PART)
        check(folder, "three.asm", failures)
        svg = (folder / "three.svg").read_text()
        if "part &amp; more.asm" not in svg:
            failures.append("three.asm: the file name is not escaped in the picture")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    KOBLE = sys.argv[1]
    sys.exit(main(sys.argv[2]))
