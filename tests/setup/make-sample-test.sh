#!/usr/bin/env bash
# make-sample-test.sh BIN_DIR: make-sample-yxdb's arguments. --help and -h print the usage and
# write nothing; an unknown option or an output name starting with '-' is a usage error that
# writes nothing, unless the name comes after "--".
set -euo pipefail
tool=${1:?bin dir}/make-sample-yxdb
fail() { echo "FAILED: $*"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

# arguments | exit status | the file it writes ('' for none)
while IFS='|' read -r args status file; do
  rm -rf -- ./* ./-* 2>/dev/null || true
  set +e
  output=$($tool $args 2>&1)
  got=$?
  set -e
  [ "$got" = "$status" ] || fail "make-sample-yxdb $args: exit $got, not $status ($output)"
  made=$(ls -A)
  [ "$made" = "$file" ] || fail "make-sample-yxdb $args: wrote '$made', not '$file'"
  if [ "$status" != 1 ] && [ -z "$file" ]; then
    case $output in *usage:*) ;; *) fail "make-sample-yxdb $args: no usage ($output)" ;; esac
  fi
done <<'CASES'
--help|0|
-h|0|
--bogus|2|
-out.yxdb|2|
-out.yxdb 2|2|
--mixed 2 -out.yxdb|2|
-- -out.yxdb 2|0|-out.yxdb
--mixed 2 -- -out.yxdb|0|-out.yxdb
out.yxdb 2|0|out.yxdb
out.yxdb 2 3|2|
CASES
echo "make-sample-yxdb: usage on --help and -h, no file named after an option"
