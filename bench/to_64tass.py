#!/usr/bin/env python3
"""Writes a benchmark source in 64tass's syntax, for the paired comparison.

Reads the koble sources that bench/generate_source.py and bench/generate_shapes.py
write (the main file and everything it includes) and writes the same program for
64tass into another folder, file for file, so that 64tass's flat output (-f) holds
the same bytes as koble's object file.

It handles the part of the language the generators use. Every statement is sized
by koble's rules (an operand's value decides its size), so the translator keeps the
LocationCounter itself; where 64tass would choose another size it writes the size
out (@b, @w, @l, @w #, or the ,b / ,k forms for an absolute address outside bank 0).
Symbol values come from the folder's expected_symbols.txt (forward references);
every label the translator meets is checked against it. Object placement: at each
ORG, PAD and bank change "* = address" sets the program counter and ".offs" puts the
compile offset at the address's place in the object file (the LoROM bank halves one
after the other), so that placement needs no blocks that would have to close in the
same file.

  bench/to_64tass.py SOURCE_FOLDER OUT_FOLDER [--main bench.asm]
"""

import argparse
import os
import re
import sys

IMPLIED = {
    "BRK", "CLC", "CLD", "CLI", "CLV", "DEX", "DEY", "INX", "INY", "NOP", "PHA", "PHB", "PHD", "PHK",
    "PHP", "PHX", "PHY", "PLA", "PLB", "PLD", "PLP", "PLX", "PLY", "RTI", "RTL", "RTS", "SEC", "SED",
    "SEI", "STP", "SWA", "TAD", "TAS", "TAX", "TAY", "TCD", "TCS", "TDA", "TDC", "TSA", "TSC", "TSX",
    "TXA", "TXS", "TXY", "TYA", "TYX", "WAI", "XBA", "XCE",
}
# The aliases that 64tass does not know.
ALIASES = {"SWA": "XBA", "TAD": "TCD", "TAS": "TCS", "TDA": "TDC", "TSA": "TSC"}
ACC_GROUP = {"ADC", "AND", "CMP", "EOR", "LDA", "ORA", "SBC", "STA"}
BRANCHES = {"BCC", "BCS", "BEQ", "BMI", "BNE", "BPL", "BRA", "BVC", "BVS"}
SHIFTS = {"ASL", "LSR", "ROL", "ROR", "INC", "DEC"}
DP, ABS, LONG = 1, 2, 3
# Sizes an address form allows: (mnemonic group, index) -> sizes.
FORMS = {}
for m in ACC_GROUP:
    FORMS[(m, "")] = (DP, ABS, LONG)
    FORMS[(m, "X")] = (DP, ABS, LONG)
    FORMS[(m, "Y")] = (ABS,)
for m in SHIFTS | {"BIT", "STZ", "LDY"}:
    FORMS[(m, "")] = (DP, ABS)
    FORMS[(m, "X")] = (DP, ABS)
FORMS[("LDX", "")] = (DP, ABS)
FORMS[("LDX", "Y")] = (DP, ABS)
FORMS[("STX", "")] = (DP, ABS)
FORMS[("STX", "Y")] = (DP,)
FORMS[("STY", "")] = (DP, ABS)
FORMS[("STY", "X")] = (DP,)
for m in ("CPX", "CPY", "TSB", "TRB"):
    FORMS[(m, "")] = (DP, ABS)
IMMEDIATE = ACC_GROUP - {"STA"} | {"LDX", "LDY", "CPX", "CPY", "BIT"}

DATA = {"DCB": 1, "DB": 1, "DC.B": 1, "DCW": 2, "DW": 2, "DC.W": 2, "DCD": 4, "DD": 4, "DC.D": 4}
RESERVE = {"DSB": 1, "DS.B": 1, "DSW": 2, "DS.W": 2, "DSD": 4, "DS.D": 4}
HEADER = {"NAME", "NAM", "TITLE", "TIT", "VERSION", "VER", "COUNTRY", "COU"}
DIRECTIVES = set(DATA) | set(RESERVE) | HEADER | {
    "ORG", "PAD", "BASE", "BAS", "END", "INCBIN", "BIN", "INCSRC", "SRC", "INTERRUPTS", "INT", "EQU", "="}
