#!/usr/bin/env python3
"""Prints the figures of the term dictionary table in search/dictionary_data.inc.

Usage: python3 tools/dictionary_stats.py [path/to/dictionary_data.inc]

Reads the C++ rows ({"key", {"term", ...}},), one a line, and reports the row count, term
entries, distinct texts, terms shared by several rows, the distribution of terms per row, the
kinds of keys, and any row that breaks the form rules (terms of lower-case ASCII letters, digits,
spaces, hyphens and apostrophes, no outer white space, at most 26 characters, no term twice in a
row). Exits with status 1 when a row cannot be read or breaks a form rule.
"""

import os
import re
import sys
from collections import Counter

ROW = re.compile(r'^\s*\{"((?:[^"\\]|\\.)*)", \{(.*)\}\},\s*$')
TERM = re.compile(r'"((?:[^"\\]|\\.)*)"')
TERM_FORM = re.compile(r"^[a-z0-9' -]+$")
MAX_TERM_LENGTH = 26


def is_cjk(ch):
    return "\u4e00" <= ch <= "\u9fff"


def read_rows(path):
    rows = []
    problems = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            stripped = line.strip()
            if not stripped or stripped.startswith("//") or stripped.startswith("#"):
                continue
            m = ROW.match(line)
            if not m:
                problems.append(f"line {number}: not a row: {stripped}")
                continue
            rows.append((m.group(1), TERM.findall(m.group(2))))
    return rows, problems


def main():
    default = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "search",
                           "dictionary_data.inc")
    path = sys.argv[1] if len(sys.argv) > 1 else default
    rows, problems = read_rows(path)

    keys = [k for k, _ in rows]
    entries = [t for _, ts in rows for t in ts]
    rows_of = Counter(t for _, ts in rows for t in set(ts))
    per_row = Counter(len(ts) for _, ts in rows)

    chinese = [k for k in keys if all(is_cjk(c) for c in k)]
    latin = [k for k in keys if all(ord(c) < 128 for c in k)]
    mixed = [k for k in keys if k not in chinese and k not in latin]

    print(f"rows: {len(rows)} ({len(set(keys))} distinct keys)")
    print(f"term entries: {len(entries)}")
    print(f"distinct texts: {len(rows_of)}")
    print(f"terms in more than one row: {sum(1 for n in rows_of.values() if n > 1)}")
    print(f'"ambient" in {rows_of["ambient"]} rows, "cinematic" in {rows_of["cinematic"]} rows')
    print("terms per row: " + ", ".join(f"{n}: {per_row[n]}" for n in sorted(per_row)))
    lengths = sorted(Counter(len(k) for k in chinese).items())
    print(f"Chinese-only keys: {len(chinese)} (lengths "
          + ", ".join(f"{n}: {c}" for n, c in lengths) + ")")
    print(f"Latin keys: {len(latin)}: " + ", ".join(latin))
    print(f"mixed keys: {len(mixed)}: " + ", ".join(mixed))
    terms_of = dict(rows)
    self_keys = [k for k in latin if k in terms_of[k]]
    print(f"Latin keys holding themselves: {len(self_keys)}; not: "
          + ", ".join(k for k in latin if k not in self_keys))
    print("keys with an inner space: " + ", ".join(k for k in keys if " " in k))
    apostrophes = [t for t in entries if "'" in t]
    print(f"entries with an apostrophe: {len(apostrophes)}: " + ", ".join(apostrophes))
    print(f"longest term: {max(len(t) for t in entries)} characters")

    for k, n in Counter(keys).items():
        if n > 1:
            problems.append(f"key {k!r} occurs {n} times")
    for k, ts in rows:
        if k != k.strip() or k != k.lower():
            problems.append(f"key {k!r}: outer white space or upper case")
        if not ts:
            problems.append(f"key {k!r}: no terms")
        for t, n in Counter(ts).items():
            if n > 1:
                problems.append(f"key {k!r}: term {t!r} twice")
        for t in ts:
            if not TERM_FORM.match(t) or t != t.strip() or len(t) > MAX_TERM_LENGTH:
                problems.append(f"key {k!r}: term {t!r} breaks the form rules")
    for p in problems:
        print("problem: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
