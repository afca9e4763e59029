#!/usr/bin/env bash
# extraio yxdb over every real .yxdb file at once, with several jobs: the outputs, to a directory
# and to standard output, must be those of one job at a time, with the same exit status. Exit 77
# (skipped) when the shared fixtures are absent.
set -u
extraio=${1:?usage: jobs-over-fixtures.sh EXTRAIO FIXTURE_DIR}
fixtures=${2:?usage: jobs-over-fixtures.sh EXTRAIO FIXTURE_DIR}
shopt -s nullglob
files=("$fixtures"/*.yxdb "$fixtures"/*/*.yxdb)
if [ ${#files[@]} -eq 0 ]; then
  echo "skipped: no .yxdb fixtures in $fixtures"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
for flags in "" "--no-exact --spatial none --blobs none" "--blob --format jsonl" "--latin1 --int16-to-key --format tsv"; do
  # shellcheck disable=SC2086
  "$extraio" yxdb "${files[@]}" $flags --jobs 1 -o "$work/one/" >/dev/null 2>"$work/one.err"
  one=$?
  # shellcheck disable=SC2086
  "$extraio" yxdb "${files[@]}" $flags --jobs 4 -o "$work/four/" >/dev/null 2>"$work/four.err"
  four=$?
  # shellcheck disable=SC2086
  "$extraio" yxdb "${files[@]}" $flags --jobs 1 >"$work/one.out" 2>/dev/null
  # shellcheck disable=SC2086
  "$extraio" yxdb "${files[@]}" $flags --jobs 4 >"$work/four.out" 2>"$work/stdout.err"
  stdoutFour=$?
  if [ "$one" -ne "$four" ] || [ "$four" -ne "$stdoutFour" ] || [ "$one" -gt 1 ]; then
    echo "flags '$flags': exit status $one with one job, $four and $stdoutFour with four"
    cat "$work/four.err" "$work/stdout.err"
    fail=1
  fi
  if ! diff -r "$work/one" "$work/four" >/dev/null; then
    echo "flags '$flags': the output directories differ"
    fail=1
  fi
  if ! cmp -s "$work/one.out" "$work/four.out"; then
    echo "flags '$flags': standard output differs"
    fail=1
  fi
  if ! diff <(sort "$work/one.err") <(sort "$work/four.err") >/dev/null; then
    echo "flags '$flags': the messages differ"
    fail=1
  fi
  rm -rf "$work/one" "$work/four"
done
[ "$fail" -eq 0 ] && echo "${#files[@]} files: the same output with four jobs as with one"
exit "$fail"