MNEMONICS = IMPLIED | ACC_GROUP | BRANCHES | SHIFTS | {
    "BIT", "STZ", "LDX", "LDY", "STX", "STY", "CPX", "CPY", "TSB", "TRB", "JMP", "JML", "JSR", "JSL",
    "BRL", "MVN", "MVP", "PEA", "PEI", "PER", "REP", "SEP"}


class TranslateError(Exception):
    pass


# ------------------------------------------------------------------ expressions
# koble applies one operator kind at a time in this order, left to right; a
# subtraction is the addition of a negated operand.
ORDER = ["*", "/", ".MOD.", "&", "<<", ">>", "+", "|", ".XOR."]
PEER_OP = {".MOD.": "%", ".XOR.": "^"}
TOKEN = re.compile(r"\s*(\.MOD\.|\.XOR\.|<<|>>|[-+*/&|()<>]|\$[0-9A-Fa-f]+|%[01]+|[0-9][0-9A-Za-z_]*"
                   r"|[A-Za-z_][A-Za-z0-9_]*|'[^']*'|\"[^\"]*\")", re.I)


def tokens(text):
    out, i = [], 0
    while i < len(text):
        m = TOKEN.match(text, i)
        if not m or m.end() == i:
            raise TranslateError("cannot read expression %r" % text)
        out.append(m.group(1))
        i = m.end()
    return out


def char_value(text):
    body = text[1:-1]
    if not 1 <= len(body) <= 2:
        raise TranslateError("character constant %r" % text)
    return sum(ord(c) << (8 * i) for i, c in enumerate(body))


PARSED = {}


def parse(text):
    """The Expr of a text; data lists repeat the same small numbers over and over."""
    e = PARSED.get(text)
    if e is None:
        if len(PARSED) > 100000:
            PARSED.clear()
        e = PARSED[text] = Expr(text)
    return e


class Expr:
    """A parsed koble expression: a tree of ("num", value, text), ("sym", name),
    ("lo"/"hi"/"neg", node) and ("op", operator, left, right)."""

    def __init__(self, text):
        self.toks = [t.upper() if t[0] not in "'\"" else t for t in tokens(text)]
        self.i = 0
        self.tree = self.group()
        if self.i != len(self.toks):
            raise TranslateError("cannot read expression %r" % text)

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else None

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def term(self):
        t = self.take()
        if t is None:
            raise TranslateError("expression ends early")
        if t == "-":
            return ("neg", self.term())
        if t == "<":
            return ("lo", self.term())
        if t == ">":
            return ("hi", self.term())
        if t == "(":
            inner = self.group()
            if self.take() != ")":
                raise TranslateError("missing )")
            return inner
        if t[0] in "'\"":
            return ("num", char_value(t), "$%X" % char_value(t))
        if t[0] == "$":
            return ("num", int(t[1:], 16), t)
        if t[0] == "%":
            return ("num", int(t[1:], 2), t)
        if t[0].isdigit():
            if not t.isdigit():
                raise TranslateError("number %r" % t)
            return ("num", int(t), t)
        return ("sym", t[:18])

    def group(self):
        items = [self.term()]
        ops = []
        while self.peek() not in (None, ")"):
            op = self.take()
            if op == "-":
                ops.append("+")
                items.append(("neg", self.term()))
                continue
            if op not in ORDER:
                raise TranslateError("operator %r" % op)
            ops.append(op)
            items.append(self.term())
        for kind in ORDER:
            j = 0
            while j < len(ops):
                if ops[j] == kind:
                    items[j:j + 2] = [("op", kind, items[j], items[j + 1])]
                    del ops[j]
                else:
                    j += 1
        return items[0]


