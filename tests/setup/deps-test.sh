#!/usr/bin/env bash
# deps-test.sh SOURCE_DIR: which Debian packages each make target would install on a machine that
# has none. install-deps.sh runs against stand-ins for dpkg-query (nothing installed), apt-get,
# sudo and npm that only write down what they were asked; the make targets' own calls come from
# `make -n`. make run and make install must ask for the build set alone (no test, sanitizer, fuzz
# or benchmark packages) and configure without the benchmarks; the other targets still ask for
# what they use.
set -euo pipefail
source=${1:?source dir}
fail() { echo "FAILED: $*"; exit 1; }
command -v make >/dev/null || { echo "SKIPPED: make not found"; exit 77; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/extraio-deps.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/fake" "$tmp/project/scripts"
cp "$source/scripts/install-deps.sh" "$tmp/project/scripts/"
cat > "$tmp/fake/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$tmp/fake/apt-get" <<'STUB'
#!/bin/sh
[ "$1" = install ] && shift 4 && echo "$@" >> "$RECORD"
exit 0
STUB
cat > "$tmp/fake/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
cat > "$tmp/fake/npm" <<'STUB'
#!/bin/sh
echo npm >> "$RECORD"
exit 0
STUB
chmod +x "$tmp/fake/"*

# The packages that install-deps.sh asks apt-get for with these sets, sorted, one line.
asked() {
  export RECORD="$tmp/record"
  : > "$RECORD"
  PATH="$tmp/fake:$PATH" bash "$tmp/project/scripts/install-deps.sh" "$@" >/dev/null
  tr ' ' '\n' < "$RECORD" | sed '/^$/d' | sort -u | tr '\n' ' '
}
has() { case " $1 " in *" $2 "*) return 0 ;; esac; return 1; }

build=$(asked build)
echo "build: $build"
for p in g++ cmake qtbase5-dev libssl-dev liblzf-dev libsnappy-dev libzstd-dev libcsv-dev libsqlite3-dev openssl; do
  has "$build" "$p" || fail "the build set lacks $p"
done
for p in libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev libfuzzer-14-dev gdal-bin npm nodejs; do
  has "$build" "$p" && fail "the build set holds $p"
done
checks=("test:libgtest-dev libgmock-dev sqlite3 gdal-bin"
        "sanitize:clang libclang-rt-14-dev"
        "fuzz:clang libfuzzer-14-dev"
        "bench:libbenchmark-dev"
        "package:dpkg-dev")
for check in "${checks[@]}"; do
  set=${check%%:*}
  got=$(asked "$set")
  for p in ${check#*:}; do has "$got" "$p" || fail "the $set set lacks $p: $got"; done
done
all=$(asked)
for p in g++ libgtest-dev clang libfuzzer-14-dev libbenchmark-dev dpkg-dev; do
  has "$all" "$p" || fail "install-deps.sh without a set lacks $p"
done
if PATH="$tmp/fake:$PATH" bash "$tmp/project/scripts/install-deps.sh" nosuch >/dev/null 2>&1; then
  fail "an unknown set was taken"
fi

# The sets each make target asks for, and whether it builds the benchmarks.
sets() { make -n -C "$source" "$1" 2>/dev/null | sed -n 's/^bash scripts\/install-deps.sh *//p' | tr ' ' '\n' | sed '/^$/d' | sort -u | tr '\n' ' '; }
expect() {
  local target=$1 want=$2 got
  got=$(sets "$target")
  [ "$got" = "$want" ] || fail "make $target installs the sets '$got', not '$want'"
}
expect run "build "
expect install "build "
expect deb "build package "
expect test "build test "
expect check-asan "build sanitize test "
expect check-tsan "build sanitize test "
expect fuzz "build fuzz "
expect bench "bench build "
for target in run install deb; do
  make -n -C "$source" "$target" 2>/dev/null | grep -q -- '-DEXTRAIO_BENCH=OFF' || fail "make $target builds the benchmarks"
done
make -n -C "$source" bench 2>/dev/null | grep -q -- '-DEXTRAIO_BENCH=ON' || fail "make bench does not build the benchmarks"
echo "every target asks for the sets it needs; make run and make install for the build set alone"
