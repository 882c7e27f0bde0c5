#!/usr/bin/env bash
# Runs xls_writer.vls with velmo-script.exe under Wine, then has xlrd read the
# files it saved under %TEMP% of the Wine prefix.
# Usage: run_xls_writer_check.sh WINE VELMO_SCRIPT_EXE
set -uo pipefail
wine="$1"
runner="$2"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
users="${WINEPREFIX:?WINEPREFIX is not set}/drive_c/users"
find "$users" -name 'velmo_peer_9[57].xls' -delete 2>/dev/null
output="$(mktemp)"
trap 'rm -f "$output"' EXIT
"$wine" "$runner" "$here/xls_writer.vls" >"$output" 2>/dev/null
book97="$(find "$users" -name velmo_peer_97.xls | head -n 1)"
book95="$(find "$users" -name velmo_peer_95.xls | head -n 1)"
if [ -z "$book97" ] || [ -z "$book95" ]; then
  echo "FAILED: the script saved no files"; cat "$output"; exit 1
fi
/usr/bin/python3 "$here/check_xls_writer.py" "$book97" "$book95" "$output"