def evaluate(node, symbols, lc):
    kind = node[0]
    if kind == "num":
        return node[1]
    if kind == "sym":
        if node[1] not in symbols:
            raise KeyError(node[1])
        return symbols[node[1]]
    if kind == "lo":
        return evaluate(node[1], symbols, lc) & 0xFF
    if kind == "hi":
        return (evaluate(node[1], symbols, lc) >> 8) & 0xFF
    if kind == "neg":
        return -evaluate(node[1], symbols, lc)
    a, b = evaluate(node[2], symbols, lc), evaluate(node[3], symbols, lc)
    op = node[1]
    if op == "*":
        return a * b
    if op == "/":
        return 0 if b == 0 else int(a / b)
    if op == ".MOD.":
        return 0 if b == 0 else a - b * int(a / b)
    if op == "&":
        return a & b
    if op == "<<":
        return a << b
    if op == ">>":
        return (a & 0xFFFFFFFF) >> b
    if op == "+":
        return a + b
    if op == "|":
        return a | b
    return a ^ b


def peer_text(node, top=True):
    """64tass text of the tree; every inner operation in parentheses, so that the
    peer's binding order does not matter."""
    kind = node[0]
    if kind == "num":
        return node[2]
    if kind == "sym":
        return node[1]
    if kind in ("lo", "hi"):
        return "(%s%s)" % ("<" if kind == "lo" else ">", peer_text(node[1], False))
    if kind == "neg":
        inner = peer_text(node[1], False)
        return "-" + inner if top else "(-%s)" % inner
    op, a, b = node[1], node[2], node[3]
    if op == "+" and b[0] == "neg":
        text = "%s - %s" % (peer_text(a, False), peer_text(b[1], False))
    else:
        text = "%s %s %s" % (peer_text(a, False), PEER_OP.get(op, op), peer_text(b, False))
    return text if top else "(" + text + ")"


# ------------------------------------------------------------------ lines
def split_quoted(text, sep):
    """Parts of text between sep characters outside quotes."""
    parts, cur, quote = [], [], None
    for ch in text:
        if quote:
            cur.append(ch)
            if ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
            cur.append(ch)
        elif ch == sep:
            parts.append("".join(cur))
            cur = []
        else:
            cur.append(ch)
    parts.append("".join(cur))
    return parts


def statements(line):
    """(statement texts, comment) of a source line."""
    line = line.replace("\t", " " * 8)
    body, comment, quote = [], "", None
    for i, ch in enumerate(line):
        if quote:
            if ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
        elif ch == ";":
            body, comment = line[:i], line[i + 1:]
            break
    else:
        body = line
    if body[:1] == ":":
        body = " " + body[1:]
    return [s for s in split_quoted(body, ":")], comment.strip()


def fields(statement):
    words, cur, quote = [], [], None
    for ch in statement:
        if quote:
            cur.append(ch)
            if ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
            cur.append(ch)
        elif ch == " ":
            if cur:
                words.append("".join(cur))
                cur = []
        else:
            cur.append(ch)
    if cur:
        words.append("".join(cur))
    return words


def is_mnemonic(word):
    w = word.upper()
    if w in DIRECTIVES or w in ("COUNTRY", "VERSION", "INTERRUPTS"):
        return True
    base, _, suffix = w.partition(".")
    return len(w) <= 6 and base in MNEMONICS and (not suffix or suffix in ("B", "W", "L", "V"))


