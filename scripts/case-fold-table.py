#!/usr/bin/env python3
# Prints the table of core/CaseFold.cpp: the simple case folding of the
# basic plane (Unicode's CaseFolding.txt, status C and S) from Python's own
# Unicode data, as runs of characters that fold by the same distance, every
# character of a run (step 1) or every second one (step 2, upper and lower
# case alternating).
#   python3 scripts/case-fold-table.py > table.txt
import sys
import unicodedata

fold = {}
for code in range(0x10000):
    if 0xD800 <= code <= 0xDFFF:
        continue
    char = chr(code)
    # casefold() is the full folding: where it gives one character it is
    # the simple one too; where it gives several, the simple folding is the
    # lower-case letter when that is one character (U+1E9E folds to U+00DF).
    full, lower = char.casefold(), char.lower()
    if len(full) == 1 and full != char:
        fold[code] = ord(full)
    elif len(full) > 1 and len(lower) == 1 and lower != char:
        fold[code] = ord(lower)

runs, taken = [], set()
for code in sorted(fold):
    if code in taken:
        continue
    delta = fold[code] - code
    same = lambda c: c in fold and fold[c] - c == delta and c not in taken
    n = 1
    while n < 255 and same(code + n):
        n += 1
    m = 1
    while m < 255 and same(code + 2 * m) and code + 2 * m - 1 not in fold:
        m += 1
    step, count = (2, m) if m > n else (1, n)
    taken.update(code + step * k for k in range(count))
    runs.append((code, count, step, delta & 0xFFFF))

print("// Unicode %s: %d characters in %d runs" % (unicodedata.unidata_version, len(fold), len(runs)))
for i in range(0, len(runs), 4):
    print("    " + " ".join("{0x%04X, 0x%04X, %d, %d}," % (c, d, n, s) for c, n, s, d in runs[i:i + 4]))
