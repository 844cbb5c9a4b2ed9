#!/usr/bin/env python3
"""Generates a large, realistic koble source for the benchmark.

The source is deterministic for a given set of parameters and seed, and it
assembles with Errors=0: the generator lays out every statement itself (the
size rules of the encoder and the directives), so it knows every address,
keeps branches in range, keeps each bank's code inside its 32 KB half and
never lets a size that depends on a forward reference differ between the last
two passes.

What it writes into the output folder:
  bench.asm     the main source (ORG, header directives, code, the interrupt table)
  defs.asm      "=" constants, included first (CRLF line ends, as from DOS)
  gfx.asm, sound.asm, sndtab.asm
                code and tables included once each (sndtab.asm from sound.asm)
  wait.asm      a small routine with anonymous labels, included many times
  font.bin, music.bin
                binary files for INCBIN
  manifest.json what the run must report: lines, symbols, end address, sizes
"""

import argparse
import bisect
import json
import os
import random
import sys

MAX_SYMBOLS = 8192

IMPLIED = ["CLC", "SEC", "CLI", "SEI", "CLD", "CLV", "INX", "INY", "DEX", "DEY", "TAX", "TAY",
           "TXA", "TYA", "TXY", "TYX", "TCD", "TDC", "TCS", "TSC", "XBA", "NOP", "PHA", "PLA",
           "PHX", "PLX", "PHY", "PLY", "PHP", "PLP", "PHB", "PLB", "PHD", "PLD", "PHK"]
ACC_GROUP = ["ADC", "AND", "CMP", "EOR", "LDA", "ORA", "SBC", "STA"]
BRANCHES = ["BCC", "BCS", "BEQ", "BMI", "BNE", "BPL", "BVC", "BVS", "BRA"]
LABEL_WORDS = ["INIT", "LOOP", "DRAW", "UPDATE", "SPRITE", "MUSIC", "SOUND", "PLAYER", "ENEMY",
               "SCROLL", "MENU", "JOYPAD", "DMA", "VRAM", "OAM", "CGRAM", "FADE", "WAIT", "TIMER",
               "COLLIDE", "SCORE", "LEVEL", "TILES", "MAP", "DECODE", "COPY", "CLEAR", "MATH"]
COMMENTS = ["set up the registers", "next entry", "loop until done", "keep the carry",
            "16-bit index", "8-bit accumulator", "wait for the blank", "store the result",
            "clear the flag", "table lookup", "advance the pointer", "save the state",
            "restore the state", "frame counter", "check the joypad", "copy one word",
            "high byte", "low byte", "bank byte", "end of list"]
TEXTS = ["PRESS START", "Game Over", "HIGH SCORE", "Level", "Player 1", "Player 2", "Continue?",
         "Thanks for playing", "Stage Clear", "Options", "Sound test", "PAUSED", "Ready!"]

# Constant kinds: value ranges of RAM variables, registers and numbers.
CONST_KINDS = {
    "dp": ("ZP", 0x00, 0xFF),
    "ram": ("WRAM", 0x0100, 0x1FFF),
    "long": ("LRAM", 0x7E2000, 0x7FFFFF),
    "reg": ("REG", 0x2100, 0x21FF),
    "imm8": ("K", 0x00, 0xFF),
    "imm16": ("W", 0x0100, 0xFFFF),
    "bank": ("BANK", 0x00, 0x7F),
}
HW_REGS = [("INIDISP", 0x2100), ("BGMODE", 0x2105), ("VMAIN", 0x2115), ("VMADDL", 0x2116),
           ("VMDATAL", 0x2118), ("CGADD", 0x2121), ("CGDATA", 0x2122), ("NMITIMEN", 0x4200),
           ("HVBJOY", 0x4212), ("MDMAEN", 0x420B), ("JOY1L", 0x4218)]


class GenerateError(Exception):
    pass


def size_sized(v, lc, nodp=False, noabs=False, nolong=False, suffix=""):
    """Operand bytes + opcode of an address operand (the encoder's size rule)."""
    if suffix == ".L":
        if nolong or not 0 <= v <= 0xFFFFFF:
            raise GenerateError("long")
        return 4
    if suffix == ".W":
        if not 0 <= v <= 0xFFFF:
            raise GenerateError("word")
        return 3
    if suffix == ".B" and not nodp:
        if not 0 <= v <= 0xFF:
            raise GenerateError("byte")
        return 2
    if 0 <= v <= 0xFF and not nodp:
        return 2
    if (0 <= v <= 0xFFFF or ((v >> 16) & 0xFF) == ((lc >> 16) & 0xFF)) and not noabs:
        return 3
    if 0 <= v <= 0xFFFFFF and not nolong:
        return 4
    raise GenerateError("out of range")


def size_sized_unknown(suffix=""):
    return {".L": 4, ".W": 3, ".B": 2}.get(suffix, 3)


def size_immediate(v, suffix=""):
    if not 0 <= v <= 0xFFFF:
        raise GenerateError("immediate")
    if suffix in (".W", ".L", ".V"):
        return 3
    return 2 if v <= 0xFF else 3


