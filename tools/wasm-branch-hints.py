#!/usr/bin/env python3
"""Tells the browser's compiler which branches of the page's program are
rarely taken, in a wasm module's branch hint section
(metadata.code.branch_hint): an `if` whose first arm calls one of the named
functions directly is marked unlikely, one whose else does, likely.

  wasm-branch-hints.py MODULE.wasm SYMBOL_MAP NAME...

SYMBOL_MAP is the linker's map of function numbers to names
(em++ --emit-symbol-map); a NAME is a function's qualified name without its
parameters, as in machine::(anonymous namespace)::AddChanged. The module is
rewritten in place. It is an error when a name names no function, or when no
branch is found to mark: the hints would be lost without a word.

The browser's compiler otherwise treats such an arm as likely as the rest of
its loop: a value still needed after the call is kept in memory through the
whole loop, where marked unlikely it is saved only on the way into the call.
An engine without branch hints ignores the section.
"""

import re
import sys

SECTION = "metadata.code.branch_hint"
# Block types of one byte: none, or a value type.
ONE_BYTE_BLOCK_TYPES = {0x40, 0x7F, 0x7E, 0x7D, 0x7C, 0x7B, 0x70, 0x6F}
UNLIKELY = 0
LIKELY = 1


class Bad(Exception):
    pass


def unsigned(data, at):
    value = shift = 0
    while True:
        byte = data[at]
        at += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if byte < 0x80:
            return value, at


def skip_signed(data, at):
    while data[at] & 0x80:
        at += 1
    return at + 1


