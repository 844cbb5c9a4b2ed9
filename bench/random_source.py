#!/usr/bin/env python3
"""Writes a small random koble source that mixes valid and invalid statements.

Usage: random_source.py --seed N --out DIR [--lines N]

Unlike generate_source.py, which writes sources that assemble cleanly, this
one aims at the error paths too: undefined and forward symbols, branches out
of range, bad operands and addressing modes, every directive with good and bad
operands, INCSRC and INCBIN of present, missing and nested files, long lines,
tabs, CRLF and Ctrl-Z, ORG/PAD/BASE, INTERRUPTS tables, now and then a symbol
table overflow or an output file that cannot be created. The same seed always
gives the same folder.

The folder gets the main source and the files it includes. The parameters for
the run (the source as named on the command line, and sometimes an extra
option) are printed on standard output, one per line.
"""

import argparse
import os
import random

ACC = ["ADC", "AND", "CMP", "EOR", "LDA", "ORA", "SBC", "STA"]
INDEX = ["STX", "STY", "LDX", "LDY", "CPX", "CPY", "ASL", "LSR", "ROL", "ROR", "INC", "DEC",
         "BIT", "STZ", "TSB", "TRB"]
JUMPS = ["JMP", "JML", "JSR", "JSL"]
BRANCHES = ["BCC", "BCS", "BEQ", "BMI", "BNE", "BPL", "BRA", "BVC", "BVS"]
IMPLIED = ["BRK", "CLC", "CLD", "CLI", "CLV", "DEX", "DEY", "INX", "INY", "NOP", "PHA", "PHB",
           "PHD", "PHK", "PHP", "PHX", "PHY", "PLA", "PLB", "PLD", "PLP", "PLX", "PLY", "RTI",
           "RTL", "RTS", "SEC", "SED", "SEI", "STP", "SWA", "TAD", "TAS", "TAX", "TAY", "TCD",
           "TCS", "TDA", "TDC", "TSA", "TSC", "TSX", "TXA", "TXS", "TXY", "TYA", "TYX", "WAI",
           "XBA", "XCE"]
# Words that are no mnemonic here, or only half of one.
BAD_WORDS = ["COP", "WDM", "COUNTR", "VERSIO", "INTERR", "LDQ", "MOVE", "DCB.W", "ORG.L", "DSX"]
DATA = ["DCB", "DB", "DC.B", "DCW", "DW", "DC.W", "DCD", "DD", "DC.D"]
RESERVE = ["DSB", "DS.B", "DSW", "DS.W", "DSD", "DS.D"]
OPERATORS = ["*", "/", ".MOD.", "&", "<<", ">>", "+", "-", "|", ".XOR."]
SUFFIXES = ["", "", "", "", ".B", ".W", ".L", ".V", ".X", "."]
VECTORS = ["ALL", "NMI", "RESET", "RES", "BREAK", "ABORT", "ABO", "COP", "IRQ", "BRK", "FOO"]
WORDS = ["LOOP", "INIT", "DRAW", "WAIT", "COPY", "FADE", "MAIN", "TABLE", "PTR", "COUNT", "SCORE",
         "A_VERY_LONG_SYMBOL_NAME_1", "A_VERY_LONG_SYMBOL_NAME_2", "_TMP", "x1", "Mixed"]
TEXTS = ["HELLO", "Game Over", "A,B", "it's", "say \"hi\"", ":;", "", "x" * 40]


