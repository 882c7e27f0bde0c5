#!/usr/bin/env python3
"""Writes the CSV fixtures of the text import tests with Python's csv module,
as another program would write them: the same rows in UTF-8 with a
byte-order mark and in UTF-16 (which Python writes with its mark).

Run from this folder: python3 make_fixtures.py
"""
import csv

ROWS = [
    ["plain", 'b"c', "line one\r\nline two"],
    ["\u20ac 5", "1.5", "a,b"],
    ["", "last", ""],
]

for name, encoding in (("python_utf8_bom.csv", "utf-8-sig"), ("python_utf16.csv", "utf-16")):
    with open(name, "w", encoding=encoding, newline="") as f:
        csv.writer(f).writerows(ROWS)
