#!/usr/bin/env bash
# Runs every benchmark built into the directory given (files named bench_*).
set -euo pipefail
bin=${1:?usage: run-bench.sh BIN_DIR}
found=0
for b in "$bin"/bench_*; do
  [ -x "$b" ] || continue
  found=1
  echo "== $(basename "$b")"
  "$b" --benchmark_counters_tabular=true
done
[ "$found" = 1 ] || echo "No benchmark built yet."
