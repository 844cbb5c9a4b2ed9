#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The language server driven by a scripted JSON-RPC client: every request it
offers on a small multi-file project, answers worked out by hand from the
project's sources, and malformed input that must get LSP errors without
stopping the server. Usage: rpc_client_test.py KOBLE PROJECT_FOLDER"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from lsp_client import Checks, LspClient, uri_of  # noqa: E402

check = Checks()


def pos(line, character):
    return {"line": line, "character": character}


def at(uri, line, character, **more):
    params = {"textDocument": {"uri": uri}, "position": pos(line, character)}
    params.update(more)
    return params


def rng(result):
    r = result["range"]
    return (r["start"]["line"], r["start"]["character"], r["end"]["line"], r["end"]["character"])


def gnu_diagnostics(koble, folder, main):
    """What --diagnostics=gnu says of the same text, as (file, line, message)."""
    run = subprocess.run([koble, "--diagnostics=gnu", "--warnings", "--color=never", main], cwd=folder,
                         capture_output=True, text=True)
    found = set()
    for line in run.stderr.splitlines():
        m = re.match(r"(.*?):(\d+):(\d+): (error|warning): (.*?)( \[-W[a-z-]+\])?$", line)
        if m:
            found.add((os.path.join(folder, m.group(1)), int(m.group(2)), m.group(5)))
    return found


