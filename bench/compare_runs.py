#!/usr/bin/env python3
"""Runs every case of a corpus with the old and the new build and compares the runs byte for byte.

Usage: compare_runs.py --cases DIR --work DIR --old-koble P --new-koble P
                       [--old-send P --new-send P] [--jobs 8] [--show 5]

A case (see compare_corpus.py) is assembled once for each option set by both
koble binaries, and once for each copier scenario by both compare_send
harnesses, every run in a fresh copy of the case's folder. Compared: the exit
status, standard output and standard error, and the folder afterwards (every
file's name, type, mode and contents, so the .bin .smc .err .lst .sym and any
other file created). The only thing evened out first is the number on the
"Memory available:" line, which tells the machine's state, not the program's.

Prints a summary and the first differences with a diff, keeps the folders of
every differing run under WORK/old and WORK/new and writes every difference to
WORK/differences.txt. Exit status 0 only when every run is identical.
"""

import argparse
import collections
import difflib
import multiprocessing
import os
import pathlib
import re
import resource
import shutil
import signal
import subprocess
import sys

OPTION_SETS = [[], ["-l", "-$"], ["-d"], ["-z"], ["-p"], ["-f"]]
# With --reports: the reports of the long options instead (diagnostics in each
# form with the warnings, --strict, the depfile).
REPORT_SETS = [["--diagnostics=gnu", "--warnings", "--color=never"],
               ["--diagnostics=gnu", "--warnings", "--color=always", "--diagnostics-column-unit=byte"],
               ["--diagnostics=json", "--warnings"], ["--diagnostics=sarif", "--warnings"],
               ["--strict", "--warnings"], ["--diagnostics=gnu", "--no-diagnostics-caret", "-MD"]]
# Copier scenarios of compare_send: a copier busy for 255 and 256 status reads
# before each byte (once the link's limit, now well within its time limit), busy
# for 1023 reads at the start, a port that cannot be opened, a copier that
# stops in the middle.
SEND_SETS = [("ready", ["-s"]), ("ready", ["-s", "-l", "-$", "-p"]), ("never", ["-s"]),
             ("first=20000", ["-s"]), ("busy=255", ["-s"]), ("busy=256", ["-s"]), ("start=1023", ["-s"]),
             ("openfail=13", ["-s", "-f"])]
MEMORY_LINE = re.compile(rb"^Memory available: [0-9]+$", re.M)
ERROR_LINE = re.compile(rb"^Error in [0-9]+\.[0-9]+/[0-9]+: (.*)$", re.M)
TIMEOUT = 300
FILE_LIMIT = 256 << 20     # a source that writes without end stops with a write error

CONFIG = {}


def limits():
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (FILE_LIMIT, FILE_LIMIT))


def folder_state(root):
    """(relative path, kind, mode) of everything in the folder, sorted; contents are compared apart."""
    entries = []
    for dirpath, dirnames, filenames in os.walk(root):
        dirnames.sort()
        for name in sorted(dirnames + filenames):
            path = os.path.join(dirpath, name)
            st = os.lstat(path)
            kind = "d" if os.path.isdir(path) and not os.path.islink(path) else (
                "l" if os.path.islink(path) else "f")
            entries.append((os.path.relpath(path, root), kind, oct(st.st_mode & 0o7777)))
    return entries


def run_one(side, case, label, command, args):
    folder = os.path.join(CONFIG["work"], side, case, label)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(CONFIG["cases"], case), folder, symlinks=True)
    env = dict(os.environ, LC_ALL="C", LANG="C")
    try:
        p = subprocess.run(command + args, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, timeout=TIMEOUT, preexec_fn=limits, env=env)
        status, out, err = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = "timeout", e.stdout or b"", e.stderr or b""
    out = MEMORY_LINE.sub(b"Memory available: <n>", out)
    if CONFIG.get("reports"):
        # The run's folder (which differs between the sides) as the reports may name it.
        out = out.replace(folder.encode(), b"<folder>")
        err = err.replace(folder.encode(), b"<folder>")
    return {"folder": folder, "status": status, "stdout": out, "stderr": err, "files": folder_state(folder)}


