#!/usr/bin/env bash
# sample-test.sh BIN_DIR SOURCE_DIR: the sample job of `make run` on the programs in BIN_DIR. Its
# files stay in BIN_DIR/../sample; it writes escape codes only on a terminal without NO_COLOR
# (run under a pseudo-terminal with script). Exit 77 (skipped) when a tool is missing.
set -euo pipefail
bin=${1:?bin dir}
source=${2:?source dir}
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
for tool in openssl perl script; do
  command -v $tool >/dev/null || skip "$tool not found: the sample job cannot run"
done
sample="bash $source/scripts/sample.sh $bin"
esc=$'\033'

piped=$($sample 2>&1 | cat)
case $piped in *"$esc"*) fail "escape codes in piped output" ;; esac
for f in sample.yxdb more.yxdb chain.pem server.pem server.der chain.p7b sites.csv; do
  [ -s "$bin/../sample/$f" ] || fail "$f is not in $bin/../sample"
done
case $piped in *"extraio: "*) fail "a run of the sample failed: $piped" ;; esac

terminal=$(script -qec "$sample" /dev/null </dev/null)
case $terminal in *"$esc["*) ;; *) fail "no bold commands on a terminal" ;; esac
plain=$(NO_COLOR=1 script -qec "$sample" /dev/null </dev/null)
case $plain in *"$esc"*) fail "escape codes on a terminal with NO_COLOR set" ;; esac
echo "sample job: files kept in $bin/../sample, escape codes only on a terminal without NO_COLOR"