class Writer:
    def __init__(self, rng):
        self.r = rng
        self.names = [self.r.choice(WORDS) + str(i) for i in range(self.r.randint(4, 30))]
        self.defined = []          # names defined so far in the text
        self.anon = 0              # anonymous levels in use
        self.bank = 0
        self.files = {}            # name -> bytes
        self.includes = []         # names INCSRC may name
        self.chaos = rng.choice([0.03, 0.1, 0.3, 0.6, 1.0])   # share of statements drawn from everything

    # Operands ---------------------------------------------------------------

    def number(self):
        r = self.r
        k = r.randrange(14)
        if k < 3:
            return str(r.choice([0, 1, 2, 5, 16, 100, 255, 256, 1000, 65535, 65536]))
        if k < 6:
            return "$" + "%X" % r.choice([0x12, 0xFF, 0x100, 0x1234, 0x8000, 0xFFFF, 0x7E2000,
                                          0x123456, 0xFFFFFF, 0x1000000, 0xFFFFFFFF])
        if k == 6:
            return "$%0*X" % (r.randint(1, 9), r.randrange(0, 1 << 32))
        if k == 7:
            return "%" + bin(r.randrange(0, 1 << r.randint(1, 33)))[2:]
        if k == 8:
            return r.choice(["'A'", "'AB'", '"Z"', "'+'", "''", "'ABC'"])
        if k == 9:
            return r.choice(["-5", "-1", "2147483647", "2147483648", "-2147483648", "99999999999"])
        if k == 10:
            return r.choice(["12Z", "$G1", "%102", "2ND", "$"])
        if k == 11:
            return r.choice(["<", ">"]) + self.number()
        return str(r.randrange(0, 300))

    def symbol(self):
        r = self.r
        k = r.randrange(10)
        if k < 5 and self.defined:
            return r.choice(self.defined)
        if k < 8:
            return r.choice(self.names)       # maybe later, maybe never
        return r.choice(["UNDEFINED", "NOWHERE", "A", "X", "MY.LABEL", "*"])

    def atom(self):
        return self.symbol() if self.r.random() < 0.4 else self.number()

    def expression(self, depth=0):
        r = self.r
        parts = [self.atom()]
        for _ in range(r.choice([0, 0, 0, 1, 1, 2, 3])):
            parts.append(r.choice(OPERATORS))
            parts.append("0" if r.random() < 0.05 else self.atom())
        text = "".join(parts)
        if depth < 2 and r.random() < 0.15:
            text = "(" + self.expression(depth + 1) + ")" + (r.choice(OPERATORS) + self.atom()
                                                              if r.random() < 0.5 else "")
        if r.random() < 0.03:
            text = r.choice(["(", ")", "+", "*", "(-3)+", "(("]) + text
        return text

    def address(self):
        r = self.r
        if r.random() < 0.5:
            return self.expression()
        return "$" + "%X" % r.choice([r.randrange(0x100), r.randrange(0x100, 0x10000),
                                      r.randrange(0x10000, 0x1000000), (self.bank << 16) | r.randrange(0x8000, 0x10000)])

    def operand(self, forms):
        e = self.address()
        form = self.r.choice(forms)
        return form.replace("e", e, 1)

    # Statements -------------------------------------------------------------

    def instruction(self):
        r = self.r
        group = r.randrange(9)
        suffix = r.choice(SUFFIXES)
        if group < 3:
            m = r.choice(ACC)
            forms = ["#e", "e", "e,X", "e,Y", "e,S", "(e)", "(e,X)", "(e),Y", "(e,S),Y", "[e]",
                     "[e],Y", "e,Z", "[e,X]"]
            return m + suffix, ("#" + self.expression() if r.random() < 0.3 else self.operand(forms))
        if group < 5:
            m = r.choice(INDEX)
            forms = ["#e", "e", "e,X", "e,Y", "A", "", "(e)"]
            op = self.operand(forms)
            return m + suffix, op
        if group == 5:
            m = r.choice(JUMPS)
            return m + suffix, self.operand(["e", "(e)", "(e,X)", "[e]", "e"])
        if group == 6:
            m = r.choice(IMPLIED)
            return m + (suffix if r.random() < 0.2 else ""), (self.number() if r.random() < 0.1 else "")
        if group == 7:
            m = r.choice(["MVN", "MVP", "PEA", "PEI", "PER", "REP", "SEP"])
            op = {"MVN": "$7E,$00", "MVP": "$00,$7E", "PEA": self.expression(), "PEI": "($12)",
                  "PER": "#" + self.expression(), "REP": "#$30", "SEP": "#$20"}[m]
            if r.random() < 0.3:
                op = r.choice(["$12", "#$123", "$7E", "$100,$1", "", self.expression()])
            return m, op
        return self.branch()

    def branch(self):
        r = self.r
        m = r.choice(BRANCHES + ["BRL"])
        k = r.randrange(6)
        if k == 0 and self.anon:
            return m, r.choice(["-", "+"]) * r.randint(1, self.anon)
        if k == 1:
            return m, r.choice(["-", "+", "--", "++", "+++", "-" * 17])
        if k == 2:
            return m, "*"
        if k == 3:
            return m, "$" + "%X" % r.randrange(0x8000, 0x10000)
        return m, self.symbol()

    def data(self):
        r = self.r
        items = []
        for _ in range(r.randint(1, 12)):
            if r.random() < 0.2:
                t = r.choice(TEXTS)
                q = r.choice(['"', "'"])
                items.append(q + t + (q if r.random() < 0.95 else ""))
            else:
                items.append(self.expression())
        if r.random() < 0.05:
            items = [str(r.randrange(256))] * r.randint(100, 300)   # past 256 bytes or 255 chars
        sep = ", " if r.random() < 0.04 else ","
        return r.choice(DATA), sep.join(items)

    def reserve(self):
        r = self.r
        count = r.choice([str(r.randrange(0, 40)), str(r.randrange(0, 40)), self.symbol(),
                          "32768", "32769", "-1", self.expression()])
        return r.choice(RESERVE), count

    def placement(self):
        r = self.r
        k = r.randrange(5)
        if k == 0:
            self.bank += r.choice([0, 0, 1, 1, 2])
            return "ORG", "$%X" % ((self.bank << 16) | r.randrange(0x8000, 0x10000))
        if k == 1:
            return "ORG", r.choice(["$4000", "$%X" % r.randrange(0x8000, 0x10000), self.symbol(),
                                    "$1000000", ""])
        if k == 2:
            self.bank += 1
            return "PAD", ""
        if k == 3:
            return "PAD", r.choice(["$%X" % r.randrange(0x8000, 0x10000), "$7000", "$10000", self.symbol()])
        return "BASE", r.choice(["$7E2000", "$0000", "$1000000", "$%X" % r.randrange(0, 0x1000000),
                                 self.symbol()])

    def header(self):
        r = self.r
        k = r.randrange(3)
        if k == 0:
            return r.choice(["NAME", "NAM", "TITLE", "TIT"]), r.choice(
                ['"Hello"', '"A TITLE LONGER THAN TWENTY"', "GAME", '"two words"', "'quoted'", "",
                 '"unclosed'])
        if k == 1:
            return r.choice(["VERSION", "VER"]), r.choice(["1", "2", "0", "256", self.expression(), ""])
        return r.choice(["COUNTRY", "COU"]), r.choice(["0", "1", "13", "300", self.expression(), ""])

    def include_source(self):
        r = self.r
        k = r.randrange(8)
        if k < 4 and self.includes:
            name = r.choice(self.includes)
            return r.choice(["INCSRC", "SRC"]), r.choice([name, name.upper(), '"%s"' % name,
                                                          name.replace("/", "\\")])
        return r.choice(["INCSRC", "SRC"]), r.choice(["missing.asm", "SELF.ASM", "DEEP0.ASM",
                                                      '"Missing.Asm"', "sub", ""])

    def include_binary(self):
        r = self.r
        return r.choice(["INCBIN", "BIN"]), r.choice(["data.bin", "DATA.BIN", '"data.bin"', '"DATA.BIN"',
                                                      "big.bin", "empty.bin", "missing.bin", "sub",
                                                      "sub\\inner.bin", ""])

    def definition(self):
        r = self.r
        name = r.choice(self.names) if r.random() < 0.9 else r.choice(
            ["MY.LABEL", "2ND", "BIN", "A", "END", "_"])
        self.defined.append(name)
        if r.random() < 0.15:
            return name, "", ""     # NAME alone: NAME EQU *
        return name, r.choice(["=", "EQU"]), r.choice([self.expression(), "*", self.number()])

    def interrupts(self):
        r = self.r
        lines = [self.line("", r.choice(["INTERRUPTS", "INT"]), "")]
        for _ in range(r.randint(1, 6)):
            k = r.randrange(10)
            if k == 0:
                lines.append("; a comment inside the table")
            elif k == 1:
                lines.append(self.line("", "NOP", ""))
            else:
                lines.append(self.line(r.choice(VECTORS), r.choice(["=", "EQU"]), self.expression()))
        if r.random() < 0.9:
            lines.append(self.line("", "END", ""))
        return lines

    # Lines ------------------------------------------------------------------

    def blank(self):
        return self.r.choice([" ", "  ", "\t", "        ", " \t "])

    def line(self, label, mnemonic, operand, comment=""):
        r = self.r
        text = label + self.blank() + mnemonic
        if operand:
            text += self.blank() + operand
        if comment:
            text += self.blank() + "; " + comment
        if r.random() < 0.1:
            text = text.lower()
        return text

    def label(self):
        r = self.r
        k = r.randrange(10)
        if k < 2:
            self.anon = max(self.anon, 1)
            level = r.choice([1, 1, 2, 3, 17])
            self.anon = max(self.anon, min(level, 16))
            return r.choice(["-", "+"]) * level + r.choice(["", "", "LOOP"])
        if k < 6:
            return ""
        name = r.choice(self.names)
        self.defined.append(name)
        return name + (":" if r.random() < 0.1 else "")

    def fresh_name(self):
        """A name of the pool not defined yet, now defined ("" when none is left)."""
        left = [n for n in self.names if n not in self.defined]
        if not left:
            return ""
        self.defined.append(left[0])
        return left[0]

    def tame(self):
        """A statement that assembles without an error, most of the time."""
        r = self.r
        k = r.randrange(8)
        label = self.fresh_name() if r.random() < 0.3 else ""
        if k == 0:
            return label, r.choice(IMPLIED), ""
        if k == 1:
            return label, r.choice(ACC[:7]), "#$%02X" % r.randrange(256)
        if k == 2:
            return label, r.choice(ACC + ["LDX", "LDY", "STZ", "INC"]), r.choice(
                ["$%02X" % r.randrange(256), "$%04X" % r.randrange(0x100, 0x8000), "$7E%04X" % r.randrange(0x10000)])
        if k == 3 and self.defined:
            return label, r.choice(["JMP", "JSR", "JSL", "LDA", "DW", "DD"]), r.choice(self.defined)
        if k == 4:
            return label, r.choice(BRANCHES), r.choice(["-", "*"] + self.defined[-2:])
        if k == 5:
            return label, r.choice(DATA[:3]), ",".join(str(r.randrange(256)) for _ in range(r.randint(1, 8)))
        if k == 6:
            name = self.fresh_name()
            if name:
                return name, "=", "$%X" % r.randrange(0x10000)
        return label, "DW", "$%04X" % r.randrange(0x10000)

    def statement(self):
        """One statement as (label, mnemonic, operand)."""
        r = self.r
        if r.random() > self.chaos:
            return self.tame()
        k = r.randrange(100)
        if k < 40:
            return (self.label(),) + self.instruction()
        if k < 52:
            return (self.label(),) + self.data()
        if k < 60:
            return self.definition()
        if k < 64:
            return (self.label(),) + self.reserve()
        if k < 68:
            return ("",) + self.placement()
        if k < 71:
            return ("", "END", "")
        if k < 74:
            return ("",) + self.header()
        if k < 78:
            return ("",) + self.include_source()
        if k < 81:
            return ("",) + self.include_binary()
        if k < 85:
            return (self.label(), r.choice(BAD_WORDS), r.choice(["", "$12"]))
        if k < 88:
            return (self.label(), "LDA", "#1 + 2")
        return (self.label(), "", "")

    def lines(self, count):
        r = self.r
        out = []
        while len(out) < count:
            k = r.randrange(100) if r.random() < self.chaos else 99
            if k < 3:
                out.extend(self.interrupts())
            elif k < 6:
                out.append(r.choice(["", "; only a comment", ":", ": NOP", "*", "   ; indented"]))
            elif k < 9:
                parts = [self.statement() for _ in range(r.randint(2, 4))]
                out.append(" : ".join(self.line(*p).strip() if i else self.line(*p)
                                      for i, p in enumerate(parts)))
            elif k < 11:
                # Past 255 characters, after the tabs are expanded or as written.
                head = self.line(*self.statement())
                out.append(head + "\t" * r.randint(0, 30) + " ; " + "x" * r.randint(150, 300))
            elif k < 12:
                out.append(" DB " + ",".join(str(i % 256) for i in range(r.randint(60, 90))))
            elif k < 13:
                out.append(" NAME \"DON'T PANIC\" : NOP")
            elif k < 14:
                out.append(" DB \"caf\xe9\",$" + "%X" % r.randrange(256) + " ; \xff\x01")
            else:
                label, mnemonic, operand = self.statement()
                comment = r.choice(["", "", "", "a comment: with colon", "it's"])
                out.append(self.line(label, mnemonic, operand, comment))
        return out

    @staticmethod
    def encode(lines, style, rng):
        eol = {"lf": "\n", "crlf": "\r\n", "cr": "\r"}[style]
        text = eol.join(lines)
        if rng.random() < 0.8:
            text += eol
        data = text.encode("latin-1", "replace")
        if rng.random() < 0.05:
            cut = rng.randrange(len(data) + 1)
            data = data[:cut] + b"\x1a" + data[cut:]      # the rest is past the end of the text
        return data


