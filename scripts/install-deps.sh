#!/bin/sh
# Installs every Debian package the build, the tests and the benchmarks need.
# Quick when everything is present already.  Run as root (or through sudo).
set -e
PACKAGES="build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  libsqlite3-dev sqlite3 libxml2-utils libgsf-1-dev python3-xlrd
  libpff-dev libbfio-dev pff-tools pst-utils locales time"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends $missing
