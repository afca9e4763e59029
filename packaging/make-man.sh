#!/usr/bin/env bash
# make-man.sh EXTRAIO OUT.gz: the man page of extraio, made by help2man from extraio --help and
# --version, with a section per subcommand taken from that subcommand's --help; gzipped, as
# Debian keeps man pages.
set -euo pipefail
extraio=${1:?usage: make-man.sh EXTRAIO OUT.gz}
out=${2:?usage: make-man.sh EXTRAIO OUT.gz}
include=$(mktemp)
trap 'rm -f "$include"' EXIT
{
  echo "[COMMANDS]"
  for command in $("$extraio" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'); do
    echo ".SS extraio $command"
    echo ".nf"
    "$extraio" "$command" --help | sed 's/\\/\\\\/g; s/^\./\\\&./'
    echo ".fi"
  done
} > "$include"
mkdir -p "$(dirname "$out")"
help2man --no-info --section=1 --include="$include" \
  --name="run the BrixolanCPluginExtraIO actions on .yxdb files and certificates" "$extraio" |
  gzip -9n > "$out"
