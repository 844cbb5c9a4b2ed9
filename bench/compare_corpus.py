#!/usr/bin/env python3
"""Lays out the sources that bench/compare-builds assembles with both builds.

Usage: compare_corpus.py --out DIR --tree DIR [--tree DIR ...] [--generated N] [--seed S]

Each case is a folder DIR/cases/NAME/ holding the main source and the files it
includes, and DIR/cases/NAME.args, the parameters that name the source (one a
line, after the options of the run). The cases come from every tree given
(the old and the new one, so that sources moved, added or changed on either
side count): examples/*.asm with the other files of examples/, every .asm
file under tests/, the fuzz seeds of the whole-assembly target
(fuzz/make_seeds.py, which also takes the sources the tests write inline),
the examples of docs/language.md with the files they include, and N
generated sources: a third from bench/generate_source.py with
small sizes and varied parameters (some of them then broken on purpose), the
rest from bench/random_source.py. Cases with the same contents are kept once.
"""

import argparse
import concurrent.futures
import hashlib
import os
import pathlib
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = pathlib.Path(__file__).resolve().parent


class Corpus:
    def __init__(self, out):
        self.cases = out / "cases"
        shutil.rmtree(out, ignore_errors=True)
        self.cases.mkdir(parents=True)
        self.seen = set()
        self.counts = {}

    def add(self, kind, name, files, args):
        """files: relative path -> bytes (None for a folder)."""
        h = hashlib.sha1()
        for path in sorted(files):
            h.update(path.encode() + b"\0" + (b"<dir>" if files[path] is None else files[path]) + b"\0")
        h.update("\0".join(args).encode("latin-1"))
        if h.hexdigest() in self.seen:
            return
        self.seen.add(h.hexdigest())
        case = re.sub(r"[^A-Za-z0-9_.-]", "_", "%s-%s" % (kind, name))
        # The same name with other contents (a source the two trees differ in):
        # both are kept, the second under a numbered name.
        taken, n = case, 1
        while (self.cases / case).exists():
            n += 1
            case = "%s-%d" % (taken, n)
        folder = self.cases / case
        folder.mkdir()
        for path, data in sorted(files.items()):
            target = folder / path
            if data is None:
                target.mkdir(parents=True, exist_ok=True)
            else:
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_bytes(data)
        (self.cases / (case + ".args")).write_bytes("".join(a + "\n" for a in args).encode("latin-1"))
        self.counts[kind] = self.counts.get(kind, 0) + 1

    def add_folder(self, kind, name, folder, args):
        files = {}
        for p in sorted(folder.rglob("*")):
            rel = str(p.relative_to(folder))
            files[rel] = None if p.is_dir() else p.read_bytes()
        self.add(kind, name, files, args)


