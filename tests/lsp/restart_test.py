#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A change that arrives while the language server assembles a large program
stops that run and begins another: the client sees the diagnostics of the
final text only, never those of the text the stopped run was reading.
Usage: restart_test.py KOBLE"""

import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Checks, LspClient, uri_of  # noqa: E402

# Long enough that a run takes a good while in any build.
FILLER_LINES = 120000


def program(missing):
    """A long program whose one error names the symbol missing (on its last line)."""
    return "        ORG $8000\n" + "        NOP\n" * FILLER_LINES + "        LDA %s\n" % missing


def messages(diagnostics):
    """The messages about the missing symbol (the filler's bytes also reach the ROM header)."""
    return [d["message"] for d in diagnostics if "MISSING" in d["message"]]


def main():
    koble = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="koble-lsp-restart-")
    check = Checks()

    path = os.path.join(work, "main.asm")
    with open(path, "w") as f:
        f.write(program("ON_DISK_MISSING"))
    uri = uri_of(path)
    c = LspClient(koble, work)
    try:
        c.request("initialize", {"processId": None, "rootUri": uri_of(work), "capabilities": {}})
        c.notify("initialized", {})
        c.notify("textDocument/didOpen",
                 {"textDocument": {"uri": uri, "languageId": "koble", "version": 1, "text": program("FIRST_MISSING")}})
        first = messages(c.diagnostics(uri, timeout=240))
        check(first == ["'FIRST_MISSING' is not defined"], "the opened text's diagnostics: %r" % first)

        # The name on the last line changed: how long a run takes, with the
        # server's wait for more changes (40 ms) and the publication.
        last = FILLER_LINES + 1

        def rename(old, new, version):
            edit = {"range": {"start": {"line": last, "character": 12},
                              "end": {"line": last, "character": 12 + len(old)}}, "text": new}
            c.notify("textDocument/didChange",
                     {"textDocument": {"uri": uri, "version": version}, "contentChanges": [edit]})

        took = None
        for name, before, version in (("SECOND_MISSING", "FIRST_MISSING", 2), ("FIRST_MISSING", "SECOND_MISSING", 3)):
            start = time.monotonic()
            rename(before, name, version)
            seen = messages(c.diagnostics(uri, timeout=240))
            took = min(took or 1e9, time.monotonic() - start)
            check(seen == ["'%s' is not defined" % name], "the diagnostics after a change: %r" % seen)

        # Changed again, and early in the run that follows changed once more
        # (early: on a busy machine one run may take much less than another).
        rename("FIRST_MISSING", "THIRD_MISSING", 4)
        time.sleep(0.04 + max(took - 0.04, 0.0) / 4)
        rename("THIRD_MISSING", "FOURTH_MISSING", 5)
        after = messages(c.diagnostics(uri, timeout=240))
        check(after == ["'FOURTH_MISSING' is not defined"], "the first diagnostics after the changes: %r" % after)
        # Nothing of the stopped run comes later either.
        try:
            late = c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics", timeout=2 * took + 1)
            check(False, "a later publication: %r" % messages(late["params"]["diagnostics"]))
        except TimeoutError:
            pass
        # The server still answers.
        symbols = c.request("textDocument/documentSymbol", {"textDocument": {"uri": uri}}, timeout=240)
        check(symbols.get("result") == [], "the document's symbols: %r" % symbols)
        c.request("shutdown", None)
        c.notify("exit", None)
        check(c.close() == 0, "the server's exit status after shutdown and exit")
    finally:
        if c.proc.poll() is None:
            c.proc.kill()
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(check.summary())


if __name__ == "__main__":
    main()
