#!/usr/bin/env python3
"""tools/wasm-branch-hints.py on small hand-made modules: which branches it
marks and how, where it says they are, and when it refuses."""

import os
import subprocess
import sys
import tempfile
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools", "wasm-branch-hints.py")
SECTION = b"metadata.code.branch_hint"


def leb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | 0x80 if value else byte)
        if not value:
            return bytes(out)


def vec(items):
    return leb(len(items)) + b"".join(items)


def section(kind, payload):
    return bytes([kind]) + leb(len(payload)) + payload


def module(bodies):
    """One imported function (number 0), then a function for each body
    (numbers 1 on), all of type () -> (), and a memory."""
    types = section(1, vec([b"\x60\x00\x00"]))
    imports = section(2, vec([b"\x01m" + b"\x01f" + b"\x00\x00"]))
    functions = section(3, vec([b"\x00"] * len(bodies)))
    memory = section(5, vec([b"\x00\x01"]))
    code = section(10, vec([leb(len(body)) + body for body in bodies]))
    return b"\0asm\1\0\0\0" + types + imports + functions + memory + code


def hint_section(data):
    at = 8
    while at < len(data):
        kind = data[at]
        size = 0
        shift = 0
        at += 1
        while True:
            byte = data[at]
            at += 1
            size |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                break
        payload = data[at:at + size]
        if kind == 0 and payload[1:1 + len(SECTION)] == SECTION:
            return payload[1 + len(SECTION):], data[at + size]
        at += size
    return None, None


# Function 2 is the rare one; the body of function 1 under test, with no locals.
RARE_MAP = "0:f\n1:main\n2:ns::\\28anonymous\\20namespace\\29::Rare\\28int\\29\n3:other\n"
CALL_RARE = b"\x10\x02"
CALL_OTHER = b"\x10\x03"
EMPTY = b"\x00\x0b"


class BranchHints(unittest.TestCase):
    def run_tool(self, bodies, names=("ns::(anonymous namespace)::Rare",), symbols=RARE_MAP):
        folder = tempfile.mkdtemp(prefix="pixloom-hints-")
        wasm = os.path.join(folder, "m.wasm")
        with open(wasm, "wb") as f:
            f.write(module(bodies))
        with open(os.path.join(folder, "m.symbols"), "w") as f:
            f.write(symbols)
        done = subprocess.run([sys.executable, TOOL, wasm, os.path.join(folder, "m.symbols"), *names],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        with open(wasm, "rb") as f:
            return done, f.read()

    def test_an_if_is_marked_by_which_of_its_arms_calls_the_rare_function(self):
        # Offsets into the body are in brackets.
        body = (b"\x00"                                # no locals
                b"\x41\x80\x01"                        # [1] i32.const 128
                b"\x28\x02\x90\x4e"                    # [4] i32.load, align 2, offset 10000
                b"\x04\x40" + CALL_RARE + b"\x0b"      # [8] if: the rare one is called
                b"\x42\x7f\x1a"                        # [13] i64.const -1, drop
                b"\x41\x00\x04\x40" + CALL_OTHER + b"\x05" + CALL_RARE + b"\x0b"  # [18] if: its else calls it
                b"\x41\x00\x04\x40\x02\x40" + CALL_RARE + b"\x0b\x0b"  # [28] if: a block inside calls it
                b"\x41\x00\x41\x00\x41\x00\xfc\x0b\x00"  # [36] memory.fill
                b"\x03\x40\x41\x00\x0d\x00\x0b"        # [45] a loop with a br_if
                b"\x41\x00\x04\x7f\x41\x01" + CALL_RARE + b"\x05\x41\x02\x0b\x1a"  # [54] if with a result
                b"\x0b")
        done, data = self.run_tool([body, EMPTY, EMPTY])
        self.assertEqual(done.returncode, 0, done.stderr)
        hints, following = hint_section(data)
        # Function 1 (after the one import), three hints of one byte each:
        # the ifs at 8 and 54 unlikely (0), the one at 18 likely (1).
        self.assertEqual(hints, b"\x01" + b"\x01\x03" + b"\x08\x01\x00" + b"\x12\x01\x01" + b"\x36\x01\x00")
        self.assertEqual(following, 10, "the hints come just before the code")
        # Everything else is as it was.
        section_at = data.index(SECTION) - 3  # its kind, size and name's length first
        self.assertEqual(data[:section_at] + data[section_at + 2 + data[section_at + 1]:], module([body, EMPTY, EMPTY]))

    def test_hints_of_an_earlier_run_are_replaced(self):
        body = b"\x00\x41\x00\x04\x40" + CALL_RARE + b"\x0b\x0b"
        folder = tempfile.mkdtemp(prefix="pixloom-hints-")
        done, once = self.run_tool([body, EMPTY, EMPTY])
        wasm = os.path.join(folder, "m.wasm")
        with open(wasm, "wb") as f:
            f.write(once)
        with open(os.path.join(folder, "m.symbols"), "w") as f:
            f.write(RARE_MAP)
        subprocess.run([sys.executable, TOOL, wasm, os.path.join(folder, "m.symbols"),
                        "ns::(anonymous namespace)::Rare"], check=True)
        with open(wasm, "rb") as f:
            self.assertEqual(f.read(), once)

    def test_refusals(self):
        plain = b"\x00\x41\x00\x04\x40" + CALL_OTHER + b"\x0b\x0b"
        cases = [
            ("a name the map does not have", [plain], ("ns::Missing",), "no function ns::Missing"),
            ("a name without its parameters only", [plain], ("ns::(anonymous namespace)::Rar",), "no function"),
            ("no branch calls it", [plain, EMPTY, EMPTY], ("ns::(anonymous namespace)::Rare",), "no branch calls"),
            ("an instruction it does not know", [b"\x00\xfd\x0c\x0b", EMPTY, EMPTY],
             ("ns::(anonymous namespace)::Rare",), "instruction 0xfd"),
        ]
        for what, bodies, names, message in cases:
            with self.subTest(what):
                done, data = self.run_tool(bodies, names)
                self.assertEqual(done.returncode, 1)
                self.assertIn(message, done.stderr)
                self.assertEqual(data, module(bodies), "the module is left as it was")


if __name__ == "__main__":
    unittest.main()
