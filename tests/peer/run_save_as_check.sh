#!/usr/bin/env bash
# Runs save_as_dialog.vls with velmo-script.exe under Wine, then has xlrd
# read the Excel 97 file that the Save As dialog wrote under %TEMP%.
# Usage: run_save_as_check.sh WINE VELMO_SCRIPT_EXE
set -uo pipefail
wine="$1"
runner="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
users="${WINEPREFIX:?WINEPREFIX is not set}/drive_c/users"
find "$users" -name 'velmo_saveas.xls' -delete 2>/dev/null
output="$("$wine" "$runner" "$here/save_as_dialog.vls" 2>/dev/null)"
book="$(find "$users" -name velmo_saveas.xls | head -n 1)"
if [ -z "$book" ]; then
  echo "FAILED: Save As wrote no file"; echo "$output"; exit 1
fi
/usr/bin/python3 - "$book" "$output" <<'PY'
import sys
import xlrd
from xlrd import compdoc

path, output = sys.argv[1], sys.argv[2]
failures = []
data = open(path, "rb").read()
streams = compdoc.CompDoc(data).get_named_stream
if streams("Workbook") is None:
    failures.append("no BIFF8 stream 'Workbook'")
book = xlrd.open_workbook(path)
if book.biff_version != 80:
    failures.append("BIFF version %r, not 80" % book.biff_version)
sheet = book.sheet_by_index(0)
for (row, col), want in {(0, 0): 5.0, (1, 0): 10.0, (0, 1): "hello"}.items():
    got = sheet.cell_value(row, col)
    if got != want:
        failures.append("cell %d,%d is %r, not %r" % (row, col, got, want))
if "velmo_saveas.xls: enabled" not in output:
    failures.append("the saved file is not in the recent list: " + output)
if failures:
    print("FAILED: " + "; ".join(failures))
    sys.exit(1)
print("Save As wrote an Excel 97 file that xlrd reads")
PY
rc=$?
find "$users" -name 'velmo_saveas.xls' -delete 2>/dev/null
exit $rc
