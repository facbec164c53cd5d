#!/bin/sh
# Sets up a fresh Debian machine, builds the programs and runs the demo job:
# the demo profile's contacts exported by TarnwickCMD into ./demo-output.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j2 --target TarnwickCMD tarnwick-mapi
out="$root/demo-output"
mkdir -p "$out"
cd "$out"
TARNWICK_MAPI_PROFILES="$root/examples/demo/profiles.ini" \
  "$root/build/bin/TarnwickCMD" "$root/examples/demo/demo-job.ini"
echo
echo "The demo wrote its files to $out:"
ls -l "$out"
