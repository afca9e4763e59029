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
  cat <<'SECTIONS'
[EXAMPLES]
.TP
.B extraio yxdb sales.yxdb \-o sales.csv
Write the records of a .yxdb file as CSV.
.TP
.B extraio yxdb *.yxdb \-o out.db
Each file as a table of one SQLite database.
.TP
.B extraio yxdb sales.yxdb \-\-schema
List the fields of a file: name, type, size, scale, source, description, records.
.TP
.B extraio cert /etc/ssl/certs/ca-certificates.crt \-\-extra\-fields \-\-format jsonl
One JSON line per certificate of the system's CA bundle, with algorithms, key size and
fingerprints.
.TP
.B extraio cert hosts.csv \-\-column PEM \-\-audit \-\-trust system \-\-at \(dq2027\-03\-31 00:00:00\(dq
The certificates of a CSV column, checked against the system's CA store at a given time:
SAN names, expiry, Verify_Status and Warnings.
.TP
.B extraio cert bundle.p7b \-\-pkcs7 \-\-expand
One row per certificate of a PKCS#7 bundle.
.TP
.B extraio yxdb sales.yxdb \-\-xml > read.xml; extraio run read.xml
Print the action's XML element, then run it.
[SEE ALSO]
.BR openssl\-x509 (1),
.BR openssl\-verify (1),
.BR sqlite3 (1),
.BR jq (1).
The README of the project holds worked examples of every command.
SECTIONS
} > "$include"
mkdir -p "$(dirname "$out")"
help2man --no-info --section=1 --include="$include" \
  --name="run the BrixolanCPluginExtraIO actions on .yxdb files and certificates" "$extraio" |
  gzip -9n > "$out"
