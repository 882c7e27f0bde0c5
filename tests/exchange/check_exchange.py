#!/usr/bin/env python3
"""Checks the text, XML and dBase exchange against other programs' readers
and writers: Python's csv module, xml.dom.minidom and dbfread.

    check_exchange.py VELMO_SCRIPT_EXE WINE WORK_FOLDER

Python writes CSV files (UTF-8 with its byte-order mark, and UTF-16) that
velmo-script opens and saves again as CSV and tab-separated text, which
csv.reader reads back; velmo-script writes an XML and a dBase file of typed
entries, which minidom and dbfread read. Prints one line per check and
"N passed, M failed" at the end.
"""
import csv
import datetime
import os
import shutil
import subprocess
import sys
import xml.dom.minidom

try:
    import dbfread
except ImportError:  # scripts/setup installs python3-dbfread
    dbfread = None

ROWS = [
    ["plain", 'b"c', "line one\r\nline two"],
    ["\u20ac 5", "x;y", "a,b"],
    ["", "last", "trail "],
]
LONG_TEXT = "L" + "0123456789" * 20  # 201 characters
DATE = datetime.date(2006, 3, 7)

results = []


def check(name, condition, detail=""):
    results.append(bool(condition))
    print(("ok " if condition else "FAILED ") + name + ("" if condition else ": " + detail))


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def run_script(exe, wine, folder, name, lines):
    script = os.path.join(folder, name + ".vls")
    with open(script, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    done = subprocess.run([wine, exe, windows_path(script)], capture_output=True, timeout=60)
    output = done.stdout.decode("utf-8", "replace").splitlines()
    if done.returncode != 0:
        print(done.stderr.decode("utf-8", "replace"))
    check(name + " runs", done.returncode == 0, "exit %d" % done.returncode)
    return output


def read_text(path, delimiter):
    with open(path, encoding="utf-16", newline="") as f:
        return list(csv.reader(f, delimiter=delimiter))


def main():
    exe, wine, work = sys.argv[1], sys.argv[2], sys.argv[3]
    folder = os.path.join(work, "exchange_%d" % os.getpid())
    os.makedirs(folder, exist_ok=True)
    try:
        check_text(exe, wine, folder)
        check_xml(exe, wine, folder)
        check_dbf(exe, wine, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    failed = results.count(False)
    print("%d passed, %d failed" % (len(results) - failed, failed))
    return 1 if failed else 0


def check_text(exe, wine, folder):
    for encoding in ("utf-8-sig", "utf-16"):
        source = os.path.join(folder, "python_%s.csv" % encoding)
        with open(source, "w", encoding=encoding, newline="") as f:
            csv.writer(f).writerows(ROWS)
        csv_out = os.path.join(folder, "velmo_%s.csv" % encoding)
        tab_out = os.path.join(folder, "velmo_%s.txt" % encoding)
        output = run_script(exe, wine, folder, "text_" + encoding, [
            "open " + windows_path(source),
            "value A1",
            "value B1",
            "value B2",
            "save " + windows_path(csv_out),
            "save " + windows_path(tab_out),
        ])
        check(encoding + ": A1, B1 and B2 as written", output == ['"plain"', '"b"c"', '"x;y"'], repr(output))
        # The empty cells of the last row are no fields: the row ends at C3.
        for path, delimiter in ((csv_out, ","), (tab_out, "\t")):
            rows = read_text(path, delimiter)
            check(encoding + " read back from " + os.path.basename(path), rows == ROWS, repr(rows))


def check_xml(exe, wine, folder):
    path = os.path.join(folder, "velmo.xml")
    run_script(exe, wine, folder, "xml", [
        "renamesheet 1 My Sheet",
        "enter A1 A&B",
        "enter B1 Value",
        "enter A2 x<y & \"z\"",
        "enter B2 5",
        "save " + windows_path(path),
    ])
    try:
        document = xml.dom.minidom.parse(path)
    except Exception as error:  # any parse error fails the check
        check("XML parses", False, repr(error))
        return
    root = document.documentElement
    rows = [node for node in root.childNodes if node.nodeType == node.ELEMENT_NODE]
    check("XML root QQ", root.tagName == "QQ", root.tagName)
    check("XML one row element named after the sheet", [r.tagName for r in rows] == ["My_Sheet"],
          repr([r.tagName for r in rows]))
    if rows:
        cells = [(c.tagName, "".join(t.data for t in c.childNodes)) for c in rows[0].childNodes
                 if c.nodeType == c.ELEMENT_NODE]
        check("XML cells under their headers", cells == [("A_B", 'x<y & "z"'), ("Value", "5")], repr(cells))


def check_dbf(exe, wine, folder):
    if dbfread is None:
        check("dbfread is installed (scripts/setup installs python3-dbfread)", False)
        return
    path = os.path.join(folder, "velmo.dbf")
    output = run_script(exe, wine, folder, "dbf", [
        "enter A1 Amount",
        "enter B1 Big",
        "enter C1 Mixed",
        "enter D1 Note",
        "enter E1 Day",
        "enter A2 12.5",
        "enter B2 123456789012345",
        "enter C2 1",
        "enter D2 " + LONG_TEXT,
        "enter E2 3/7/2006",
        "enter A3 -3",
        "enter B3 2",
        "enter C3 text",
        "value E2",
        "save " + windows_path(path),
    ])
    check("the date was typed as 2006-03-07", output == ["38783"], repr(output))
    table = dbfread.DBF(path)
    records = [dict(r) for r in table]
    expected = [
        {"AMOUNT": 12.5, "BIG": 123456789012345, "MIXED": "1", "NOTE": LONG_TEXT, "DAY": DATE},
        {"AMOUNT": -3, "BIG": 2, "MIXED": "text", "NOTE": "", "DAY": None},
    ]
    check("dbfread reads the same values", records == expected, repr(records))
    types = [(f.name, f.type) for f in table.fields]
    check("dBase field types", types == [("AMOUNT", "N"), ("BIG", "N"), ("MIXED", "C"), ("NOTE", "C"), ("DAY", "D")],
          repr(types))
    today = datetime.date.today()
    check("dBase header year counts from 1900", table.header.year == today.year - 1900, repr(table.header.year))


if __name__ == "__main__":
    sys.exit(main())