# ------------------------------------------------------------------ translator
class Translator:
    def __init__(self, src, out, symbols):
        self.src = src
        self.out = out
        self.symbols = symbols          # final values: labels and constants
        self.checked = set()
        self.lc = 0x008000
        self.in_interrupts = False
        self.minus = []                 # level of each - label so far, in order
        self.written = {}               # output name -> translated text
        self.variants = {}
        self.lines = 0
        self.depth = 0

    def find(self, name):
        """The file in the source folder that a name in the source stands for."""
        if name[:1] in "'\"" and name[-1:] == name[:1]:
            name = name[1:-1]
        for entry in os.listdir(self.src):
            if entry.lower() == name.lower():
                return entry
        raise TranslateError("no file %s in %s" % (name, self.src))

    # -- placement
    def phys(self, a):
        return ((a >> 16) & 0xFF) * 0x8000 + (a & 0xFFFF) - 0x8000

    def place(self, out, address):
        # The program counter is the address, the compile offset the place in the object file.
        out.append("        * = $%06X" % address)
        out.append("        .offs -$%X" % (address - self.phys(address)))
        self.lc = address

    def advance(self, out, n):
        """The bank rule: after a statement in the lower half of a bank, on to the upper half."""
        self.lc += n
        if not self.lc & 0x8000:
            self.place(out, self.lc | 0x8000)

    # -- values
    def value(self, expr):
        try:
            return evaluate(expr.tree, self.symbols, self.lc)
        except KeyError as e:
            raise TranslateError("symbol %s has no value" % e)

    def define(self, name, value):
        name = name.upper()[:18]
        if name in self.symbols and self.symbols[name] != value and name not in self.checked:
            raise TranslateError("%s is $%X here, $%X in the expected symbols" % (name, value, self.symbols[name]))
        self.symbols[name] = value
        self.checked.add(name)

    # -- operands
    def address_operand(self, mn, suffix, text):
        """(64tass operand, size in bytes) of an address operand of an instruction with sized forms."""
        index = ""
        m = re.fullmatch(r"(.*),([XYxy])", text)
        if m:
            text, index = m.group(1), m.group(2).upper()
        if (mn, index) not in FORMS:
            raise TranslateError("no form %s %s,%s" % (mn, text, index))
        forms = FORMS[(mn, index)]
        e = parse(text)
        v = self.value(e)
        same_bank = (v >> 16) & 0xFF == (self.lc >> 16) & 0xFF
        if suffix == "L" and LONG in forms:
            size = LONG
        elif suffix == "W" and ABS in forms:
            size = ABS
        elif suffix == "B" and DP in forms:
            size = DP
        elif 0 <= v <= 0xFF and DP in forms:
            size = DP
        elif (0 <= v <= 0xFFFF or same_bank) and ABS in forms:
            size = ABS
        elif 0 <= v <= 0xFFFFFF and LONG in forms:
            size = LONG
        else:
            raise TranslateError("operand %s out of range for %s" % (text, mn))
        # What 64tass picks by itself (direct page 0, data bank 0).
        if 0 <= v <= 0xFF and DP in forms:
            peer = DP
        elif 0 <= v <= 0xFFFF and ABS in forms:
            peer = ABS
        else:
            peer = LONG
        body = peer_text(e.tree)
        if body.startswith("("):
            body = "0 + " + body          # a leading parenthesis would make it indirect
        tail = "," + index.lower() if index else ""
        if size == peer:
            op = body
        elif size == DP:
            op = "@b " + body
        elif size == LONG:
            op = "@l " + body
        elif v <= 0xFFFF:
            op = "@w " + body
        else:
            op = "#(%s) & $ffff,b" % body  # absolute in this bank: data bank indexed
        return op + tail, size + 1

    def immediate(self, suffix, text):
        e = parse(text)
        v = self.value(e)
        if not 0 <= v <= 0xFFFF:
            raise TranslateError("immediate %s out of range" % text)
        wide = suffix in ("W", "L", "V") or v > 0xFF
        return ("@w #" if wide else "#") + peer_text(e.tree), 3 if wide else 2

    def instruction(self, mn, suffix, op):
        """(64tass statement, size) of one instruction."""
        low = ALIASES.get(mn, mn).lower()
        if mn in IMPLIED:
            if op:
                raise TranslateError("operand on %s" % mn)
            return low, 1
        if mn in SHIFTS and op.upper() in ("", "A"):
            return low + " a", 1
        if op.startswith("#") and mn in IMMEDIATE:
            text, size = self.immediate(suffix, op[1:])
            return "%s %s" % (low, text), size
        if mn in ("REP", "SEP"):
            return "%s #%s" % (low, peer_text(parse(op[1:]).tree)), 2
        if mn in BRANCHES or mn == "BRL":
            if re.fullmatch(r"-+", op):
                return "%s %s" % (low, op), 3 if mn == "BRL" else 2
            return "%s %s" % (low, peer_text(parse(op).tree)), 3 if mn == "BRL" else 2
        if mn in ("MVN", "MVP"):
            dst, src = split_quoted(op, ",")
            # koble writes destination,source; 64tass source,destination.
            return "%s #%s,#%s" % (low, peer_text(parse(src).tree), peer_text(parse(dst).tree)), 3
        if mn == "PEA":
            return "pea " + peer_text(parse(op).tree), 3
        if mn == "PEI":
            m = re.fullmatch(r"\((.*)\)", op)
            return "pei (%s)" % peer_text(parse(m.group(1)).tree), 2
        if mn == "PER":
            e = parse(op[1:])
            return "per #(* + 3 + %s) & $ffff,k" % peer_text(e.tree, False), 3
        if mn in ("JMP", "JSR", "JML", "JSL"):
            return self.jump(mn, op)
        if mn in ACC_GROUP:
            for pattern, form in ((r"\[(.*)\]", "[%s]"), (r"\[(.*)\],[Yy]", "[%s],y"),
                                  (r"\((.*),[Ss]\),[Yy]", "(%s,s),y"), (r"\((.*),[Xx]\)", "(%s,x)"),
                                  (r"\((.*)\),[Yy]", "(%s),y"), (r"\((.*)\)", "(%s)"), (r"(.*),[Ss]", "%s,s")):
                m = re.fullmatch(pattern, op)
                if m:
                    e = parse(m.group(1))
                    if not 0 <= self.value(e) <= 0xFF:
                        raise TranslateError("operand %s out of range" % op)
                    return "%s %s" % (low, form % peer_text(e.tree)), 2
        text, size = self.address_operand(mn, suffix, op)
        return "%s %s" % (low, text), size

    def jump(self, mn, op):
        low = mn.lower()
        m = re.fullmatch(r"\((.*),[Xx]\)", op)
        if m:
            e = parse(m.group(1))
            v = self.value(e)
            if (v >> 16) == (self.lc >> 16):
                return "%s (%s,x)" % (low, peer_text(e.tree)), 3
            return "%s (#(%s) & $ffff,k,x)" % (low, peer_text(e.tree)), 3
        m = re.fullmatch(r"\((.*)\)", op)
        if m:
            inner = peer_text(parse(m.group(1)).tree)
            if mn == "JML":
                return "jml [%s]" % inner, 3
            return "jmp (%s)" % inner, 3
        e = parse(op)
        v = self.value(e)
        if mn in ("JML", "JSL"):
            return "%s %s" % (low, peer_text(e.tree)), 4
        if 0 <= v <= 0xFFFF or (v >> 16) == (self.lc >> 16):
            if (v >> 16) == (self.lc >> 16):
                return "%s %s" % (low, peer_text(e.tree)), 3
            return "%s #(%s) & $ffff,k" % (low, peer_text(e.tree)), 3
        return "%s %s" % ("jsl" if mn == "JSR" else "jml", peer_text(e.tree)), 4

    def data(self, width, op):
        """(64tass lines, size) of a DCB/DCW/DCD list."""
        elems = split_quoted(op, ",")
        runs, size = [], 0            # [directive, [elements]]
        for el in elems:
            if el[:1] in "'\"":
                body = el[1:-1]
                size += len(body) * width
                if width == 1:
                    item, word = ('"%s"' % body if '"' not in body else "'%s'" % body), ".text"
                else:
                    word = ".word" if width == 2 else ".dword"
                    chars = ["$%X" % ord(c) for c in body]
                    if runs and runs[-1][0] == word:
                        runs[-1][1].extend(chars)
                    else:
                        runs.append([word, chars])
                    continue
            else:
                e = parse(el)
                v = self.value(e)
                limit = {1: 0xFF, 2: 0xFFFF, 4: 0xFFFFFFFF}[width]
                if not 0 <= v <= limit:
                    raise TranslateError("data value %s out of range" % el)
                item = peer_text(e.tree)
                size += width
                word = {1: ".byte", 2: ".word", 4: ".dword"}[width]
                # .text writes a hexadecimal number with all its digits: only plain decimal
                # numbers join a text.
                if width == 1 and el.isdigit() and runs and runs[-1][0] == ".text":
                    word = ".text"
            if runs and runs[-1][0] == word:
                runs[-1][1].append(item)
            elif word == ".text" and runs and runs[-1][0] == ".byte" and all(x.isdigit() for x in runs[-1][1]):
                runs[-1][0] = ".text"
                runs[-1][1].append(item)
            else:
                runs.append([word, [item]])
        return ["%s %s" % (word, ", ".join(items)) for word, items in runs], size

    # -- files
    def statement(self, words, out, label_out):
        """Translates one statement (label already split off) into out; returns nothing."""
        mn_word = words[0]
        mn_up = mn_word.upper()
        op = words[1] if len(words) > 1 else ""
        if len(words) > 2:
            raise TranslateError("too many fields: %s" % " ".join(words))
        if mn_up in DATA:
            texts, size = self.data(DATA[mn_up], op)
            out.append(label_out(texts[0]))
            out.extend("        " + t for t in texts[1:])
            self.advance(out, size)
            return
        if mn_up in RESERVE:
            e = parse(op)
            n = self.value(e) * RESERVE[mn_up]
            count = peer_text(e.tree) if RESERVE[mn_up] == 1 else "%s * %d" % (peer_text(e.tree, False),
                                                                              RESERVE[mn_up])
            out.append(label_out(".fill %s, 0" % count))
            self.advance(out, n)
            return
        if mn_up in ("INCBIN", "BIN"):
            name = self.find(op)
            out.append(label_out('.binary "%s"' % name))
            self.advance(out, os.path.getsize(os.path.join(self.src, name)))
            return
        if mn_up in ("INCSRC", "SRC"):
            head = label_out("")
            if head:
                out.append(head)
            name = self.find(op)
            out.append('        .include "%s"' % self.file(name))
            return
        if mn_up in HEADER or mn_up in ("COUNTRY", "VERSION"):
            out.append(label_out("; (cartridge header) %s %s" % (mn_word, op)))
            return
        if mn_up in ("ORG", "PAD"):
            if mn_up == "ORG":
                target = self.value(parse(op))
            elif op:
                target = (self.lc & 0xFF0000) | self.value(parse(op))
            else:
                target = ((self.lc >> 16) + 1) << 16 | 0x8000
            if target < self.lc or not target & 0x8000:
                raise TranslateError("ORG/PAD to $%X from $%X" % (target, self.lc))
            out.append(label_out("; %s %s" % (mn_word, op)))
            self.place(out, target)
            return
        if mn_up in ("INTERRUPTS", "INT"):
            self.in_interrupts = True
            out.append(label_out("; (interrupt table)"))
            return
        if mn_up in ("BASE", "BAS", "END"):
            raise TranslateError("%s is not translated" % mn_up)
        base, _, suffix = mn_up.partition(".")
        text, size = self.instruction(base, suffix, op)
        out.append(label_out(text))
        self.advance(out, size)

    def line(self, line, out):
        self.lines += 1
        parts, comment = statements(line)
        if self.in_interrupts:
            if parts and fields(parts[0])[:1] and fields(parts[0])[0].upper() == "END":
                self.in_interrupts = False
            out.append(";" + line)
            return
        emitted = len(out)
        pending = []                      # a label waiting for its statement

        def with_label(text):
            head = pending.pop() if pending else ""
            if not text:
                return head
            return (head.ljust(8) if len(head) < 8 else head + " ") + text

        for n, part in enumerate(parts):
            words = fields(part)
            if not words:
                continue
            if not is_mnemonic(words[0]) or (len(words) > 1 and words[1].upper() in ("=", "EQU")):
                label = words[0].rstrip(":") if words[0][:1] not in "+-" else words[0]
                words = words[1:]
                if label[:1] in "+-":
                    sign = label[0]
                    level = min(16, len(label) - len(label.lstrip(sign)))
                    if sign == "+":
                        raise TranslateError("+ labels are not translated")
                    self.minus.append(level)
                    pending.append("-")
                elif words and words[0].upper() in ("=", "EQU"):
                    e = parse(words[1]) if words[1] != "*" else None
                    v = self.lc if e is None else self.value(e)
                    self.define(label, v)
                    out.append("%s = %s" % (label.ljust(12), "*" if e is None else peer_text(e.tree)))
                    continue
                else:
                    self.define(label, self.lc)
                    pending.append(label)
                if not words:
                    out.append(pending.pop())
                    continue
            words = [self.minus_reference(w) for w in words]
            self.statement(words, out, with_label)
        if pending:
            out.append(pending.pop())
        if comment:
            if len(out) > emitted:
                out[-1] = (out[-1].ljust(31) + " ; " + comment) if out[-1] else "; " + comment
            else:
                out.append("; " + comment)
        elif len(out) == emitted:
            out.append("")

    def minus_reference(self, word):
        """A - reference of level n becomes the count of - labels back to the latest of that level."""
        if word[:1] == "+" and (len(word) == 1 or word[1] == "+"):
            raise TranslateError("+ references are not translated")
        if word[:1] != "-":
            return word
        signs = len(word) - len(word.lstrip("-"))
        if signs == 1 and len(word) > 1:
            return word                   # -5: a number
        level = min(16, signs)
        for back in range(len(self.minus) - 1, -1, -1):
            if self.minus[back] == level:
                return "-" * (len(self.minus) - back)
        raise TranslateError("no - label of level %d" % level)

    def file(self, name):
        """Translates one source file; returns the output name (a variant when an
        inclusion translates differently from an earlier one)."""
        with open(os.path.join(self.src, name), newline="", encoding="latin-1") as f:
            data = f.read()
        eol = "\r\n" if "\r\n" in data else "\n"
        out = []
        top = self.depth == 0
        if top:
            out.append('        .cpu "65816"')
            self.place(out, 0x008000)
        self.depth += 1
        for number, line in enumerate(data.splitlines(), 1):
            try:
                self.line(line, out)
            except TranslateError as e:
                if str(e).startswith("in "):
                    raise
                raise TranslateError("in %s line %d (%r): %s" % (name, number, line, e))
        self.depth -= 1
        text = eol.join(out) + eol
        for variant in self.variants.get(name, []):
            if self.written[variant] == text:
                return variant
        variant = name if name not in self.variants else "%s.%d.asm" % (
            os.path.splitext(name)[0], len(self.variants[name]) + 1)
        self.variants.setdefault(name, []).append(variant)
        self.written[variant] = text
        return variant

    def write(self):
        os.makedirs(self.out, exist_ok=True)
        for name, text in self.written.items():
            with open(os.path.join(self.out, name), "w", newline="", encoding="latin-1") as f:
                f.write(text)


def read_symbols(folder):
    symbols = {}
    path = os.path.join(folder, "expected_symbols.txt")
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                name, value = line.split()
                symbols[name.upper()[:18]] = int(value)
    return symbols


def translate(src, out, main="bench.asm"):
    t = Translator(src, out, read_symbols(src))
    t.file(main)
    t.write()
    # The binary files the source includes, linked beside the translation.
    for entry in os.listdir(src):
        if entry.endswith(".bin") and entry != os.path.splitext(main)[0] + ".bin":
            link = os.path.join(out, entry)
            if not os.path.exists(link):
                os.symlink(os.path.relpath(os.path.join(src, entry), out), link)
    return t


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("source")
    p.add_argument("out")
    p.add_argument("--main", default="bench.asm")
    a = p.parse_args(argv)
    try:
        t = translate(a.source, a.out, a.main)
    except TranslateError as e:
        print("to_64tass: %s" % e, file=sys.stderr)
        return 1
    print("%s: %d lines translated into %d files" % (a.out, t.lines, len(t.written)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