class Generator:
    def __init__(self, a):
        self.a = a
        self.rng = random.Random(a.seed)
        self.out = a.out
        n_const = a.constants
        self.n_labels = a.labels - n_const
        if a.labels > MAX_SYMBOLS - 8 or self.n_labels < 16:
            raise GenerateError("--labels must be between constants+16 and %d" % (MAX_SYMBOLS - 8))
        self.total_lines = a.lines
        self.region_lines = a.region_lines
        if self.total_lines // self.region_lines > 250:
            raise GenerateError("too many banks: raise --region-lines")
        self.region_limit = a.region_bytes

        # Emission state.
        self.line = 0                 # lines read by the assembler so far (all files)
        self.lc = 0x008000            # final LocationCounter
        self.lc1 = 0x008000           # LocationCounter of pass 1 (forward references unknown)
        self.region = 0
        self.bank = 0
        self.region_buf = []          # [file, text, fixup] of the current region
        self.file_stack = ["bench.asm"]
        self.files = {}
        self.pending_label = None
        self.region_labels = {}       # name -> final address, labels of this region
        self.cur_block_label = None
        self.label_addr = {}          # name -> final address
        self.label_bank_checks = []   # (name, bank assumed by a size decision)
        self.defined_label_list = []  # labels in definition order
        self.region_label_list = []
        self.next_label = 0           # next planned label to define
        self.minus = {}               # anonymous level -> final address
        self.zero_mode = False
        self.stats = {"forward_label_refs": 0, "label_refs": 0, "forward_const_refs": 0,
                      "const_refs": 0, "branches": 0, "branch_fallbacks": 0,
                      "bank_full_lines": 0}

        self._plan()

    # ---------------------------------------------------------------- planning
    def _plan(self):
        r = self.rng
        a = self.a
        body_lines = self.total_lines
        # Code labels, evenly spread; names unique and longer than six characters.
        self.labels = []
        self.label_line = {}
        used = set()
        fixed = ["START", "FOREVER", "VBLANK", "IGNORE"]
        for name in fixed:
            used.add(name)
        n_spread = self.n_labels - len(fixed)
        step = (body_lines - 200) / max(1, n_spread)
        for i in range(n_spread):
            while True:
                name = "%s_%04X" % (r.choice(LABEL_WORDS), r.randrange(0x10000))
                if name not in used:
                    break
            used.add(name)
            ln = 120 + int(i * step)
            self.labels.append(name)
            self.label_line[name] = ln
        self.label_index = {n: i for i, n in enumerate(self.labels)}
        self.label_lines_sorted = [self.label_line[n] for n in self.labels]

        # Constants: class "L" (numbers and RAM addresses; their expressions
        # name only literals and earlier class-L constants, so their values
        # are final in pass 1) and class "F" (a difference of two labels; used
        # only after its definition and only where the size is fixed).
        n_const = a.constants
        n_f = n_const // 5
        n_l = n_const - n_f - len(HW_REGS)
        if n_l < 20:
            raise GenerateError("--constants too small")
        self.consts = {}
        self.const_order = []
        kinds = ["dp"] * 4 + ["ram"] * 3 + ["long"] * 2 + ["reg"] + ["imm8"] * 3 + ["imm16"] * 2 + ["bank"]
        in_defs = int(n_l * 0.4)
        spread = n_l - in_defs
        for name, value in HW_REGS:
            self.consts[name] = {"kind": "reg", "value": value, "line": -1, "defs": True}
            self.const_order.append(name)
        for i in range(n_l):
            kind = r.choice(kinds) if i >= len(CONST_KINDS) else list(CONST_KINDS)[i]
            prefix, lo, hi = CONST_KINDS[kind]
            name = "%s_%04d" % (prefix, i)
            value = r.randint(lo, hi)
            if i < in_defs:
                line = -1
            else:
                line = 300 + int((i - in_defs) * (body_lines - 600) / max(1, spread))
            self.consts[name] = {"kind": kind, "value": value, "line": line, "defs": line < 0}
            self.const_order.append(name)
        self.f_consts = ["LEN_%04d" % i for i in range(n_f)]
        self.f_lines = [200 + int(i * (body_lines - 400) / max(1, n_f)) for i in range(n_f)]
        self.f_next = 0
        self.f_defined = []            # class-F names defined so far (and their region)
        self.f_terms = {}              # class-F name -> (later label, earlier label)
        # Per-kind lists in planned definition order, for forward and backward picks.
        self.kind_names = {k: [] for k in CONST_KINDS}
        for name in self.const_order:
            self.kind_names[self.consts[name]["kind"]].append(name)
        self.defined_consts = set()
        self.kind_defined = {k: [] for k in CONST_KINDS}
        self.sorted_values = []        # (value, name) of defined class-L constants
        self.const_events = sorted((c["line"], n) for n, c in self.consts.items() if c["line"] >= 0)
        self.const_next = 0

        # Inclusions and binaries.
        seg = max(50, int(body_lines * 0.01))
        self.segments = [
            {"file": "gfx.asm", "start": int(body_lines * 0.30), "lines": seg, "parent": None},
            {"file": "sound.asm", "start": int(body_lines * 0.60), "lines": seg, "parent": None},
            {"file": "sndtab.asm", "start": int(body_lines * 0.60) + seg // 2, "lines": max(20, seg // 4),
             "parent": "sound.asm", "data": True},
        ]
        self.wait_every = max(500, body_lines // 12)
        self.next_wait = self.wait_every // 2
        self.incbins = [
            {"file": "font.bin", "name": "font.bin", "size": 2048, "at": int(body_lines * 0.2)},
            {"file": "music.bin", "name": "'music.bin'", "size": 7000, "at": int(body_lines * 0.7)},
        ]

    # ---------------------------------------------------------------- helpers
    def next_region_line(self):
        return (self.region + 1) * self.region_lines

    def region_of_line(self, ln):
        return ln // self.region_lines

    def cur_file(self):
        return self.file_stack[-1]

    def emit(self, text, size=0, size1=None, fixup=None, label=None):
        """One source line holding statements of size bytes (size1 in pass 1)."""
        if size1 is None:
            size1 = size
        if label is not None:
            self.define_label(label)
        self.region_buf.append([self.cur_file(), text, fixup, self.lc])
        self.line += 1
        self.advance(size, size1)

    def advance(self, size, size1):
        self.lc += size
        self.lc1 += size1
        for v in (self.lc, self.lc1):
            if (v >> 16) & 0xFF != self.bank:
                raise GenerateError("region overflow at line %d" % self.line)
        if max(self.lc, self.lc1) & 0xFFFF > 0xFFFF - 64:
            raise GenerateError("region overflow at line %d" % self.line)

    def room(self):
        """Bytes that may still be placed in this bank."""
        used = max(self.lc, self.lc1) & 0xFFFF
        return self.region_limit - (used - 0x8000)

    def define_label(self, name):
        if name in self.label_addr:
            raise GenerateError("label %s defined twice" % name)
        self.label_addr[name] = self.lc
        self.region_labels[name] = self.lc
        self.region_label_list.append(name)
        self.defined_label_list.append(name)
        self.cur_block_label = name

    def take_label(self):
        lab = self.pending_label
        self.pending_label = None
        return lab

    def fmt(self, label, mn, op="", comment=None, lower_ok=True):
        r = self.rng
        if r.random() < 0.25:
            line = (label or "") + "\t" + mn + ("\t" + op if op else "")
        else:
            head = label or ""
            if len(head) >= 8:
                head += " "
            else:
                head = head.ljust(8)
            line = head + mn + (" " + op if op else "")
        if comment is None and r.random() < 0.3:
            comment = r.choice(COMMENTS)
        if comment:
            line = line.ljust(31) + " ; " + comment
        if lower_ok and "'" not in line and '"' not in line and r.random() < 0.15:
            line = line.lower()
        return line

    # ------------------------------------------------------------ expressions
    def defined_l_const(self, kind):
        return self.kind_defined[kind]

    def leaf(self, v, allow_prefix=True):
        """Text of an operand with value v (0 <= v < 2**31)."""
        r = self.rng
        c = r.random()
        if c < 0.25 and self.sorted_values:
            i = bisect.bisect_left(self.sorted_values, (v, ""))
            if i < len(self.sorted_values) and self.sorted_values[i][0] == v:
                return self.sorted_values[i][1]
        if allow_prefix and c < 0.35 and v <= 0xFF and self.sorted_values:
            # <NAME / >NAME: the low or second byte of a constant.
            for _ in range(4):
                val, name = r.choice(self.sorted_values)
                if val & 0xFF == v:
                    return "<" + name
                if (val >> 8) & 0xFF == v and val > 0xFF:
                    return ">" + name
        if allow_prefix and c < 0.45 and 0x41 <= v <= 0x5A:
            return "'%s'" % chr(v)
        if allow_prefix and c < 0.5 and 0x41 <= v & 0xFF <= 0x5A and 0x41 <= v >> 8 <= 0x5A:
            return "'%s%s'" % (chr(v & 0xFF), chr(v >> 8))
        if c < 0.6 and v < 256:
            return "%" + format(v, "b")
        if c < 0.85:
            return "$%X" % v
        return "%d" % v

    def expr(self, t, depth, top=True):
        """An expression text whose value is t, using every operator of the evaluator.

        Nested groups are parenthesised and every intermediate value stays
        non-negative and below 2**31, so the rewriting evaluator and ordinary
        arithmetic agree."""
        return self.node(t, depth, top)[0]

    def node(self, t, depth, top):
        """(text, is_leaf) of an expression with value t."""
        r = self.rng
        if depth <= 0 or r.random() < 0.2:
            return self.leaf(t, allow_prefix=not top), True
        op = r.choice(["+", "+", "-", "-", "*", "/", ".MOD.", "&", "|", ".XOR.", "<<", ">>"])

        def sub(v, shift_operand=False):
            if shift_operand and (r.random() < 0.7 or v == 0):
                return self.leaf(v, allow_prefix=False)
            text, is_leaf = self.node(v, depth - 1, False)
            if shift_operand and is_leaf and text[0] in "<>'\"":
                return self.leaf(v, allow_prefix=False)
            return text if is_leaf else "(" + text + ")"

        if op == "+":
            if self.sorted_values and r.random() < 0.5:
                i = bisect.bisect_right(self.sorted_values, (t, "\x7f"))
                if i > 0:
                    val, name = self.sorted_values[r.randrange(max(0, i - 8), i)]
                    return name + "+" + sub(t - val), False
            x = r.randint(0, t)
            return sub(x) + "+" + sub(t - x), False
        if op == "-":
            y = r.randint(0, 0x400)
            return sub(t + y) + "-" + sub(y), False
        if op == "*":
            for d in (2, 3, 4, 5, 8, 16, 10):
                if t % d == 0 and t:
                    return sub(t // d) + "*" + sub(d), False
            return sub(t) + "*1", False
        if op == "/":
            y = r.randint(2, 9)
            if t * y + y >= 2 ** 31:
                return sub(t) + "/1", False
            return sub(t * y + r.randrange(y)) + "/" + sub(y), False
        if op == ".MOD.":
            y = t + r.randint(1, 64)
            k = r.randint(0, 20)
            if k * y + t >= 2 ** 31:
                k = 0
            return sub(k * y + t) + ".MOD." + sub(y), False
        if op == "&":
            extra = r.getrandbits(16) & ~t
            m1 = extra & r.getrandbits(16)
            m2 = extra & ~m1
            return sub(t | m1) + "&" + sub(t | m2), False
        if op == "|":
            m = r.getrandbits(16)
            return sub(t & m) + "|" + sub(t & ~m), False
        if op == ".XOR.":
            x = r.getrandbits(12)
            return sub(x) + ".XOR." + sub(x ^ t), False
        if op == "<<":
            k = 0
            while k < 4 and t and (t >> (k + 1)) << (k + 1) == t:
                k += 1
            if k == 0:
                return sub(t, True) + "<<0", False
            s = r.randint(1, k)
            return sub(t >> s, True) + "<<" + sub(s, True), False
        # ">>"
        s = r.randint(1, 4)
        if (t << s) >= 2 ** 31:
            return sub(t, True) + ">>0", False
        return sub((t << s) | r.randrange(1 << s), True) + ">>" + sub(s, True), False

    # ------------------------------------------------------ symbol references
    def pick_const(self, kind):
        """(name, value, forward) of a class-L constant of this kind."""
        r = self.rng
        names = self.kind_names[kind]
        if r.random() < self.a.const_forward:
            k = len(self.kind_defined[kind])
            later = [n for n in names[k:k + 20] if n not in self.defined_consts]
            if later:
                name = r.choice(later)
                self.stats["forward_const_refs"] += 1
                self.stats["const_refs"] += 1
                return name, self.consts[name]["value"], True
        done = self.defined_l_const(kind)
        if not done:
            return None
        name = r.choice(done[-200:])
        self.stats["const_refs"] += 1
        return name, self.consts[name]["value"], False

    def pick_label(self, same_region, forward_ok=True):
        """(name, forward) of a code label; same_region keeps it in this bank."""
        r = self.rng
        forward = forward_ok and r.random() < self.a.forward
        if forward:
            i = bisect.bisect_right(self.label_lines_sorted, self.line + 5)
            end = len(self.labels)
            if same_region:
                end = bisect.bisect_left(self.label_lines_sorted, self.next_region_line() - 60)
            if i < end:
                name = self.labels[r.randrange(i, min(end, i + 400))]
                if name not in self.label_addr:
                    self.stats["forward_label_refs"] += 1
                    self.stats["label_refs"] += 1
                    return name, True
        if same_region:
            pool = self.region_label_list
            if not pool:
                return None
            name = pool[r.randrange(max(0, len(pool) - 300), len(pool))]
        else:
            if not self.defined_label_list:
                return None
            # Recently defined labels, or any label further back.
            k = len(self.defined_label_list)
            name = self.defined_label_list[r.randrange(max(0, k - 2000), k)] if r.random() < 0.7 \
                else self.defined_label_list[r.randrange(k)]
        self.stats["label_refs"] += 1
        return name, False

    def label_bank(self, name, forward):
        if forward:
            b = self.region_of_line(self.label_line[name])
            self.label_bank_checks.append((name, b))
            return b
        return (self.label_addr[name] >> 16) & 0xFF

    # ----------------------------------------------------------- statements
    def st_implied(self):
        r = self.rng
        if r.random() < 0.15:
            mns = [r.choice(IMPLIED) for _ in range(r.randint(2, 3))]
            sep = r.choice([":", " : ", ":"])
            return "\x00" + sep.join(mns), len(mns), len(mns)
        mn = r.choice(IMPLIED + ["ASL", "LSR", "ROL", "ROR", "INC", "DEC"])
        if mn in ("ASL", "LSR", "ROL", "ROR", "INC", "DEC") and r.random() < 0.5:
            return mn + " A", 1, 1
        return mn, 1, 1

    def st_immediate(self):
        r = self.rng
        mn = r.choice(["LDA", "LDX", "LDY", "CMP", "CPX", "CPY", "ADC", "SBC", "AND", "ORA", "EOR", "BIT"])
        c = r.random()
        suffix = ""
        if c < 0.3:
            got = self.pick_const(r.choice(["imm8", "imm8", "imm16"]))
            if got is None:
                return None
            name, v, fwd = got
            op = "#" + name
        elif c < 0.45 and self.label_addr:
            # Bytes of an address: always one byte, whatever the label's value.
            got = self.pick_label(False)
            if got is None:
                return None
            name, fwd = got
            op = r.choice(["#%s&$FF", "#%s>>16", "#(%s>>8)&$FF"]) % name
            v = 0
        else:
            t = r.choice([r.randint(0, 0xFF), r.randint(0, 0xFF), r.randint(0x100, 0xFFFF)])
            op = "#" + self.expr(t, r.randint(0, 3))
            v, fwd = t, False
            if r.random() < 0.1:
                suffix = ".W"
        size = size_immediate(v, suffix)
        size1 = (3 if suffix else 2) if fwd else size
        return "%s%s %s" % (mn, suffix, op), size, size1

    def st_rep_sep(self):
        r = self.rng
        return "%s #$%02X" % (r.choice(["REP", "SEP"]), r.choice([0x10, 0x20, 0x30, 0x38, 0x08])), 2, 2

    def st_variable(self):
        """An access to a RAM variable or register, in one of the addressing modes."""
        r = self.rng
        c = r.random()
        if c < 0.45:
            mn = r.choice(ACC_GROUP)
            kind = r.choice(["dp", "dp", "ram", "ram", "long", "reg"])
            got = self.pick_const(kind)
            if got is None:
                return None
            name, v, fwd = got
            mode = r.choice(["", "", ",X", ",Y"]) if kind != "long" else r.choice(["", ",X"])
            off = 0
            if r.random() < 0.3:
                off = r.randint(1, 6)
            if kind == "dp" and v + off > 0xFF:
                off = 0
            text = name + ("+%d" % off if off else "")
            suffix = ""
            if kind == "long" and r.random() < 0.3:
                suffix = ".L"
            if mode == ",Y":
                size = size_sized(v + off, self.lc, nodp=True, nolong=True)
            else:
                size = size_sized(v + off, self.lc, suffix=suffix)
            size1 = size_sized_unknown(suffix) if fwd else size
            return "%s%s %s%s" % (mn, suffix, text, mode), size, size1
        if c < 0.6:
            # Indirect forms through a direct-page pointer, and stack-relative ones.
            mn = r.choice(ACC_GROUP)
            got = self.pick_const("dp")
            if got is None:
                return None
            name, v, fwd = got
            form = r.choice(["(%s),Y", "(%s)", "(%s,X)", "[%s]", "[%s],Y"])
            if r.random() < 0.15:
                return "%s %s" % (mn, r.choice(["$%02X,S", "($%02X,S),Y"]) % r.randint(1, 15)), 2, 2
            return "%s %s" % (mn, form % name), 2, 2
        if c < 0.85:
            mn = r.choice(["STX", "STY", "STZ", "INC", "DEC", "ASL", "LSR", "ROL", "ROR", "LDX", "LDY",
                           "CPX", "CPY", "BIT", "TSB", "TRB"])
            got = self.pick_const(r.choice(["dp", "dp", "ram", "reg"]))
            if got is None:
                return None
            name, v, fwd = got
            indexed = {"STZ": ",X", "INC": ",X", "DEC": ",X", "ASL": ",X", "LSR": ",X", "ROL": ",X",
                       "ROR": ",X", "LDY": ",X", "BIT": ",X", "LDX": ",Y"}.get(mn)
            if mn in ("STX", "STY") and v <= 0xFF and r.random() < 0.3:
                mode = ",Y" if mn == "STX" else ",X"
                return "%s %s%s" % (mn, name, mode), 2, (3 if fwd else 2)
            mode = indexed if indexed and r.random() < 0.3 else ""
            size = size_sized(v, self.lc, nolong=True)
            return "%s %s%s" % (mn, name, mode), size, (3 if fwd else size)
        # Block moves, pushes.
        c = r.random()
        if c < 0.3:
            dst = self.pick_const("bank")
            src = self.pick_const("bank")
            if dst is None or src is None or dst[2] or src[2]:
                return "MVN $7E,$%02X" % self.bank, 3, 3
            return "%s %s,%s" % (r.choice(["MVN", "MVP"]), dst[0], src[0]), 3, 3
        if c < 0.6:
            got = self.pick_label(False)
            if got is None:
                return "PEA $%04X" % r.randint(0, 0xFFFF), 3, 3
            return "PEA %s&$FFFF" % got[0], 3, 3
        if c < 0.8:
            got = self.pick_const("dp")
            if got is None or got[2]:
                return "PEI ($%02X)" % r.randint(0, 0xFF), 2, 2
            return "PEI (%s)" % got[0], 2, 2
        return "PER #$%04X" % r.randint(0, 0x7FFF), 3, 3

    def st_call(self):
        """JSR/JMP in this bank, JSL/JML anywhere, jump tables, table reads."""
        r = self.rng
        c = r.random()
        if c < 0.4:
            got = self.pick_label(True)
            if got is None:
                return None
            name, fwd = got
            self.label_bank_checks.append((name, self.bank))
            return "%s %s" % (r.choice(["JSR", "JSR", "JMP"]), name), 3, 3
        if c < 0.65:
            got = self.pick_label(False)
            if got is None:
                return None
            name, fwd = got
            mn = r.choice(["JSL", "JSL", "JML"])
            size1 = 3 if fwd and mn == "JSL" else 4
            return "%s %s" % (mn, name), 4, size1
        if c < 0.75:
            got = self.pick_label(False)
            if got is None:
                return None
            return "JMP (%s&$FFFF,X)" % got[0], 3, 3
        got = self.pick_label(False)
        if got is None:
            return None
        name, fwd = got
        b = self.label_bank(name, fwd)
        mn = r.choice(["LDA", "LDA", "CMP", "ADC", "ORA"])
        if r.random() < 0.2:
            return "%s.L %s,X" % (mn, name), 4, 4
        size = 3 if b == 0 or b == self.bank else 4
        return "%s %s,X" % (mn, name), size, (3 if fwd else size)

    def data_element(self, width):
        """(text, bytes) of one element of a DCB/DCW/DCD list."""
        r = self.rng
        c = r.random()
        if c < 0.12 and width < 4:
            s = r.choice(TEXTS)
            q = r.choice(["'", '"'])
            return q + s + q, len(s) * width
        if c < 0.3 and self.label_addr:
            got = self.pick_label(False)
            if got is not None:
                name = got[0]
                if width == 1:
                    return r.choice(["%s>>16", "%s&$FF", "(%s>>8)&$FF"]) % name, 1
                if width == 2:
                    return "%s&$FFFF" % name, 2
                return name, 4
        if c < 0.4 and width == 2 and self.f_defined:
            name, region = self.f_defined[-1 - r.randrange(min(8, len(self.f_defined)))]
            return name, 2
        hi = {1: 0xFF, 2: 0xFFFF, 4: 0x7FFFFFF}[width]
        t = r.randint(0, hi)
        text = self.expr(t, r.randint(0, 2))
        if text[0] in "'\"":
            text = "0+" + text     # a leading quote would make the element a text
        return text, width

    def st_data(self):
        r = self.rng
        width = r.choice([1, 1, 1, 2, 2, 4])
        mn = r.choice({1: ["DCB", "DCB", "DB", "DC.B"], 2: ["DCW", "DCW", "DW", "DC.W"],
                       4: ["DCD", "DD", "DC.D"]}[width])
        elems, total = [], 0
        for _ in range(r.randint(1, 8)):
            t, n = self.data_element(width)
            if total + n > 200:
                break
            elems.append(t)
            total += n
        text = ",".join(elems)
        if len(text) > 200:
            return None
        return "%s %s" % (mn, text), total, total

    def st_reserve(self):
        r = self.rng
        n = r.choice([2, 4, 8, 16, 32])
        mn, mult = r.choice([("DSB", 1), ("DS.B", 1), ("DSW", 2), ("DSD", 4)])
        if r.random() < 0.3:
            got = self.pick_const("imm8")
            if got is not None and not got[2] and got[1] * mult <= 256:
                return "%s %s" % (mn, got[0]), got[1] * mult, got[1] * mult
        return "%s %d" % (mn, n), n * mult, n * mult

    # ---------------------------------------------------------- constructs
    def c_statement(self, kind):
        made = None
        for _ in range(4):
            made = getattr(self, "st_" + kind)()
            if made is not None:
                break
        if made is None:
            made = self.st_implied()
        text, size, size1 = made
        if text.startswith("\x00"):
            # Several statements on one line.
            lab = self.take_label()
            line = (lab + ": " if lab else "        ") + text[1:]
            self.emit(line, size, size1, label=lab)
            return
        mn, _, op = text.partition(" ")
        lab = self.take_label()
        self.emit(self.fmt(lab, mn, op.strip()), size, size1, label=lab)

    def c_loop(self):
        """A counted loop with an anonymous backward label (nested now and then)."""
        r = self.rng
        lab = self.take_label()
        self.emit(self.fmt(lab, r.choice(["LDX", "LDY"]), "#$%02X" % r.randint(1, 0x7F)), 2, label=lab)
        nested = r.random() < 0.25
        levels = ["--", "-"] if nested else ["-"]
        for lev in levels:
            first = True
            self.minus[len(lev)] = self.lc
            body = r.randint(1, 4)
            for _ in range(body):
                text, size, size1 = self.st_variable() or self.st_implied()
                mn, _, op = text.lstrip("\x00").partition(" ")
                self.emit(self.fmt(lev if first else None, mn, op), size, size1)
                first = False
        for lev in reversed(levels):
            self.emit(self.fmt(None, r.choice(["DEX", "DEY", "DEC A"]).split()[0]), 1)
            target = self.minus[len(lev)]
            d = target - (self.lc + 2)
            if not -128 <= d <= 127:
                raise GenerateError("loop too long")
            self.stats["branches"] += 1
            self.emit(self.fmt(None, r.choice(["BNE", "BPL", "BCS"]), lev, comment="loop"), 2)

    def flush_label(self):
        lab = self.take_label()
        if lab:
            self.emit(lab, 0, label=lab)

    def c_branch_back(self):
        self.flush_label()
        name = self.cur_block_label
        if name is None or name not in self.region_labels:
            return self.c_statement("implied")
        d = self.label_addr[name] - (self.lc + 2)
        self.stats["branches"] += 1
        if -128 <= d <= 127:
            self.emit(self.fmt(None, self.rng.choice(BRANCHES), name), 2)
        else:
            self.stats["branch_fallbacks"] += 1
            self.emit(self.fmt(None, "BRL", name), 3)

    def c_branch_forward(self):
        """A branch to the next planned label; checked when the bank is complete."""
        i = bisect.bisect_right(self.label_lines_sorted, self.line)
        if i >= len(self.labels):
            return self.c_statement("implied")
        name = self.labels[i]
        if self.label_line[name] - self.line > 12 or name in self.label_addr:
            return self.c_statement("implied")
        self.stats["branches"] += 1
        self.stats["forward_label_refs"] += 1
        self.stats["label_refs"] += 1
        mn = self.rng.choice(BRANCHES)
        lab = self.take_label()
        head = (lab or "").ljust(8) if not lab or len(lab) < 8 else lab + " "
        self.emit(head + mn + " " + name, 2, label=lab,
                  fixup={"alt": head + "CMP #$00          ; was a branch out of reach", "at": self.lc, "name": name})

    def c_class_f(self):
        """LEN_n = LATER-EARLIER, then a table entry that uses it."""
        if len(self.region_labels) < 2 or self.f_next >= len(self.f_consts):
            return False
        names = self.region_label_list
        a_name = names[-2]
        b_name = names[-1]
        # Half of them refer forward to a label later in this bank.
        i = bisect.bisect_right(self.label_lines_sorted, self.line + 3)
        if self.rng.random() < 0.5 and i < len(self.labels):
            cand = self.labels[i]
            if self.region_of_line(self.label_line[cand]) == self.region and \
                    self.label_line[cand] < self.next_region_line() - 60:
                b_name = cand
                self.label_bank_checks.append((cand, self.bank))
        name = self.f_consts[self.f_next]
        self.f_next += 1
        self.emit("%s = %s-%s" % (name, b_name, a_name))
        self.f_defined.append((name, self.region))
        self.f_terms[name] = (b_name, a_name)
        lab = self.take_label()
        self.emit(self.fmt(lab, "DCW", name), 2, label=lab)
        return True

    def c_const(self, name):
        """The definition of a class-L constant."""
        c = self.consts[name]
        r = self.rng
        text = self.expr(c["value"], r.randint(0, 3))
        if len(text) > 120:
            text = "$%X" % c["value"]
        word = "EQU" if r.random() < 0.25 else "="
        line = "%s %s %s" % (name.ljust(12), word, text)
        if r.random() < 0.3:
            line = line.ljust(35) + " ; " + r.choice(COMMENTS)
        self.emit(line)
        self.mark_defined(name)

    def mark_defined(self, name):
        self.defined_consts.add(name)
        self.kind_defined[self.consts[name]["kind"]].append(name)
        bisect.insort(self.sorted_values, (self.consts[name]["value"], name))

    def c_comment(self):
        r = self.rng
        c = r.random()
        if c < 0.4:
            self.emit("")
        elif c < 0.8:
            self.emit("; " + r.choice(COMMENTS))
        else:
            self.emit("        ; " + r.choice(COMMENTS))

    # -------------------------------------------------------------- regions
    def flush_region(self):
        for entry in self.region_buf:
            fix = entry[2]
            if fix:
                target = self.label_addr.get(fix["name"])
                d = None if target is None else target - (fix["at"] + 2)
                if target is None or (target >> 16) != (fix["at"] >> 16) or not -128 <= d <= 127:
                    # Out of reach after all: an instruction of the same size.
                    self.stats["branch_fallbacks"] += 1
                    entry[1] = fix["alt"]
            self.files.setdefault(entry[0], []).append(entry[1])
        self.region_buf = []

    def switch_region(self):
        self.flush_region()
        self.region += 1
        self.bank += 1
        self.region_labels = {}
        self.region_label_list = []
        self.cur_block_label = None
        self.zero_mode = False
        r = self.rng
        c = r.random()
        if c < 0.4:
            text = "        PAD"
        elif c < 0.7:
            text = "        ORG $%02X8000" % self.bank
        else:
            text = "        ORG (%d<<16)|$8000" % self.bank
        target = (self.bank << 16) | 0x8000
        self.region_buf.append([self.cur_file(), text, None, self.lc])
        self.line += 1
        self.lc = self.lc1 = target
        self.emit("; ---- bank $%02X ----" % self.bank)

    def align(self):
        """ORG or PAD forward to the next page of this bank."""
        top = max(self.lc, self.lc1)
        target = (top + 0x100) & ~0xFF
        if (target >> 16) != self.bank or self.room() < (target - top) + 600:
            return
        gap_final, gap1 = target - self.lc, target - self.lc1
        if self.rng.random() < 0.5:
            self.emit("        ORG $%06X" % target, gap_final, gap1)
        else:
            self.emit("        PAD $%04X" % (target & 0xFFFF), gap_final, gap1)

    # ------------------------------------------------------------ the source
    def header(self):
        self.emit("; Benchmark source for koble, generated by bench/generate_source.py")
        self.emit("; lines=%d labels=%d seed=%d" % (self.total_lines, self.a.labels, self.a.seed))
        self.emit("")
        self.emit("        ORG $8000                 ; start address")
        self.emit("        INCSRC defs.asm")
        self.file_stack.append("defs.asm")
        self.emit("; defs.asm - registers, RAM variables and constants")
        for name, value in HW_REGS:
            self.emit("%s = $%04X" % (name.ljust(12), value))
            self.mark_defined(name)
        for name in self.const_order:
            c = self.consts[name]
            if c["line"] < 0 and name not in self.defined_consts:
                self.c_const(name)
        self.file_stack.pop()
        self.emit('        NAME "KOBLE BENCHMARK ROM"')
        self.emit("        VERSION 2")
        self.emit("        COUNTRY 1")
        self.emit("")
        self.emit(self.fmt("START", "SEI", comment="no interrupts while setting up"), 1, label="START")
        for text, size in [("CLC", 1), ("XCE", 1), ("REP #$38", 2), ("LDX #$1FFF", 3), ("TXS", 1),
                           ("SEP #$20", 2), ("LDA #$8F", 2), ("STA INIDISP", 3), ("LDA #$81", 2),
                           ("STA NMITIMEN", 3), ("CLI", 1)]:
            mn, _, op = text.partition(" ")
            self.emit(self.fmt(None, mn, op, lower_ok=False), size)
        self.emit(self.fmt("FOREVER", "WAI"), 1, label="FOREVER")
        self.emit(self.fmt(None, "BRA", "FOREVER"), 2)
        self.emit(self.fmt("VBLANK", "RTI"), 1, label="VBLANK")
        self.emit(self.fmt("IGNORE", "RTI"), 1, label="IGNORE")

    def wait_routine(self):
        """The lines of wait.asm: (text, size); only defs.asm constants, anonymous labels."""
        return [
            ("; wait.asm - wait for the next vertical blank (included many times)", 0),
            ("        PHP", 1),
            ("        SEP #$20", 2),
            ("-       LDA HVBJOY          ; in the blank already?", 3),
            ("        AND #$80", 2),
            ("        BNE -", 2),
            ("-       LDA HVBJOY", 3),
            ("        AND #$80", 2),
            ("        BEQ -               ; wait for it to begin", 2),
            ("        LDX #$04", 2),
            ("--      LDY #$10", 2),
            ("-       DEY", 1),
            ("        BNE -", 2),
            ("        DEX", 1),
            ("        BNE --", 2),
            ("        PLP", 1),
            ("        RTS", 1),
        ]

    def include_wait(self):
        lines = self.wait_routine()
        self.emit("        INCSRC wait.asm")
        self.file_stack.append("wait.asm")
        first = "wait.asm" not in self.files and not any(e[0] == "wait.asm" for e in self.region_buf)
        for text, size in lines:
            if first:
                self.emit(text, size)
            else:
                self.line += 1
                self.advance(size, size)
        self.file_stack.pop()

    def generate(self):
        r = self.rng
        self.header()
        seg_idx = 0
        active = []                   # open include segments: (segment, end line)
        inc_idx = 0
        weights = [("implied", 20), ("immediate", 14), ("variable", 22), ("call", 8), ("data", 6),
                   ("loop", 5), ("branch_back", 3), ("branch_forward", 3), ("comment", 8),
                   ("rep_sep", 2), ("reserve", 1), ("align", 0.3)]
        kinds = [k for k, _ in weights]
        cum = []
        acc = 0
        for _, w in weights:
            acc += w
            cum.append(acc)
        end_line = self.total_lines - 8
        while self.line < end_line:
            boundary = self.next_region_line()
            # Labels due now; those planned before a bank switch stay in the old bank.
            while self.next_label < len(self.labels) and self.pending_label is None:
                name = self.labels[self.next_label]
                ln = self.label_line[name]
                if ln > self.line or (self.line >= boundary and ln >= boundary):
                    break
                self.next_label += 1
                if self.line >= boundary or r.random() < 0.3:
                    self.emit(name + r.choice(["", ":", "          ; entry"]), 0, label=name)
                else:
                    self.pending_label = name
            if self.line >= boundary:
                lab = self.take_label()
                if lab:
                    self.emit(lab, 0, label=lab)
                    continue
                self.switch_region()
                continue
            # Constants due now.
            while self.const_next < len(self.const_events) and self.const_events[self.const_next][0] <= self.line:
                name = self.const_events[self.const_next][1]
                self.const_next += 1
                if name not in self.defined_consts:
                    self.c_const(name)
            if self.f_next < len(self.f_lines) and self.f_lines[self.f_next] <= self.line:
                self.c_class_f()
            # Include segments.
            while active and self.line >= active[-1][1]:
                seg = active.pop()[0]
                self.file_stack.pop()
            if seg_idx < len(self.segments) and self.line >= self.segments[seg_idx]["start"]:
                seg = self.segments[seg_idx]
                seg_idx += 1
                parent_ok = seg["parent"] is None or (active and active[-1][0]["file"] == seg["parent"])
                if parent_ok:
                    lab = self.take_label()
                    self.emit(self.fmt(lab, "INCSRC", seg["file"], comment="", lower_ok=False), 0, label=lab)
                    self.file_stack.append(seg["file"])
                    self.emit("; %s" % seg["file"])
                    active.append((seg, self.line + seg["lines"]))
            if self.line >= self.next_wait and not active:
                self.next_wait += self.wait_every
                if self.room() > 200:
                    self.include_wait()
                    continue
            if inc_idx < len(self.incbins) and self.line >= self.incbins[inc_idx]["at"]:
                b = self.incbins[inc_idx]
                if self.room() > b["size"] + 400:
                    inc_idx += 1
                    lab = self.take_label()
                    self.emit(self.fmt(lab, r.choice(["INCBIN", "BIN"]), b["name"], lower_ok=False),
                              b["size"], label=lab)
                    continue
            # The bank is nearly full: lines without bytes until the next bank.
            if self.room() < 300:
                self.zero_mode = True
            if self.zero_mode:
                self.stats["bank_full_lines"] += 1
                lab = self.take_label()
                if lab:
                    self.emit(lab, 0, label=lab)
                else:
                    self.c_comment()
                continue
            if active and active[-1][0].get("data"):
                self.c_statement("data")
                continue
            x = r.random() * acc
            kind = kinds[bisect.bisect_right(cum, x)] if x < acc else kinds[-1]
            if kind == "loop":
                self.c_loop()
            elif kind == "branch_back":
                self.c_branch_back()
            elif kind == "branch_forward":
                self.c_branch_forward()
            elif kind == "comment":
                self.c_comment()
            elif kind == "align":
                self.align()
            else:
                self.c_statement(kind)
        while active:
            active.pop()
            self.file_stack.pop()
        # Whatever is left: the labels and constants not reached yet.
        while self.next_label < len(self.labels) or self.pending_label:
            lab = self.take_label()
            if lab is None:
                lab = self.labels[self.next_label]
                self.next_label += 1
            self.emit(lab, 0, label=lab)
        for name in self.const_order:
            if name not in self.defined_consts:
                self.c_const(name)
        while self.f_next < len(self.f_consts):
            if not self.c_class_f():
                break
        self.emit("        RTS", 1)
        self.emit("")
        self.emit("        INTERRUPTS")
        self.emit("ALL     = IGNORE")
        self.emit("NMI     = VBLANK")
        self.emit("RESET   = START")
        self.emit("        END")
        while self.line < self.total_lines:
            self.emit("")
        self.flush_region()

        for name, bank in self.label_bank_checks:
            if (self.label_addr[name] >> 16) != bank:
                raise GenerateError("label %s landed in bank %d, not %d" % (name, self.label_addr[name] >> 16, bank))
        return self.write()

    def write(self):
        os.makedirs(self.out, exist_ok=True)
        source_bytes = 0
        for name, lines in self.files.items():
            data = "\n".join(lines) + "\n"
            if name == "defs.asm":
                data = data.replace("\n", "\r\n")
            with open(os.path.join(self.out, name), "w", newline="") as f:
                f.write(data)
            source_bytes += len(data)
        rng = random.Random(self.a.seed + 1)
        binary_bytes = 0
        for b in self.incbins:
            with open(os.path.join(self.out, b["file"]), "wb") as f:
                f.write(bytes(rng.getrandbits(8) for _ in range(b["size"])))
            binary_bytes += b["size"]
        end = self.lc
        object_size = ((end >> 16) & 0xFF) * 0x8000 + (end & 0xFFFF) - 0x8000
        n_symbols = len(self.label_addr) + len(self.defined_consts) + self.f_next
        manifest = {
            "parameters": {"lines": self.total_lines, "labels": self.a.labels, "constants": self.a.constants,
                           "forward": self.a.forward, "const_forward": self.a.const_forward,
                           "region_lines": self.region_lines, "region_bytes": self.region_limit,
                           "seed": self.a.seed},
            "main": "bench.asm",
            "lines": self.line,
            "symbols": n_symbols,
            "end_address": "%06X" % end,
            "object_bytes": object_size,
            "banks": self.bank + 1,
            "source_bytes": source_bytes,
            "binary_bytes": binary_bytes,
            "stats": self.stats,
        }
        # The final value of every symbol, for checking against a symbol file (-$).
        with open(os.path.join(self.out, "expected_symbols.txt"), "w") as f:
            for name, addr in self.label_addr.items():
                f.write("%s %d\n" % (name, addr))
            for name in self.const_order:
                if name in self.defined_consts:
                    f.write("%s %d\n" % (name, self.consts[name]["value"]))
            for name, (b, a) in self.f_terms.items():
                f.write("%s %d\n" % (name, self.label_addr[b] - self.label_addr[a]))
        with open(os.path.join(self.out, "manifest.json"), "w") as f:
            json.dump(manifest, f, indent=2)
            f.write("\n")
        return manifest


def parse_count(text):
    t = text.lower().replace("_", "")
    mult = 1
    if t.endswith("k"):
        mult, t = 1000, t[:-1]
    elif t.endswith("m"):
        mult, t = 1000000, t[:-1]
    return int(float(t) * mult)


def main(argv=None):
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--lines", type=parse_count, default=100000,
                   help="source lines read per pass, all files together (100k, 1m, ...)")
    p.add_argument("--labels", type=int, default=8000,
                   help="distinct symbols: code labels and '=' constants together (at most 8000)")
    p.add_argument("--constants", type=int, default=None,
                   help="how many of them are '=' constants (default: a twentieth, 40 to 400)")
    p.add_argument("--forward", type=float, default=0.25, help="share of label references that point forward")
    p.add_argument("--const-forward", type=float, default=0.05,
                   help="share of constant references that point forward")
    p.add_argument("--region-lines", type=parse_count, default=9000, help="source lines per 32 KB bank")
    p.add_argument("--region-bytes", type=int, default=31000, help="bytes placed in a bank at most")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--out", required=True, help="output folder")
    a = p.parse_args(argv)
    if a.labels > 8000:
        p.error("--labels is at most 8000")
    if a.constants is None:
        a.constants = min(400, max(40, a.labels // 20))
    try:
        m = Generator(a).generate()
    except GenerateError as e:
        print("generate_source: " + str(e), file=sys.stderr)
        return 1
    print("%s: %d lines, %d symbols, %d banks, %d source bytes, object %d bytes" % (
        a.out, m["lines"], m["symbols"], m["banks"], m["source_bytes"], m["object_bytes"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
