"""Reads the Excel files that xls_writer.vls saved with xlrd, a reader that
owes nothing to the program, and checks what the script put in them; then
checks the program's own reading of the same files (its output).

Usage: check_xls_writer.py BOOK97.xls BOOK95.xls VELMO_OUTPUT
"""
import struct
import sys

import xlrd
from xlrd import compdoc

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)


def records(stream):
    at = 0
    while at + 4 <= len(stream):
        kind, length = struct.unpack_from("<HH", stream, at)
        yield at, kind, stream[at + 4:at + 4 + length]
        at += 4 + length


def check_stream(path, name):
    """Every record at most 8,224 bytes; every BOUNDSHEET points at a BOF."""
    with open(path, "rb") as f:
        stream = compdoc.CompDoc(f.read()).get_named_stream(name)
    check(stream is not None, f"{path}: no stream {name}")
    if stream is None:
        return
    starts = {}
    bounds = []
    for at, kind, body in records(stream):
        starts[at] = kind
        check(len(body) <= 8224, f"{path}: record 0x{kind:X} at {at} holds {len(body)} bytes")
        check(kind != 0x0406, f"{path}: FORMULA written as 0x406")
        if kind == 0x85:
            bounds.append(struct.unpack_from("<I", body, 0)[0])
        if kind == 0x41E:
            fid = struct.unpack_from("<H", body, 0)[0]
            check(not 14 <= fid <= 22, f"{path}: FORMAT record for the built-in id {fid}")
        if kind == 0x13D:
            tabs = struct.unpack_from(f"<{len(body) // 2}H", body, 0)
            check(tabs == tuple(range(1, len(tabs) + 1)), f"{path}: TABID {tabs}")
    check(len(bounds) == 3, f"{path}: {len(bounds)} BOUNDSHEET records")
    for offset in bounds:
        check(starts.get(offset) == 0x809, f"{path}: BOUNDSHEET offset {offset} is not a BOF")


def check_book(path, biff8):
    book = xlrd.open_workbook(path, formatting_info=True)
    check(book.biff_version in ((80,) if biff8 else (50, 70)), f"{path}: BIFF version {book.biff_version}")
    check(book.sheet_names() == ["Sheet1", "Sheet2", "Sheet3"], f"{path}: sheets {book.sheet_names()}")
    s = book.sheet_by_index(0)
    expected = {
        (0, 0): 1.5, (1, 0): "hello", (2, 0): "caf\u00e9",
        (0, 1): 1.0, (1, 1): 2.0, (2, 1): 3.0, (0, 2): "ten", (1, 2): "twenty", (2, 2): "thirty",
        # The formulas' results.
        (0, 3): "big", (1, 3): "twenty", (2, 3): 0.75, (3, 3): 11.0, (4, 3): 30.0, (5, 3): 15.0,
    }
    for (row, col), value in expected.items():
        got = s.cell_value(row, col)
        check(got == value, f"{path}: R{row + 1}C{col + 1} is {got!r}, not {value!r}")
    check(s.cell_type(6, 3) == xlrd.XL_CELL_BOOLEAN and s.cell_value(6, 3) == 1, f"{path}: D7 not TRUE")
    check(s.cell_type(7, 3) == xlrd.XL_CELL_ERROR and s.cell_value(7, 3) == 0x07, f"{path}: D8 not #DIV/0!")
    # Every cell refers to a cell XF; the custom format is in Excel's range
    # of custom ids.
    for row in range(8):
        for col in range(4):
            xf = book.xf_list[s.cell_xf_index(row, col)]
            check(not xf.is_style, f"{path}: R{row + 1}C{col + 1} refers to a style XF")
            check(xf.font_index != 4 and xf.font_index < len(book.font_list) and book.font_list[xf.font_index].name,
                  f"{path}: R{row + 1}C{col + 1} has font {xf.font_index}")
    xf = book.xf_list[s.cell_xf_index(0, 0)]
    check(xf.format_key >= 164, f"{path}: custom format id {xf.format_key}")
    check(book.format_map[xf.format_key].format_str == "0.000",
          f"{path}: A1 format {book.format_map[xf.format_key].format_str!r}")
    check(s.panes_are_frozen and s.horz_split_pos == 1 and s.vert_split_pos == 1, f"{path}: no frozen pane")
    names = {n.name: n for n in book.name_obj_list}
    check(set(names) == {"MyRate", "Cells"}, f"{path}: names {sorted(names)}")
    if "MyRate" in names:
        check(names["MyRate"].result and names["MyRate"].result.value == 0.5, f"{path}: MyRate")
    if biff8:
        merged = sorted(s.merged_cells)
        want = sorted((9 + i, 10 + i, 4, 6) for i in range(1500))
        check(merged == want, f"{path}: {len(merged)} merged ranges")
        if "Cells" in names and names["Cells"].result:
            ref = names["Cells"].result.value[0]
            check((ref.shtxlo, ref.rowxlo, ref.rowxhi, ref.colxlo) == (1, 0, 2, 0), f"{path}: Cells refers to {ref}")


def check_velmo_output(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = [line.rstrip("\r\n") for line in f]
    text = "\n".join(lines)
    check("error:" not in text, "the program reported an error:\n" + text)
    for wanted in ["A1\t1.5\t1.5", "A2\thello\t\"hello\"", "D1\t=If(A1>1,\"big\",\"small\")\t\"big\"",
                   "D2\t=Lookup(2,B1:B3,C1:C3)\t\"twenty\"", "D3\t=A1*MyRate\t0.75", "D4\t=Sheet2!A1+1\t11",
                   "D5\t=Sum(Sheet2:Sheet3!A1)\t30", "D6\t=Sum(Cells)\t15"]:
        # Once from the Excel 97 file, once from the Excel 95 file.
        count = lines.count(wanted)
        check(count == 2, f"the program read back {count} lines {wanted!r}")
    check(lines.count("MyRate\t=0.5") == 1, "the program read back no name MyRate")
    check(lines.count("Cells\t=Sheet2!$A$1:$A$2") == 1, "the program read back no name Cells")
    # The validation rules: an item of each list is taken, a value outside
    # either list is refused.
    check(lines.count('"b"') == 1 and lines.count("5") == 1, "a valid entry was not taken")
    check(lines.count("alert: The value you entered is not valid.") == 2, "an invalid entry was not refused")


def main():
    book97, book95, output = sys.argv[1:4]
    check_stream(book97, "Workbook")
    check_stream(book95, "Book")
    check_book(book97, True)
    check_book(book95, False)
    check_velmo_output(output)
    if failures:
        print("FAILED")
        for failure in failures:
            print("  " + failure)
        return 1
    print("xls writer: files read back by xlrd and by the program")
    return 0


if __name__ == "__main__":
    sys.exit(main())
