#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The language server and the files it does not get from the editor: a
client that can register file watchers is asked for the sources, the
included files and the project file; a change on the disk that the client
reports reaches the diagnostics; a key of the project file the server does
not know is shown to the user. Usage: watch_test.py KOBLE"""

import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Checks, LspClient, uri_of  # noqa: E402

check = Checks()


def start(koble, folder, watch):
    c = LspClient(koble, folder)
    caps = {"workspace": {"didChangeWatchedFiles": {"dynamicRegistration": True}}} if watch else {}
    c.request("initialize", {"processId": None, "rootUri": uri_of(folder), "capabilities": caps})
    c.notify("initialized", {})
    return c


def stop(c):
    c.request("shutdown", None)
    c.notify("exit", None)
    check(c.close() == 0, "the server's exit status after shutdown and exit")


def main():
    koble = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="koble-lsp-watch-")
    try:
        main_path = os.path.join(work, "main.asm")
        defs_path = os.path.join(work, "defs.inc")
        with open(main_path, "w") as f:
            f.write("        ORG $8000\n        INCSRC defs.inc\n        LDA #VALUE\n")
        with open(defs_path, "w") as f:
            f.write("VALUE = 1\n")
        with open(os.path.join(work, "koble.toml"), "w") as f:
            f.write('main = "main.asm"\ncolour = "blue"\n')

        # A client without dynamic registration is asked for nothing; the
        # project file's unknown key is shown (line 2).
        c = start(koble, work, watch=False)
        shown = c.wait_for(lambda m: m.get("method") == "window/showMessage", timeout=20)
        check(shown["params"]["type"] == 2 and "line 2" in shown["params"]["message"]
              and "colour" in shown["params"]["message"], "the project file's problem shown: %r" % shown["params"])
        c.request("workspace/symbol", {"query": ""})
        check(not any(m.get("method") == "client/registerCapability" for m in c.pending),
              "no registration asked of a client that cannot register")
        stop(c)

        # A client with it is asked to watch the three kinds of file.
        c = start(koble, work, watch=True)
        ask = c.wait_for(lambda m: m.get("method") == "client/registerCapability", timeout=20)
        c.send({"jsonrpc": "2.0", "id": ask["id"], "result": None})
        registrations = ask["params"]["registrations"]
        check(len(registrations) == 1 and registrations[0]["method"] == "workspace/didChangeWatchedFiles",
              "one registration, of watched files: %r" % registrations)
        patterns = sorted(w["globPattern"] for w in registrations[0]["registerOptions"]["watchers"])
        check(patterns == ["**/*.asm", "**/*.inc", "**/koble.toml"], "the patterns watched: %r" % patterns)

        # The included file, not open, changes on the disk: VALUE is gone.
        uri = uri_of(main_path)
        c.notify("textDocument/didOpen", {"textDocument": {"uri": uri, "languageId": "koble", "version": 1,
                                                           "text": open(main_path).read()}})
        first = c.diagnostics(uri)
        check(first == [], "no diagnostics before the change: %r" % first)
        with open(defs_path, "w") as f:
            f.write("OTHER = 1\n")
        c.drop_diagnostics()
        c.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": uri_of(defs_path), "type": 2}]})
        after = [d["message"] for d in c.diagnostics(uri)]
        check(after == ["'VALUE' is not defined"], "the diagnostics after the change on the disk: %r" % after)
        stop(c)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sys.exit(check.summary())


if __name__ == "__main__":
    main()