def same_file(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        while True:
            x, y = fa.read(1 << 20), fb.read(1 << 20)
            if x != y:
                return False
            if not x:
                return True


def differences(old, new):
    """What differs between two runs, as (aspect, old text or path, new text or path)."""
    found = []
    if old["status"] != new["status"]:
        found.append(("exit status", str(old["status"]), str(new["status"])))
    for stream in ("stdout", "stderr"):
        if old[stream] != new[stream]:
            found.append((stream, old[stream], new[stream]))
    if old["files"] != new["files"]:
        o, n = set(old["files"]), set(new["files"])
        text = lambda entries: "".join("%s %s %s\n" % e for e in sorted(entries))
        found.append(("file list", text(o - n), text(n - o)))
    names = {e[0] for e in old["files"] if e[1] == "f"} & {e[0] for e in new["files"] if e[1] == "f"}
    for name in sorted(names):
        a, b = os.path.join(old["folder"], name), os.path.join(new["folder"], name)
        if not same_file(a, b):
            found.append(("file " + name, pathlib.Path(a), pathlib.Path(b)))
    return found


def job(item):
    case, label, kind, scenario, options = item
    args = pathlib.Path(CONFIG["cases"], case + ".args").read_bytes().decode("latin-1").splitlines()
    if kind == "koble":
        commands = {"old": [CONFIG["old_koble"]], "new": [CONFIG["new_koble"]]}
    else:
        commands = {"old": [CONFIG["old_send"], scenario], "new": [CONFIG["new_send"], scenario]}
    runs = {side: run_one(side, case, label, commands[side], options + args) for side in ("old", "new")}
    found = differences(runs["old"], runs["new"])
    new = runs["new"]
    facts = {"status": new["status"], "messages": sorted(set(ERROR_LINE.findall(new["stdout"]))),
             "sent": b"File sent." in new["stdout"], "clean": b"\nErrors=0\n" in new["stdout"]}
    if not found:
        for side in ("old", "new"):
            shutil.rmtree(runs[side]["folder"], ignore_errors=True)
        return case, label, kind, None, facts
    report = []
    for aspect, a, b in found:
        report.append((aspect, describe(aspect, a, b)))
    return case, label, kind, {"command": " ".join(options + args), "runs": runs, "report": report}, facts


def describe(aspect, a, b, limit=60):
    """A unified diff of text, or the first differing offset of binary contents."""
    if isinstance(a, pathlib.Path):
        x, y = a.read_bytes(), b.read_bytes()
        name = aspect[5:]
        if name.lower().endswith((".bin", ".smc", ".dat")) or b"\0" in x[:4096] + y[:4096]:
            at = next((i for i in range(min(len(x), len(y))) if x[i] != y[i]), min(len(x), len(y)))
            return ("sizes %d and %d, first difference at offset %d (0x%X): old %s, new %s\n"
                    % (len(x), len(y), at, at, x[at:at + 16].hex(" ") or "end", y[at:at + 16].hex(" ") or "end"))
        a, b = x, y
    if isinstance(a, bytes):
        a, b = a.decode("latin-1"), b.decode("latin-1")
    lines = list(difflib.unified_diff(a.splitlines(True), b.splitlines(True), "old", "new", n=2))
    if len(lines) > limit:
        lines = lines[:limit] + ["... (%d more diff lines)\n" % (len(lines) - limit)]
    return "".join(l if l.endswith("\n") else l + "\n\\ no line end\n" for l in lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--cases", required=True)
    p.add_argument("--work", required=True)
    p.add_argument("--old-koble", required=True)
    p.add_argument("--new-koble", required=True)
    p.add_argument("--old-send")
    p.add_argument("--new-send")
    p.add_argument("--jobs", type=int, default=8)
    p.add_argument("--show", type=int, default=5, help="differences printed in full")
    p.add_argument("--reports", action="store_true", help="the option sets of the long options' reports")
    a = p.parse_args()
    for path in (a.old_koble, a.new_koble, a.old_send, a.new_send):
        if path is not None and not os.access(path, os.X_OK):
            sys.exit("compare_runs: %s is not an executable" % path)
    CONFIG.update(cases=os.path.abspath(a.cases), work=os.path.abspath(a.work),
                  old_koble=os.path.abspath(a.old_koble), new_koble=os.path.abspath(a.new_koble),
                  old_send=a.old_send and os.path.abspath(a.old_send),
                  new_send=a.new_send and os.path.abspath(a.new_send), reports=a.reports)
    option_sets = REPORT_SETS if a.reports else OPTION_SETS
    shutil.rmtree(a.work, ignore_errors=True)
    os.makedirs(a.work)

    cases = sorted(p.name[:-5] for p in pathlib.Path(a.cases).glob("*.args"))
    items = []
    for case in cases:
        for i, options in enumerate(option_sets):
            items.append((case, "koble%d" % i, "koble", None, options))
        if a.old_send:
            for i, (scenario, options) in enumerate(SEND_SETS):
                items.append((case, "send%d" % i, "send", scenario, options))

    diffs = []
    statuses = collections.Counter()
    messages = collections.Counter()
    clean = sent = done = 0
    with multiprocessing.Pool(a.jobs, initializer=CONFIG.update, initargs=(dict(CONFIG),)) as pool:
        for case, label, kind, diff, facts in pool.imap_unordered(job, items, chunksize=2):
            done += 1
            statuses[facts["status"]] += 1
            messages.update(m.decode("latin-1") for m in facts["messages"])
            clean += facts["clean"]
            sent += facts["sent"]
            if diff:
                diffs.append((case, label, kind, diff))
            if done % 500 == 0:
                print("  %d/%d runs compared, %d differing" % (done, len(items), len(diffs)), flush=True)

    n_koble = sum(1 for i in items if i[2] == "koble")
    print()
    print("compared %d sources x %d option sets with koble (%d run pairs)" % (len(cases), len(option_sets), n_koble))
    if a.old_send:
        print("     and %d sources x %d copier scenarios with compare_send (%d run pairs)"
              % (len(cases), len(SEND_SETS), len(items) - n_koble))
    print("new build's runs: exit status %s; %d with Errors=0; %d sent the whole image to the copier"
          % (", ".join("%s: %d" % (k, v) for k, v in sorted(statuses.items(), key=str)), clean, sent))
    print("error messages seen (in how many runs): " +
          "; ".join("%s (%d)" % (m, n) for m, n in sorted(messages.items())))
    diffs.sort(key=lambda d: (d[0], d[1]))
    with open(os.path.join(a.work, "differences.txt"), "w", encoding="latin-1") as f:
        for i, (case, label, kind, diff) in enumerate(diffs):
            head = "DIFFERENCE %d: case %s, %s %s: %s\n" % (i + 1, case, kind, label, diff["command"])
            where = "  runs kept in %s and %s\n" % (diff["runs"]["old"]["folder"], diff["runs"]["new"]["folder"])
            body = "".join("  %s differs\n%s" % (aspect, text) for aspect, text in diff["report"])
            f.write(head + where + body + "\n")
            if i < a.show:
                print()
                print(head + where + body, end="")
    timeouts = statuses["timeout"]
    print()
    if diffs:
        aspects = collections.Counter(re.sub(r"^file .*[.]", "file *.", aspect)
                                      for _, _, _, d in diffs for aspect, _ in d["report"])
        print("differing: " + ", ".join("%s in %d" % (k, v) for k, v in sorted(aspects.items())) + " run pairs")
        print("%d of %d run pairs DIFFER (all listed in %s)" % (len(diffs), len(items),
                                                              os.path.join(a.work, "differences.txt")))
        return 1
    if timeouts:
        print("no difference, but %d runs timed out: they were not compared to the end" % timeouts)
        return 1
    print("all %d run pairs identical" % len(items))
    return 0


if __name__ == "__main__":
    sys.exit(main())