def pattern(n, seed):
    return bytes((i * 7 + seed + i // 251) & 0xFF for i in range(n))


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--seed", type=int, required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--lines", type=int, default=0, help="lines of the main source (default: random)")
    a = p.parse_args()
    r = random.Random(a.seed)
    w = Writer(r)
    os.makedirs(a.out, exist_ok=True)

    def put(name, data):
        path = os.path.join(a.out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    style = lambda: r.choice(["lf", "lf", "lf", "crlf", "crlf", "cr"])

    # Files to include: a few small sources (one in a folder), binaries of
    # several sizes, a chain deeper than the nesting limit and a self include.
    put("data.bin", pattern(r.randint(1, 300), a.seed))
    put("empty.bin", b"")
    if r.random() < 0.5:
        put("big.bin", pattern(r.choice([32768, 33000, 70000]), a.seed))
    os.makedirs(os.path.join(a.out, "sub"), exist_ok=True)
    put("sub/inner.bin", pattern(20, a.seed + 1))
    for i in range(r.randint(0, 3)):
        name = r.choice(["part%d.asm" % i, "sub/part%d.asm" % i, "Part%d.ASM" % i])
        w.includes.append(name)
    for name in w.includes:
        put(name, Writer.encode(w.lines(r.randint(1, 12)), style(), r))
    depth = r.choice([3, 8, 9])
    for i in range(depth):
        put("deep%d.asm" % i, (" DB %d\n INCSRC DEEP%d.ASM\n" % (i, i + 1)).encode())
    put("self.asm", b" DB 1\n INCSRC SELF.ASM\n DB 2\n")

    lines = []
    if r.random() < 0.7:
        lines.append(" ORG $%X" % r.choice([0x8000, 0x8000, 0x8100, 0x18000, 0xC000]))
    if r.random() < 0.02:
        # A full symbol table: the run stops at the 8193rd symbol.
        lines += ["S%d = %d" % (i, i) for i in range(r.choice([8191, 8192, 8193, 8200]))]
    count = a.lines or r.choice([5, 20, 40, 80, 150])
    lines += w.lines(count)
    if r.random() < 0.7:
        lines.append(" INTERRUPTS")
        lines.append("RESET = " + (w.defined[0] if w.defined else "$8000"))
        lines.append(" END")

    # How the run names the source.
    k = r.randrange(12)
    extra = []
    if k < 6:
        main_name, arg = "main.asm", "main.asm"
    elif k == 6:
        main_name, arg = "main.asm", "main"
    elif k == 7:
        main_name, arg = "main.asm", "MAIN.ASM"
    elif k == 8:
        main_name, arg = "src/game.asm", r.choice(["src/game.asm", "src\\game.asm", "SRC/GAME"])
    elif k == 9:
        main_name, arg = "demo.old.asm", "demo.old.asm"
    elif k == 10:
        main_name, arg = "main.asm", "main.asm"
        extra = [r.choice(["-x", "/l", "-L", "-f", "-s", "--", "-"])]
    else:
        main_name, arg = "main.asm", r.choice(["nothere.asm", "main.bin", "sub"])
    put(main_name, Writer.encode(lines, style(), r))
    if r.random() < 0.03:
        # An output that cannot be created: a folder holds its name.
        base = os.path.splitext(main_name)[0].split(".")[0]
        os.makedirs(os.path.join(a.out, base + r.choice([".lst", ".sym", ".bin", ".err"])), exist_ok=True)
    if r.random() < 0.02:
        main_name, arg = "game.bin", "game.bin"       # a source its own output would replace
        put(main_name, b" NOP\n")
    for x in [arg] + extra:
        print(x)


if __name__ == "__main__":
    main()
