#!/bin/sh
# Makes damaged copies of a PST file for robustness tests of PST readers.
#
#   make-damaged-pst.sh GOOD.pst OUTDIR [SEED]
#
# Writes into OUTDIR:
#   truncated-header.pst   the first 300 bytes only (inside the header)
#   truncated-half.pst     the first half of the file
#   truncated-btree.pst    cut just before the node B-tree's root page
#   bad-header-crc.pst     one byte of the header's CRC-covered part flipped
#   bad-root-ref.pst       the node B-tree root pointing past the end of the file
#   flipped-bytes.pst      32 bytes of the data flipped at places chosen by SEED (default 1)
#   zeroed-blocks.pst      4 KB of zeros in the middle of the data
# Each is a copy; GOOD.pst is not changed.
set -eu
[ $# -ge 2 ] || { echo "usage: $0 GOOD.pst OUTDIR [SEED]" >&2; exit 2; }
good=$1; out=$2; seed=${3:-1}
[ -f "$good" ] || { echo "$0: no file $good" >&2; exit 1; }
mkdir -p "$out"
size=$(stat -c %s "$good")
version=$(od -An -tu2 -j10 -N2 "$good" | tr -d ' ')
if [ "$version" -ge 23 ]; then nbt_ib_at=224; free_at=200; ib_size=8; else nbt_ib_at=188; free_at=176; ib_size=4; fi
nbt_ib=$(od -An -tu$ib_size -j$nbt_ib_at -N$ib_size "$good" | tr -d ' ')
# The data ends where the free space at the end of the file (cbAMapFree) begins.
data_end=$((size - $(od -An -tu$ib_size -j$free_at -N$ib_size "$good" | tr -d ' ')))

head -c 300 "$good" > "$out/truncated-header.pst"
head -c $((size / 2)) "$good" > "$out/truncated-half.pst"
head -c "$nbt_ib" "$good" > "$out/truncated-btree.pst"

# Writes the byte (decimal value) at offset into a copy.
put_byte() { printf "$(printf '\\%03o' "$3")" | dd of="$1" bs=1 seek="$2" conv=notrunc status=none; }
get_byte() { od -An -tu1 -j"$2" -N1 "$1" | tr -d ' '; }

cp "$good" "$out/bad-header-crc.pst"
put_byte "$out/bad-header-crc.pst" 40 $(( $(get_byte "$good" 40) ^ 0xFF ))

cp "$good" "$out/bad-root-ref.pst"
past=$((size + 4096))
i=0
while [ $i -lt $ib_size ]; do
  put_byte "$out/bad-root-ref.pst" $((nbt_ib_at + i)) $(( (past >> (8 * i)) & 0xFF ))
  i=$((i + 1))
done

cp "$good" "$out/flipped-bytes.pst"
state=$seed
i=0
while [ $i -lt 32 ]; do
  state=$(( (state * 1103515245 + 12345) % 2147483648 ))
  at=$(( 0x4400 + state % (data_end - 0x4400) ))
  put_byte "$out/flipped-bytes.pst" $at $(( $(get_byte "$good" $at) ^ 0xFF ))
  i=$((i + 1))
done

cp "$good" "$out/zeroed-blocks.pst"
dd if=/dev/zero of="$out/zeroed-blocks.pst" bs=1 seek=$(( (0x4400 + data_end) / 2 )) count=4096 conv=notrunc status=none
echo "wrote 7 damaged copies of $good to $out"
