#!/usr/bin/env python3
"""Counts the members of classes as a reader of their header meets them.

Usage: tools/interface-members.py HEADER CLASS [HEADER CLASS…]
Prints, for each class: its public member functions (constructors, the
destructor and each overload counted), its signals, its protected member
functions (the hooks a subclass fills or calls), and its data members that
are not private. Nested types and private members are left out.
"""

import re
import sys


def body(text, name):
    m = re.search(r"\bclass\s+" + re.escape(name) + r"\b[^;{]*\{", text)
    if not m:
        sys.exit(f"no class {name}")
    depth, i = 1, m.end()
    while depth:
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return text[m.end(): i - 1]


def count(text, name):
    src = re.sub(r"//[^\n]*", "", body(text, name))
    access = "private"
    counts = {"public": 0, "signals": 0, "protected": 0, "data": 0}
    depth, parens, statement = 0, 0, ""
    for ch in src:
        if depth == 0:
            statement += ch
            parens += {"(": 1, ")": -1}.get(ch, 0)
        if parens:
            continue  # a default argument's braces, or a scope's colons
        if ch == "{":
            depth += 1
            if depth == 1 and re.search(r"\b(struct|class|enum|union)\b", statement):
                statement = "type"
        elif ch == "}":
            depth -= 1
            if depth == 0 and statement != "type":
                statement += ";"
                ch = ";"
        if depth or ch not in ";:":
            continue
        s = statement.strip()
        label = re.search(r"(?:^|\s)(public|protected|private|Q_SIGNALS|signals)\s*(Q_SLOTS|slots)?\s*:$", s)
        if label and not s.endswith("::"):
            access = {"Q_SIGNALS": "signals", "signals": "signals"}.get(label.group(1), label.group(1))
            statement = ""
            continue
        if ch == ":":
            continue  # a scope like std:: inside a declaration
        statement = ""
        s = re.sub(r"^Q_OBJECT\s*", "", s)
        if s.startswith(("type", "Q_", "using ", "friend ", "typedef ", "static_assert")):
            continue
        if not s.strip(";"):
            continue
        function = "(" in s.split("=")[0] or "operator" in s
        if access == "private":
            continue
        if access == "signals":
            counts["signals"] += 1
        elif function:
            counts[access] += 1
        else:
            counts["data"] += 1
    return counts


def main(args):
    if len(args) < 2 or len(args) % 2:
        sys.exit(__doc__)
    print(f"{'class':<28} {'public':>6} {'signals':>7} {'protected':>9} {'data':>4}")
    for header, name in zip(args[::2], args[1::2]):
        with open(header, encoding="utf-8") as f:
            c = count(f.read(), name)
        print(f"{name:<28} {c['public']:>6} {c['signals']:>7} {c['protected']:>9} {c['data']:>4}")


if __name__ == "__main__":
    main(sys.argv[1:])
