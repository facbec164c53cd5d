#!/bin/sh
# Whole-program export benchmark: TarnwickCMD exports generated stores (the 24
# default fields of the wizard) to every format.  Prints, per run, the time,
# contacts per second and the peak memory of the process.  The fixture store
# itself is held in memory by the runtime, so each size first runs a job that
# only opens the folder and counts it ("store"): the export's own memory is
# the peak above that baseline ("+MB").
#   bench/export-bench.sh                 10,000 and 100,000 contacts
#   SIZES="1000" bench/export-bench.sh    other sizes (the CI smoke run)
# BUILD_DIR names the build to use (default: build).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sizes=${SIZES:-"10000 100000"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fields="0|2|3|4|6|7|8|9|10|11|14|27|28|35|38|54|55|56|74|76|77|80|87|90"
formats="-1:store:none 0:CSV:csv 1:SQL:sql 2:DataPacket:xml 2:AccessXml:xml 3:HTML:htm 4:Excel:xls 5:Access:mdb"

printf '%-10s %8s %9s %12s %10s %8s %10s\n' format contacts seconds contacts/s "peak MB" "+MB" "file MB"
for n in $sizes; do
  store="$work/store-$n.json"
  "$build/bin/TarnwickPst" --generate "$n" "$store" >/dev/null
  key=$(head -c 400 "$store" | sed -n 's/.*"recordKey": *"\([0-9A-Fa-f]*\)".*/\1/p')
  printf '[Bench]\nDefault = 1\nStore1 = %s\n' "$store" > "$work/profiles.ini"
  for format in $formats; do
    code=${format%%:*}; rest=${format#*:}; name=${rest%%:*}; ext=${rest#*:}
    out="$work/out-$n-$name.$ext"
    flavour=""
    [ "$name" = AccessXml ] && flavour="AsDataPacked = 0"
    printf '[SYSTEM]\r\nPROFILE = Bench\r\n\r\n[SELECTION_0]\r\nSTORE_ID = 00000000%s\r\nSTORE_NAME = Bench\r\nFOLDER_ID = 00000000%s01000000\r\nFOLDER_NAME = Contacts\r\nEXPORT_ID = %s\r\nEXPORT_TYPE = %s\r\nEXPORT_FILE = %s\r\nEXPORT_TABLE = Contacts\r\nEXPORT_FIELD_ID = %s\r\n%s\r\n\r\n[SECTIONS]\r\nMAX = 1\r\n' \
      "$key" "$key" "$code" "$name" "$out" "$fields" "$flavour" > "$work/job.ini"
    /usr/bin/time -f '%e %M' -o "$work/time" env TARNWICK_MAPI_PROFILES="$work/profiles.ini" \
      "$build/bin/TarnwickCMD" "$work/job.ini" > "$work/log"
    tail -n 1 "$work/log" | grep -q '^Good Bye!$' || { echo "export failed:"; tail -n 3 "$work/log"; exit 1; }
    read -r seconds peak < "$work/time"
    [ "$code" = -1 ] && baseline=$peak
    size=$(stat -c %s "$out" 2>/dev/null || echo 0)
    awk -v f="$name" -v n="$n" -v s="$seconds" -v p="$peak" -v base="$baseline" -v b="$size" \
      'BEGIN { printf "%-10s %8d %9.2f %12.0f %10.1f %8.1f %10.1f\n", f, n, s, (s > 0 ? n / s : 0), p / 1024, (p - base) / 1024, b / 1048576 }'
    rm -f "$out"
  done
done