def pattern(n):
    return bytes((i * 7 + i // 251) & 0xFF for i in range(n))


# The files the whole-assembly fuzz target offers its sources to include.
FUZZ_FILES = {
    "INC1.ASM": b"INNER   LDA #1\n        DB 2,'x'\n-       BRA -\n",
    "inc2.asm": b" INCSRC inc1.asm : NOP\nVALUE = INNER+1\n INCBIN DATA.BIN\n",
    "SELF.ASM": b" DB 1\n INCSRC SELF.ASM\n DB 2\n",
    "VECTORS.ASM": b" INTERRUPTS\nALL = INNER\nNMI = $8000\n END\n",
    "DATA.BIN": pattern(100),
    "BANK.BIN": pattern(33000),
    "EMPTY.BIN": b"",
    "FOLDER": None,
}


def reaches_outside(source):
    """An absolute path or a parent folder in the source: it could read the host's files."""
    if b".." in source:
        return True
    return re.search(rb"(^|[\s\"':])[/\\]", source) is not None


# What koble writes next to a source: not an input of any example.
OUTPUT_EXTENSIONS = (".bin", ".smc", ".sfc", ".err", ".lst", ".sym")


def add_examples(corpus, tree):
    """Each example with the files of examples/ it may include (not the outputs of a run there)."""
    examples = tree / "examples"
    sources = sorted(examples.glob("*.asm"))
    outputs = {asm.stem + ext for asm in sources for ext in OUTPUT_EXTENSIONS}
    others = {p.name: p.read_bytes() for p in sorted(examples.iterdir())
              if p.is_file() and p.suffix != ".asm" and p.name not in outputs}
    for asm in sources:
        folder = dict(others)
        folder[asm.name] = asm.read_bytes()
        corpus.add("example", asm.stem, folder, [asm.name])


def add_fixtures(corpus, tree):
    """Every .asm file under tests/, run in a copy of its folder (without the test code)."""
    for asm in sorted((tree / "tests").rglob("*.asm")):
        files = {}
        for p in sorted(asm.parent.rglob("*")):
            if p.suffix in (".cpp", ".h") or p.name == "CMakeLists.txt":
                continue
            files[str(p.relative_to(asm.parent))] = None if p.is_dir() else p.read_bytes()
        corpus.add("fixture", str(asm.relative_to(tree / "tests")), files, [asm.name])


def add_seeds(corpus, tree):
    script = tree / "fuzz" / "make_seeds.py"
    if not script.exists():
        return
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, str(script), str(tree), tmp], check=True, stdout=subprocess.DEVNULL)
        for seed in sorted(pathlib.Path(tmp, "fuzz_assembly").iterdir()):
            source = seed.read_bytes()[1:]      # the first byte picks the fuzz target's options
            if reaches_outside(source):
                continue
            files = dict(FUZZ_FILES)
            files["fuzz.asm"] = source
            corpus.add("seed", seed.name[:10], files, ["fuzz"])


def parse_bytes(lines):
    out = bytearray()
    for line in lines:
        for word in line.split(";")[0].split():
            value, _, count = word.partition("*")
            out += bytes([int(value, 16)]) * (int(count) if count else 1)
    return bytes(out)


def add_doc_examples(corpus, tree):
    doc = tree / "docs" / "language.md"
    if not doc.exists():
        return
    lines = doc.read_text(encoding="utf-8").split("\n")
    pending = {}
    i = 0
    while i < len(lines):
        fence = lines[i]
        if not fence.startswith("```") or fence == "```":
            i += 1
            continue
        words = fence[3:].split()
        j = i + 1
        while j < len(lines) and not lines[j].startswith("```"):
            j += 1
        body = lines[i + 1:j]
        kind = words[0] if words else ""
        attribute = words[1] if len(words) > 1 else ""
        if kind in ("asm", "data") and attribute.startswith("file="):
            name = attribute[5:]
            pending[name] = parse_bytes(body) if kind == "data" else "".join(l + "\n" for l in body).encode()
        elif kind == "asm":
            files = dict(pending)
            files["example.asm"] = "".join(l + "\n" for l in body).encode("latin-1")
            corpus.add("doc", "line%d" % (i + 1), files, ["example.asm"])
            pending = {}
        i = j + 1


def bench_parameters(rng):
    constants = rng.choice([40, 60, 120])  # the generator needs 40 at least
    return ["--lines", str(rng.choice([30, 60, 120, 250, 500, 1000, 2500])),
            "--labels", str(constants + 16 + rng.choice([0, 10, 50, 200])),
            "--constants", str(constants),
            "--forward", str(rng.choice([0, 0.1, 0.25, 0.5, 0.9])),
            "--const-forward", str(rng.choice([0, 0.05, 0.3])),
            "--region-lines", str(rng.choice([60, 200, 1000, 9000])),
            "--seed", str(rng.randrange(1 << 20))]


