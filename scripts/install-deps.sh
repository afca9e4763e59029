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
  libzstd-dev  # the Parquet writer's page compression (with libsnappy-dev above)
)

# DuckDB for Node (npm), which the Parquet tests read the written files back with; installed into
# build/node/node_modules of the project. Only a warning when npm cannot get it: the tests skip.
install_duckdb() {
  local here version dir
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  version="1.5.6-r.1"
  dir="$here/build/node"
  if [ -f "$dir/node_modules/@duckdb/node-api/package.json" ] &&
     grep -q "\"version\": \"$version\"" "$dir/node_modules/@duckdb/node-api/package.json"; then
    return 0
  fi
  command -v npm >/dev/null 2>&1 || { echo "npm is missing: the Parquet read-back tests will skip." >&2; return 0; }
  mkdir -p "$dir"
  echo "Installing @duckdb/node-api@$version into build/node"
  if ! npm install --prefix "$dir" --no-audit --no-fund --no-save --silent "@duckdb/node-api@$version" >/dev/null 2>&1; then
    echo "npm could not install @duckdb/node-api: the Parquet read-back tests will skip." >&2
  fi
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node.js and npm for the Parquet tests' reader, from Debian unless a Node.js with npm is there.
if ! command -v npm >/dev/null 2>&1; then
  for p in nodejs npm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
fi
if [ ${#missing[@]} -eq 0 ]; then
  install_duckdb
  exit 0
fi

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
install_duckdb
