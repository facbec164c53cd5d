#!/bin/sh
# PST benchmark: a PST of N generated contacts (written by TarnwickPst) is
# exported by TarnwickCMD (24 default fields to CSV) and read by Debian's
# `readpst -cv` in the same run; prints time, contacts per second and peak
# memory of each.
#   bench/pst-bench.sh              10,000 contacts
#   SIZES="2000 20000" bench/pst-bench.sh
# BUILD_DIR names the build to use (default: build).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
sizes=${SIZES:-"10000"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fields="0|2|3|4|6|7|8|9|10|11|14|27|28|35|38|54|55|56|74|76|77|80|87|90"

report() {  # name contacts time-file
  read -r seconds peak < "$3"
  awk -v f="$1" -v n="$2" -v s="$seconds" -v p="$peak" \
    'BEGIN { printf "%-12s %8d %9.2f %12.0f %10.1f\n", f, n, s, (s > 0 ? n / s : 0), p / 1024 }'
}

printf '%-12s %8s %9s %12s %10s\n' reader contacts seconds contacts/s "peak MB"
for n in $sizes; do
  pst="$work/contacts-$n.pst"
  "$build/bin/TarnwickPst" --generate "$n" "$pst" > "$work/folders"
  # The folder line of "Contacts" gives the PST entry ID of the folder.
  folder=$(grep '"Contacts"' "$work/folders" | grep -o '0000000[0-9A-F]\{40\}' | head -n 1)
  store=$(echo "$folder" | cut -c1-40)
  printf '[Bench]\nDefault = 1\nStore1 = %s\n' "$pst" > "$work/profiles.ini"
  printf '[SYSTEM]\r\nPROFILE = Bench\r\n\r\n[SELECTION_0]\r\nSTORE_ID = %s\r\nSTORE_NAME = Bench\r\nFOLDER_ID = %s\r\nFOLDER_NAME = Contacts\r\nEXPORT_ID = 0\r\nEXPORT_TYPE = CSV\r\nEXPORT_FILE = %s\r\nEXPORT_FIELD_ID = %s\r\n\r\n[SECTIONS]\r\nMAX = 1\r\n' \
    "$store" "$folder" "$work/out.csv" "$fields" > "$work/job.ini"
  /usr/bin/time -f '%e %M' -o "$work/time" env TARNWICK_MAPI_PROFILES="$work/profiles.ini" \
    "$build/bin/TarnwickCMD" "$work/job.ini" > "$work/log"
  tail -n 1 "$work/log" | grep -q '^Good Bye!$' || { echo "export failed:"; tail -n 3 "$work/log"; exit 1; }
  report TarnwickCMD "$n" "$work/time"
  mkdir -p "$work/readpst"
  /usr/bin/time -f '%e %M' -o "$work/time" readpst -cv -q -o "$work/readpst" "$pst" > /dev/null 2>&1
  report "readpst -cv" "$n" "$work/time"
  rm -rf "$work/readpst" "$pst" "$work/out.csv"
done