def run_all(commands):
    """Runs the generator commands side by side; returns their results in order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        return list(pool.map(lambda c: subprocess.run(c, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL),
                             commands))


def add_bench_sources(corpus, tool_dir, count, rng, scratch):
    # Some parameter sets cannot be laid out: ask for more than needed.
    tries = [(scratch / ("bench%d" % i), bench_parameters(rng), rng.random()) for i in range(count * 2)]
    results = run_all([[sys.executable, str(tool_dir / "generate_source.py")] + params + ["--out", str(out)]
                       for out, params, _ in tries])
    made = 0
    for (out, _, breaking), r in zip(tries, results):
        if made == count or r.returncode != 0:
            continue
        for extra in ("manifest.json", "expected_symbols.txt"):
            (out / extra).unlink(missing_ok=True)
        if breaking < 0.3:
            break_source(out, random.Random(breaking))
        corpus.add_folder("bench", str(made), out, ["bench.asm"])
        made += 1


def break_source(folder, rng):
    """Breaks a clean generated source: a line dropped or an included file taken away."""
    if rng.random() < 0.3:
        victims = sorted(p for p in folder.iterdir() if p.name != "bench.asm")
        rng.choice(victims).unlink()
        return
    path = rng.choice(sorted(folder.glob("*.asm")))
    lines = path.read_bytes().split(b"\n")
    for _ in range(rng.randint(1, 3)):
        del lines[rng.randrange(len(lines))]
    path.write_bytes(b"\n".join(lines))


def add_random_sources(corpus, tool_dir, count, rng, scratch):
    outs = [scratch / ("random%d" % i) for i in range(count)]
    results = run_all([[sys.executable, str(tool_dir / "random_source.py"), "--seed", str(rng.randrange(1 << 30)),
                        "--out", str(out)] for out in outs])
    for i, (out, r) in enumerate(zip(outs, results)):
        if r.returncode != 0:
            sys.exit("compare_corpus: random_source.py failed for %s" % out)
        corpus.add_folder("random", str(i), out, r.stdout.decode("latin-1").splitlines())


def add_command_lines(corpus):
    """How the source is named: none at all, a missing one, DOS switches, no extension."""
    src = b" ORG $8000\nSTART NOP\n BRA START\n"
    corpus.add("cli", "nothing", {}, [])
    corpus.add("cli", "missing", {"game.asm": src}, ["other.asm"])
    corpus.add("cli", "no-extension", {"game.asm": src}, ["game"])
    corpus.add("cli", "dos-switch", {"game.asm": src}, ["/l", "game.asm", "/z"])
    corpus.add("cli", "two-sources", {"game.asm": src, "b.asm": b" DB 1\n"}, ["game.asm", "b.asm"])
    corpus.add("cli", "upper-case", {"game.asm": src}, ["GAME.ASM"])
    corpus.add("cli", "backslash", {"dir/game.asm": src}, ["dir\\game.asm"])
    corpus.add("cli", "folder", {"game.asm": None}, ["game.asm"])
    corpus.add("cli", "source-is-output", {"game.bin": src}, ["game.bin"])
    corpus.add("cli", "empty-source", {"game.asm": b""}, ["game.asm"])


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--out", required=True, type=pathlib.Path)
    p.add_argument("--tree", action="append", required=True, type=pathlib.Path)
    p.add_argument("--generated", type=int, default=300)
    p.add_argument("--seed", type=int, default=1)
    a = p.parse_args()
    corpus = Corpus(a.out)
    rng = random.Random(a.seed)
    for tree in a.tree:
        add_examples(corpus, tree)
        add_fixtures(corpus, tree)
        add_seeds(corpus, tree)
        add_doc_examples(corpus, tree)
    add_command_lines(corpus)
    with tempfile.TemporaryDirectory(dir=a.out) as tmp:
        bench = a.generated // 3
        add_bench_sources(corpus, HERE, bench, rng, pathlib.Path(tmp))
        add_random_sources(corpus, HERE, a.generated - bench, rng, pathlib.Path(tmp))
    print("corpus: " + ", ".join("%d %s" % (n, k) for k, n in corpus.counts.items()) +
          " (%d cases)" % sum(corpus.counts.values()))


if __name__ == "__main__":
    main()
