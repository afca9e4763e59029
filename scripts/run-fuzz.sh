#!/usr/bin/env bash
# Runs each fuzz target built into BUILD/bin for SECONDS seconds: make-fuzz-seeds writes the seed
# corpora into BUILD/fuzz-seeds, what a target finds worth keeping goes to BUILD/fuzz-corpus/NAME
# (kept from run to run), and an input that fails a target is left in BUILD/fuzz-findings with
# the target's log beside it. Exits 1 when any target failed.
set -uo pipefail
build=${1:?usage: run-fuzz.sh BUILD SECONDS}
seconds=${2:?usage: run-fuzz.sh BUILD SECONDS}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
shared="$source_dir/../shared"
bin="$build/bin"
seeds="$build/fuzz-seeds"
findings="$build/fuzz-findings"

rm -rf "$seeds"
if [ -d "$shared/fixtures/yxdb" ]; then
  "$bin/make-fuzz-seeds" "$seeds" "$source_dir" "$shared" || exit 1
else
  echo "No $shared/fixtures/yxdb: seeds from the test writer only."
  "$bin/make-fuzz-seeds" "$seeds" "$source_dir" || exit 1
fi
mkdir -p "$findings"

# The largest input each target is given: whole files for the reader, one cell or block for the
# others (SpatialObj values of tens of thousands of rings, as polygons with many holes take).
declare -A max_len=([lzf]=70000 [yxdb]=1200000 [e2]=1200000 [spatial]=1200000 [signature]=20000 [xml]=20000 [csv]=20000)
passed=0
failed=0
for name in lzf yxdb e2 spatial signature xml csv; do
  corpus="$build/fuzz-corpus/$name"
  mkdir -p "$corpus"
  log="$findings/$name.log"
  "$bin/fuzz_$name" -max_total_time="$seconds" -max_len="${max_len[$name]}" -timeout=30 \
    -rss_limit_mb=3072 -print_final_stats=1 -artifact_prefix="$findings/$name-" \
    "$corpus" "$seeds/$name" >"$log" 2>&1
  status=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ "$status" -eq 0 ]; then
    echo "fuzz_$name: ${runs:-?} inputs in ${seconds} s, no finding"
    rm -f "$log"
    passed=$((passed + 1))
  else
    echo "fuzz_$name: FAILED (exit status $status); input and log in $findings:"
    ls "$findings" | grep "^$name-" | sed 's/^/  /'
    grep -E 'ERROR|runtime error|SUMMARY' "$log" | head -5 | sed 's/^/  /'
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
