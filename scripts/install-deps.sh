#!/usr/bin/env bash
# install-deps.sh [SET...]: installs the Debian packages of the sets named, only those that are
# missing; no SET: all of them. Safe to run any number of times; prints nothing when everything
# is present. Each make target names the sets it needs, so that a fresh machine gets what that
# target uses and nothing more:
#   build     what extraio, the module and the sample job of `make run` need to build and run
#             (make run, make install, and every other target)
#   package   the Debian package's tools (make deb)
#   test      the test suite's libraries and the programs the tests read outputs back with (make test)
#   sanitize  clang and its sanitizer run-times (make check-asan, make check-tsan, with test)
#   fuzz      clang and libFuzzer (make fuzz)
#   bench     Google Benchmark (make bench)
set -euo pipefail

declare -A sets=(
  [build]="g++ cmake make pkg-config
           qtbase5-dev qtbase5-dev-tools
           libssl-dev openssl ca-certificates
           liblzf-dev libsnappy-dev libzstd-dev
           libcsv-dev libsqlite3-dev
           help2man"  # help2man: the man page that make install and the package put in place
  [package]="dpkg-dev"  # dpkg-shlibdeps, which CPack asks for the package's dependencies
  [test]="libgtest-dev libgmock-dev
          sqlite3
          gdal-bin
          dpkg-dev"  # sqlite3 and ogrinfo (gdal-bin) read extraio's outputs back; dpkg-dev: the package test
  [sanitize]="clang libclang-rt-14-dev"
  [fuzz]="clang libclang-rt-14-dev libfuzzer-14-dev"
  [bench]="libbenchmark-dev"
)
order=(build package test sanitize fuzz bench)

chosen=("$@")
[ ${#chosen[@]} -eq 0 ] && chosen=("${order[@]}")
packages=()
testSet=false
for set in "${chosen[@]}"; do
  if [ -z "${sets[$set]+x}" ]; then
    echo "install-deps.sh: no set '$set' (the sets: ${order[*]})" >&2
    exit 2
  fi
  [ "$set" = test ] && testSet=true
  # shellcheck disable=SC2206  # the lists are words
  packages+=(${sets[$set]})
done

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
    case " ${missing[*]} " in *" $p "*) ;; *) missing+=("$p") ;; esac
  fi
done
# Node.js and npm for the Parquet tests' reader, from Debian unless a Node.js with npm is there.
if $testSet && ! command -v npm >/dev/null 2>&1; then
  for p in nodejs npm; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
fi
if [ ${#missing[@]} -eq 0 ]; then
  if $testSet; then install_duckdb; fi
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
if $testSet; then install_duckdb; fi
