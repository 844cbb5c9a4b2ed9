# SPDX-License-Identifier: MIT
"""A small scripted LSP client for the tests and the benchmark: starts
`koble --lsp`, frames JSON-RPC messages, and waits for responses and
notifications with a time limit."""

import json
import os
import queue
import subprocess
import threading
import time


class LspClient:
    def __init__(self, koble, cwd):
        self.proc = subprocess.Popen([koble, "--lsp"], cwd=cwd, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.messages = queue.Queue()
        self.pending = []
        self.next_id = 1
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        out = self.proc.stdout
        while True:
            headers = {}
            while True:
                line = out.readline()
                if not line:
                    self.messages.put(None)
                    return
                line = line.decode("ascii").rstrip("\r\n")
                if not line:
                    break
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            body = out.read(int(headers["content-length"]))
            self.messages.put(json.loads(body))

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode("utf-8")
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params):
        self.send({"jsonrpc": "2.0", "method": method, "params": params})

    def request_async(self, method, params):
        rid = self.next_id
        self.next_id += 1
        self.send({"jsonrpc": "2.0", "id": rid, "method": method, "params": params})
        return rid

    def wait_for(self, predicate, timeout=20.0):
        """The first message (kept ones first) that predicate accepts."""
        for m in self.pending:
            if predicate(m):
                self.pending.remove(m)
                return m
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no such message in time")
            try:
                m = self.messages.get(timeout=left)
            except queue.Empty:
                raise TimeoutError("no such message in time")
            if m is None:
                raise EOFError("the server ended")
            if predicate(m):
                return m
            self.pending.append(m)

    def response(self, rid, timeout=20.0):
        return self.wait_for(lambda m: m.get("id") == rid and "method" not in m, timeout)

    def request(self, method, params, timeout=20.0):
        return self.response(self.request_async(method, params), timeout)

    def diagnostics(self, uri, timeout=20.0):
        m = self.wait_for(lambda m: m.get("method") == "textDocument/publishDiagnostics"
                          and m["params"]["uri"] == uri, timeout)
        return m["params"]["diagnostics"]

    def drop_diagnostics(self):
        self.pending = [m for m in self.pending if m.get("method") != "textDocument/publishDiagnostics"]

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            return self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return None


def uri_of(path):
    return "file://" + os.path.abspath(path)


class Checks:
    """The checks of one test script: each failure is printed and kept, so
    that a run shows all of them, and the script ends with the summary."""

    def __init__(self):
        self.failures = []

    def __call__(self, condition, what):
        if not condition:
            self.failures.append(what)
            print("FAIL:", what)

    def summary(self):
        """Prints the outcome; the script's exit status."""
        if self.failures:
            print("%d check(s) failed" % len(self.failures))
            return 1
        print("all checks passed")
        return 0