def encode(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def skip_name(data, at):
    size, at = unsigned(data, at)
    return at + size


def sections(data):
    if data[:4] != b"\0asm" or data[4:8] != b"\1\0\0\0":
        raise Bad("not a wasm module of version 1")
    at = 8
    while at < len(data):
        kind = data[at]
        size, body = unsigned(data, at + 1)
        yield kind, at, body, body + size
        at = body + size


def imported_functions(data, at):
    count, at = unsigned(data, at)
    functions = 0
    for _ in range(count):
        at = skip_name(data, skip_name(data, at))
        kind = data[at]
        at += 1
        if kind == 0:  # a function: its type
            _, at = unsigned(data, at)
            functions += 1
        elif kind in (1, 2):  # a table (its element type first) or a memory: limits
            if kind == 1:
                at += 1
            flags = data[at]
            _, at = unsigned(data, at + 1)
            if flags & 1:
                _, at = unsigned(data, at)
        elif kind == 3:  # a global: type and mutability
            at += 2
        else:
            raise Bad("import of kind %d" % kind)
    return functions


def skip_immediates(data, op, at):
    """Where the instruction whose opcode ends before at ends."""
    if op in (0x0C, 0x0D, 0x10, 0xD2) or 0x20 <= op <= 0x26:  # an index
        return unsigned(data, at)[1]
    if op == 0x0E:  # br_table: the labels and the default
        count, at = unsigned(data, at)
        for _ in range(count + 1):
            _, at = unsigned(data, at)
        return at
    if op == 0x11:  # call_indirect: type and table
        return unsigned(data, unsigned(data, at)[1])[1]
    if op == 0x1C:  # select with its types
        count, at = unsigned(data, at)
        return at + count
    if 0x28 <= op <= 0x3E:  # loads and stores: alignment and offset
        return unsigned(data, unsigned(data, at)[1])[1]
    if op in (0x3F, 0x40, 0xD0):  # memory.size, memory.grow, ref.null
        return at + 1
    if op in (0x41, 0x42):
        return skip_signed(data, at)
    if op == 0x43:
        return at + 4
    if op == 0x44:
        return at + 8
    if op in (0x00, 0x01, 0x05, 0x0F, 0x1A, 0x1B, 0xD1) or 0x45 <= op <= 0xC4:
        return at
    if op == 0xFC:  # saturating truncations, bulk memory and tables
        sub, at = unsigned(data, at)
        if sub <= 7:
            return at
        if sub == 8:  # memory.init: the data segment and the memory
            return unsigned(data, at)[1] + 1
        if sub in (12, 14):  # table.init, table.copy: two indices
            return unsigned(data, unsigned(data, at)[1])[1]
        if sub == 10:
            return at + 2
        if sub == 11:
            return at + 1
        if sub in (9, 13, 15, 16, 17):
            return unsigned(data, at)[1]
        raise Bad("instruction 0xfc %d" % sub)
    raise Bad("instruction 0x%02x" % op)


def rare_arms(data, start, end, rare):
    """The `if`s in the function body from start to end with one arm that
    calls a function of rare directly, the other not: (offset in the body,
    hint)."""
    groups, at = unsigned(data, start)
    for _ in range(groups):
        _, at = unsigned(data, at)
        at += 1
    found = []
    open_blocks = []  # [opcode, offset, first arm calls a rare function, else does, in its else]
    while at < end:
        op, offset = data[at], at - start
        at += 1
        if op in (0x02, 0x03, 0x04):  # block, loop, if
            at = at + 1 if data[at] in ONE_BYTE_BLOCK_TYPES else skip_signed(data, at)
            open_blocks.append([op, offset, False, False, False])
            continue
        if op == 0x0B:  # end
            if open_blocks:
                kind, where, first, other, _ = open_blocks.pop()
                if kind == 0x04 and first != other:
                    found.append((where, UNLIKELY if first else LIKELY))
            continue
        if op == 0x05:  # else
            open_blocks[-1][4] = True
        elif op == 0x10:  # call
            callee, _ = unsigned(data, at)
            inner = open_blocks[-1] if open_blocks else None
            if callee in rare and inner and inner[0] == 0x04:
                inner[3 if inner[4] else 2] = True
        at = skip_immediates(data, op, at)
    if at != end or open_blocks:
        raise Bad("a function body that does not end where its size says")
    return sorted(found)


def read_symbol_map(path):
    names = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            number, _, name = line.rstrip("\n").partition(":")
            # The map escapes the characters wasm names may not hold as \hh.
            names[int(number)] = re.sub(r"\\([0-9a-fA-F]{2})", lambda m: chr(int(m.group(1), 16)), name)
    return names


def add_hints(data, rare):
    out = bytearray(data[:8])
    imports = 0
    hinted = {}
    for kind, at, body, end in sections(data):
        if kind == 0:
            name_size, name_at = unsigned(data, body)
            if data[name_at:name_at + name_size] == SECTION.encode():
                continue  # made again below
        if kind == 2:
            imports = imported_functions(data, body)
        if kind == 10:
            count, here = unsigned(data, body)
            for index in range(count):
                size, here = unsigned(data, here)
                hints = rare_arms(data, here, here + size, rare)
                if hints:
                    hinted[imports + index] = hints
                here += size
            # The hints come before the code, so that the code can be compiled
            # as it arrives.
            payload = bytearray(encode(len(SECTION)) + SECTION.encode() + encode(len(hinted)))
            for function, hints in sorted(hinted.items()):
                payload += encode(function) + encode(len(hints))
                for offset, hint in hints:
                    payload += encode(offset) + encode(1) + bytes([hint])
            out += b"\0" + encode(len(payload)) + payload
        out += data[at:end]
    return bytes(out), sum(len(hints) for hints in hinted.values())


def main(argv):
    if len(argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    module, symbol_map, wanted = argv[1], argv[2], argv[3:]
    names = read_symbol_map(symbol_map)
    rare = set()
    for name in wanted:
        numbers = {number for number, full in names.items() if full == name or full.startswith(name + "(")}
        if not numbers:
            sys.stderr.write("wasm-branch-hints.py: no function %s in %s\n" % (name, symbol_map))
            return 1
        rare |= numbers
    with open(module, "rb") as f:
        data = f.read()
    try:
        hinted, count = add_hints(data, rare)
    except (Bad, IndexError) as e:
        sys.stderr.write("wasm-branch-hints.py: %s: %s\n" % (module, e))
        return 1
    if count == 0:
        sys.stderr.write("wasm-branch-hints.py: %s: no branch calls %s\n" % (module, ", ".join(wanted)))
        return 1
    with open(module, "wb") as f:
        f.write(hinted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