def main():
    koble, source_project = os.path.abspath(sys.argv[1]), sys.argv[2]
    work = tempfile.mkdtemp(prefix="koble-lsp-")
    project = os.path.join(work, "project")
    shutil.copytree(source_project, project)
    main_path = os.path.join(project, "main.asm")
    defs_path = os.path.join(project, "inc", "defs.inc")
    main_uri, defs_uri = uri_of(main_path), uri_of(defs_path)
    c = LspClient(koble, project)
    try:
        # Before initialize, a request is refused, and the server goes on.
        r = c.request("textDocument/hover", at(main_uri, 0, 0))
        check(r.get("error", {}).get("code") == -32002, "a request before initialize gets ServerNotInitialized")

        r = c.request("initialize", {"processId": None, "rootUri": uri_of(project),
                                     "capabilities": {"general": {"positionEncodings": ["utf-8", "utf-16"]}}})
        caps = r["result"]["capabilities"]
        check(caps["positionEncoding"] == "utf-8", "utf-8 is taken when the client offers it")
        for provider in ["definitionProvider", "referencesProvider", "hoverProvider", "renameProvider",
                         "inlayHintProvider", "semanticTokensProvider", "completionProvider",
                         "documentLinkProvider", "documentSymbolProvider", "workspaceSymbolProvider",
                         "documentHighlightProvider"]:
            check(provider in caps, "capability " + provider)
        c.notify("initialized", {})

        main_text = open(main_path).read()
        c.notify("textDocument/didOpen", {"textDocument": {"uri": main_uri, "languageId": "koble", "version": 1,
                                                           "text": main_text}})
        check(c.diagnostics(main_uri) == [], "the project assembles without diagnostics")

        # An unsaved edit of the included file: SCORE is gone, so line 13 of main.asm fails.
        defs_text = open(defs_path).read()
        c.notify("textDocument/didOpen", {"textDocument": {"uri": defs_uri, "languageId": "koble", "version": 1,
                                                           "text": defs_text}})
        c.drop_diagnostics()
        c.notify("textDocument/didChange", {"textDocument": {"uri": defs_uri, "version": 2}, "contentChanges": [
            {"range": {"start": pos(2, 3), "end": pos(2, 5)}, "text": "RX"}]})
        d = c.diagnostics(main_uri)
        check(len(d) == 1 and d[0]["code"] == "undefined-symbol" and d[0]["severity"] == 1
              and d[0]["message"] == "'SCORE' is not defined" and rng(d[0]) == (12, 12, 12, 17),
              "an unsaved edit in an included file moves the diagnostic to its use: %r" % d)
        # The same text on disk gives the same diagnostics on the command line.
        shadow = os.path.join(work, "shadow")
        shutil.copytree(project, shadow)
        with open(os.path.join(shadow, "inc", "defs.inc"), "w") as f:
            f.write(defs_text.replace("SCORE", "SCORX"))
        expected = {(os.path.join(project, os.path.relpath(p, shadow)), l, m)
                    for (p, l, m) in gnu_diagnostics(koble, shadow, "main.asm")}
        got = {(main_path, x["range"]["start"]["line"] + 1, x["message"]) for x in d}
        check(got == expected, "the diagnostics are the command line's: %r against %r" % (got, expected))

        # An error inside the included file shows there, with the including line as related information.
        c.drop_diagnostics()
        c.notify("textDocument/didChange", {"textDocument": {"uri": defs_uri, "version": 3}, "contentChanges": [
            {"text": defs_text + "        NOP 5\n"}]})
        d = c.diagnostics(defs_uri)
        check(len(d) == 1 and d[0]["range"]["start"]["line"] == 3, "an error of the included file is in that file")
        related = d[0].get("relatedInformation", []) if d else []
        check(any(x["location"]["uri"] == main_uri and x["location"]["range"]["start"]["line"] == 2 for x in related),
              "its related information names the INCSRC line: %r" % related)
        c.notify("textDocument/didChange", {"textDocument": {"uri": defs_uri, "version": 4},
                                            "contentChanges": [{"text": defs_text}]})

        # Changes in quick succession (each may stop the run of the one before): the last text wins.
        c.drop_diagnostics()
        for n in range(6):
            c.notify("textDocument/didChange", {"textDocument": {"uri": defs_uri, "version": 10 + n},
                                                "contentChanges": [{"text": defs_text + "        NOP %d\n" % n}]})
        c.notify("textDocument/didChange", {"textDocument": {"uri": defs_uri, "version": 20},
                                            "contentChanges": [{"text": defs_text}]})
        d = c.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                       and m["params"]["uri"] == defs_uri and m["params"]["diagnostics"] == [])
        r = c.request("textDocument/hover", at(defs_uri, 3, 8))
        check(r.get("error", {}).get("code") == -32602, "the last text has no line 4 any more")

        # Hover: a constant, a label, a statement and a mnemonic.
        h = c.request("textDocument/hover", at(main_uri, 12, 13))["result"]["contents"]["value"]
        check("$10 = 16 = %00010000" in h and "constant" in h, "hover on SCORE: %r" % h)
        h = c.request("textDocument/hover", at(main_uri, 9, 13))["result"]["contents"]["value"]
        check("$00:8015" in h and "bank $00" in h and "$000015" in h and "$000215" in h, "hover on INIT: %r" % h)
        h = c.request("textDocument/hover", at(main_uri, 12, 9))["result"]["contents"]["value"]
        check("load the accumulator" in h and "A5 10" in h and "2 bytes" in h and "direct page" in h
              and "a16 i16" in h, "hover on LDA SCORE: %r" % h)
        h = c.request("textDocument/hover", at(main_uri, 3, 9))["result"]["contents"]["value"]
        check("E2 20" in h and "after it: a8 i?" in h, "hover on SEP #$20: %r" % h)

        # Navigation.
        r = c.request("textDocument/definition", at(main_uri, 4, 14))["result"]
        check(r["uri"] == defs_uri and rng(r) == (1, 0, 1, 5), "definition of SPEED in the included file: %r" % r)
        r = c.request("textDocument/definition", at(main_uri, 8, 12))["result"]
        check(r["uri"] == main_uri and rng(r) == (7, 0, 7, 1), "definition of the - reference: %r" % r)
        r = c.request("textDocument/definition", at(main_uri, 2, 18))["result"]
        check(r["uri"] == defs_uri, "definition of an INCSRC name opens the file: %r" % r)
        r = c.request("textDocument/references", at(main_uri, 3, 2, context={"includeDeclaration": False}))["result"]
        check([(x["uri"], rng(x)) for x in r] == [(main_uri, (11, 12, 11, 17))], "references of START: %r" % r)
        r = c.request("textDocument/references", at(defs_uri, 2, 1, context={"includeDeclaration": True}))["result"]
        check(sorted((x["uri"], rng(x)) for x in r) == sorted([(defs_uri, (2, 0, 2, 5)), (main_uri, (12, 12, 12, 17))]),
              "references of SCORE across files, with its definition: %r" % r)
        r = c.request("textDocument/documentHighlight", at(main_uri, 11, 13))["result"]
        check(sorted(rng(x) for x in r) == [(3, 0, 3, 5), (11, 12, 11, 17)], "highlights of START: %r" % r)
        r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": main_uri}})["result"]
        check([x["name"] for x in r] == ["START", "INIT"], "document symbols in source order: %r" % r)
        r = c.request("textDocument/documentSymbol", {"textDocument": {"uri": defs_uri}})["result"]
        check([(x["name"], x["kind"]) for x in r] == [("SPEED", 14), ("SCORE", 14)], "constants of defs.inc: %r" % r)
        r = c.request("workspace/symbol", {"query": "sp"})["result"]
        check([x["name"] for x in r] == ["SPEED"], "workspace symbols matching sp: %r" % r)
        r = c.request("textDocument/documentLink", {"textDocument": {"uri": main_uri}})["result"]
        check(sorted((rng(x), x["target"]) for x in r) ==
              [((2, 15, 2, 27), defs_uri), ((10, 15, 10, 23), uri_of(os.path.join(project, "data.bin")))],
              "links of INCSRC and INCBIN: %r" % r)

        # Rename across files.
        r = c.request("textDocument/prepareRename", at(main_uri, 12, 14))["result"]
        check(rng(r) == (12, 12, 12, 17), "prepareRename covers the name: %r" % r)
        r = c.request("textDocument/rename", at(main_uri, 12, 14, newName="POINTS"))["result"]["changes"]
        check(sorted((u, rng(e), e["newText"]) for u, edits in r.items() for e in edits) ==
              sorted([(defs_uri, (2, 0, 2, 5), "POINTS"), (main_uri, (12, 12, 12, 17), "POINTS")]),
              "rename edits every file: %r" % r)
        r = c.request("textDocument/rename", at(main_uri, 12, 14, newName="LDA"))
        check(r.get("error", {}).get("code") == -32602, "a mnemonic is no new name")

        # Completion, inlay hints, semantic tokens.
        r = c.request("textDocument/completion", at(main_uri, 12, 12))["result"]["items"]
        check({"SCORE", "SPEED", "INIT", "START"} <= {x["label"] for x in r}, "symbols complete in an operand")
        r = c.request("textDocument/completion", at(main_uri, 13, 8))["result"]["items"]
        check({"LDA", "LDA.W", "INCSRC", "DCB"} <= {x["label"] for x in r}, "mnemonics complete with suffixes")
        r = c.request("textDocument/completion", at(main_uri, 10, 15))["result"]["items"]
        check("data.bin" in {x["label"] for x in r}, "file names complete after INCBIN")
        r = c.request("textDocument/inlayHint", {"textDocument": {"uri": main_uri},
                                                 "range": {"start": pos(0, 0), "end": pos(14, 0)}})["result"]
        hints = {(x["position"]["line"], x["label"]) for x in r}
        for expected_hint in [(3, "$00:8000"), (3, "2 bytes · a8 i?"), (5, "2 bytes · a16 i16"), (6, "3 bytes"),
                              (12, "$00:8015"), (10, "4 bytes")]:
            check(expected_hint in hints, "inlay hint %r in %r" % (expected_hint, hints))
        r = c.request("textDocument/inlayHint", {"textDocument": {"uri": defs_uri},
                                                 "range": {"start": pos(0, 0), "end": pos(3, 0)}})["result"]
        check({x["label"] for x in r} == {"= $12 = 18", "= $10 = 16"}, "constant values as hints: %r" % r)
        data = c.request("textDocument/semanticTokens/full", {"textDocument": {"uri": main_uri}})["result"]["data"]
        tokens, line, start = [], 0, 0
        for i in range(0, len(data), 5):
            line += data[i]
            start = data[i + 1] if data[i] else start + data[i + 1]
            tokens.append((line, start, data[i + 2], data[i + 3]))
        # function, variable, keyword, macro, number, string, comment, parameter
        for t in [(0, 0, 56, 6), (3, 0, 5, 0), (3, 8, 3, 2), (3, 13, 3, 4), (4, 13, 5, 1), (2, 8, 6, 3)]:
            check(t in tokens, "semantic token %r" % (t,))

        # Malformed input: each gets an error, and the server goes on.
        c.send_raw(b"Content-Length: 9\r\n\r\n{not json")
        r = c.wait_for(lambda m: "error" in m and m.get("id") is None)
        check(r["error"]["code"] == -32700, "bad JSON is a parse error")
        c.send_raw(b"Content-Type: x\r\n\r\n")
        r = c.wait_for(lambda m: "error" in m and m.get("id") is None)
        check(r["error"]["code"] == -32700, "a header without Content-Length is reported")
        r = c.request("koble/noSuchMethod", {})
        check(r["error"]["code"] == -32601, "an unknown method is MethodNotFound")
        c.notify("koble/noSuchNotification", {})
        r = c.request("textDocument/hover", at(main_uri, 400, 0))
        check(r["error"]["code"] == -32602, "a line past the end is InvalidParams")
        r = c.request("textDocument/hover", at(main_uri, 1, 900))
        check(r["error"]["code"] == -32602, "a character past the line's end is InvalidParams")
        r = c.request("textDocument/definition", {"textDocument": {"uri": main_uri}, "position": "here"})
        check(r["error"]["code"] == -32602, "a position of the wrong type is InvalidParams")
        r = c.request("textDocument/hover", {"textDocument": {"uri": "file:///no/such/file.asm"}, "position": pos(0, 0)})
        check(r["error"]["code"] == -32602, "a document that is nowhere is InvalidParams")
        c.send({"jsonrpc": "2.0", "id": [1], "method": "shutdown"})
        r = c.wait_for(lambda m: "error" in m and m.get("id") is None)
        check(r["error"]["code"] == -32600, "an id that is a list is InvalidRequest")

        # A file that disappears: the include is closed and removed on disk.
        c.notify("textDocument/didClose", {"textDocument": {"uri": defs_uri}})
        os.remove(defs_path)
        c.drop_diagnostics()
        c.notify("workspace/didChangeWatchedFiles", {"changes": [{"uri": defs_uri, "type": 3}]})
        d = c.diagnostics(main_uri)
        check(any(x["code"] == "incsrc-open" and x["range"]["start"]["line"] == 2 for x in d),
              "a removed include is reported at its INCSRC line: %r" % d)
        r = c.request("textDocument/hover", at(defs_uri, 0, 0))
        check(r.get("error", {}).get("code") == -32602, "a request on the removed file is an error")
        r = c.request("textDocument/hover", at(main_uri, 3, 9))
        check("result" in r and r["result"] is not None, "the server still answers after all that")

        r = c.request("shutdown", None)
        check(r.get("result", 1) is None, "shutdown answers null")
        r = c.request("textDocument/hover", at(main_uri, 3, 9))
        check(r["error"]["code"] == -32600, "requests after shutdown are refused")
        c.notify("exit", None)
        check(c.close() == 0, "exit after shutdown ends with status 0")
    finally:
        if c.proc.poll() is None:
            c.proc.kill()
        shutil.rmtree(work, ignore_errors=True)
    return check.summary()


if __name__ == "__main__":
    sys.exit(main())
