#!/usr/bin/env bash
# The sample job of `make run`: writes a sample .yxdb file (every field type, compressed, 300 rows)
# and a few certificates made with the openssl command line into a temporary directory, runs
# `extraio yxdb` and `extraio cert` on them and shows the first rows as tables.
set -euo pipefail
bin=$(cd "${1:?usage: sample.sh BIN_DIR}" && pwd)
extraio="$bin/extraio"
work=$(mktemp -d "${TMPDIR:-/tmp}/extraio-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# table MAXWIDTH COLUMNS ROWS: TSV on stdin as an aligned table of the named columns (all when
# COLUMNS is empty), the header and ROWS rows, each cell cut to MAXWIDTH characters.
table() {
  perl -CSD -e '
    use strict; use warnings;
    my ($max, $want, $rows) = @ARGV;
    # Display width: East Asian wide and full-width characters take two cells.
    sub w { my $s = shift; my $n = length $s; $n++ while $s =~ /[\p{Ea=W}\p{Ea=F}]/g; $n }
    sub cut { my $s = shift; return $s if w($s) <= $max; chop $s while w($s) > $max - 1; "$s~" }
    my (@pick, @table, @width);
    while (my $line = <STDIN>) {
      chomp $line;
      my @f = split /\t/, $line, -1;
      if ($. == 1) {
        my %at; @at{@f} = (0 .. $#f);
        @pick = $want eq "" ? (0 .. $#f) : map { $at{$_} } grep { exists $at{$_} } split /,/, $want;
      }
      last if $. > $rows + 1;
      my @cells = map { cut($f[$_] // "") } @pick;
      for my $k (0 .. $#cells) { my $n = w($cells[$k]); $width[$k] = $n if !defined $width[$k] || $n > $width[$k] }
      push @table, \@cells;
    }
    for my $r (0 .. $#table) {
      my @cells = @{$table[$r]};
      print join("  ", map { $cells[$_] . " " x ($width[$_] - w($cells[$_])) } 0 .. $#cells) =~ s/ +$//r, "\n";
      print join("  ", map { "-" x $width[$_] } 0 .. $#cells), "\n" if $r == 0;
    }' "$@"
}

show() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }

# --- A .yxdb file of every field type.
"$bin/make-sample-yxdb" sample.yxdb 300 >/dev/null
show extraio yxdb sample.yxdb --blob -o sample.tsv --format tsv
"$extraio" yxdb sample.yxdb --blob -o sample.tsv --format tsv
echo "$(($(wc -l < sample.tsv) - 1)) rows written to sample.tsv; the first 8:"
table 14 "Flag,Small,Count16,Count32,Count64,Amount,Ratio,Measure,Code" 8 < sample.tsv
echo
table 22 "Label,Comment,City,Day,Clock,Stamp,Payload,Shape" 8 < sample.tsv

show extraio yxdb sample.yxdb --format jsonl -o sample.jsonl '&& head -2 sample.jsonl'
"$extraio" yxdb sample.yxdb --format jsonl -o sample.jsonl
head -2 sample.jsonl

# --- Certificates: a root CA, a server certificate it signed, a PKCS#7 bundle of both.
subj_ca="/C=DE/O=Extraio Sample/CN=Extraio Sample Root CA"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
  -subj "$subj_ca" -days 3650 -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
  -subj "/C=DE/O=Extraio Sample/CN=www.example.com/emailAddress=admin@example.com" -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:www.example.com,DNS:example.com\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 4660 -days 825 \
  -extfile server.ext -out server.pem 2>/dev/null
openssl x509 -in server.pem -outform DER -out server.der
cat ca.pem server.pem > chain.pem
openssl crl2pkcs7 -nocrl -certfile chain.pem -out chain.p7b

show extraio cert chain.pem server.der --format tsv
"$extraio" cert chain.pem server.der --format tsv > certs.tsv
table 44 "File,Status,Certificate_Serial_Number,Subject,NotBefore,NotAfter,EMail" 5 < certs.tsv
echo
table 44 "File,Ext_Basic_Constraints,Subject_Alternative_Name" 5 < certs.tsv

show extraio cert chain.p7b --pkcs7 --certificates 2 --format tsv
"$extraio" cert chain.p7b --pkcs7 --certificates 2 --format tsv > bundle.tsv
table 30 "File,NCertificate,Signature_Certificate_1,Signature_Certificate_2" 5 < bundle.tsv
echo
