#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need, and only those
# that are missing. Safe to run any number of times; prints nothing when everything is present.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qtbase5-dev qtbase5-dev-tools
  libssl-dev openssl ca-certificates
  liblzf-dev
  libsnappy-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcsv-dev
  libsqlite3-dev sqlite3
  help2man dpkg-dev
  gdal-bin  # ogrinfo, which the GeoJSON test opens extraio's collections with
  clang libclang-rt-14-dev libfuzzer-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages: ${missing[*]}; run this script as root or install sudo." >&2
    exit 1
  fi
  sudo=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
