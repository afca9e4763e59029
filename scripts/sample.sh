#!/usr/bin/env bash
# The sample job of `make run`: writes the README's sample files into the build folder (BIN_DIR/../
# sample: .yxdb files of every field type, certificates made with the openssl command line, a CSV
# file of them), runs `extraio yxdb` and `extraio cert` on them and shows the first rows as
# tables. The files stay there, so that the README's commands can be replayed in that directory.
set -euo pipefail
bin=$(cd "${1:?usage: sample.sh BIN_DIR}" && pwd)
extraio="$bin/extraio"
work=$(dirname "$bin")/sample
rm -rf "$work"
mkdir -p "$work"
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

# show COMMAND...: the command as typed, bold on a terminal unless NO_COLOR is set (no-color.org).
if [ -t 1 ] && [ -z "${NO_COLOR:-}" ]; then
  show() { printf '\n\033[1m$ %s\033[0m\n' "$*"; }
else
  show() { printf '\n$ %s\n' "$*"; }
fi

# --- .yxdb files of every field type.
"$bin/make-sample-yxdb" sample.yxdb 3 >/dev/null
"$bin/make-sample-yxdb" more.yxdb 1000 >/dev/null
show extraio yxdb sample.yxdb --blob --format tsv -o sample.tsv
"$extraio" yxdb sample.yxdb --blob --format tsv -o sample.tsv
table 14 "Flag,Small,Count16,Count32,Count64,Amount,Ratio,Measure,Code" 8 < sample.tsv
echo
table 22 "Label,Comment,City,Day,Clock,Stamp,Payload,Shape" 8 < sample.tsv

show extraio yxdb sample.yxdb more.yxdb --jobs 2 -o out/ --format jsonl '&& wc -l out/*'
"$extraio" yxdb sample.yxdb more.yxdb --jobs 2 -o out/ --format jsonl
wc -l out/*

# --- Certificates: a root CA, a server certificate it signed, a PKCS#7 bundle of both, and a CSV
# file with their texts.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key \
  -subj "/C=DE/O=Example/CN=Example Root CA" -days 3650 -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key \
  -subj "/C=DE/O=Example/CN=www.example.com/emailAddress=admin@example.com" -out server.csr 2>/dev/null
printf 'subjectAltName=DNS:www.example.com,DNS:example.com\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 4660 -days 825 \
  -extfile server.ext -out server.pem 2>/dev/null
openssl x509 -in server.pem -outform DER -out server.der
cat ca.pem server.pem > chain.pem
openssl crl2pkcs7 -nocrl -certfile chain.pem -out chain.p7b
body() { sed '/^-----/d' "$1"; }
{
  echo "host,PEM"
  echo "example-ca,\"$(body ca.pem)\""
  echo "example-server,\"$(body server.pem)\""
  echo "nothing,"
} > sites.csv

show extraio cert chain.pem server.der --format tsv
"$extraio" cert chain.pem server.der --format tsv > certs.tsv
table 44 "File,Status,Certificate_Serial_Number,Subject,NotBefore,NotAfter,EMail" 5 < certs.tsv
echo
table 44 "File,Ext_Basic_Constraints,Subject_Alternative_Name" 5 < certs.tsv

show extraio cert sites.csv --no-extensions --prefix Cert_ --format tsv
"$extraio" cert sites.csv --no-extensions --prefix Cert_ --format tsv > sites.tsv
table 30 "host,Cert_Status,Cert_Certificate_Serial_Number,Cert_Subject" 5 < sites.tsv

show extraio cert chain.p7b --pkcs7 --certificates 2 --format tsv
"$extraio" cert chain.p7b --pkcs7 --certificates 2 --format tsv > bundle.tsv
table 30 "File,NCertificate,Signature_Certificate_1,Signature_Certificate_2" 5 < bundle.tsv

show extraio cert chain.p7b --pkcs7 --expand --extra-fields --format tsv
"$extraio" cert chain.p7b --pkcs7 --expand --extra-fields --format tsv > expanded.tsv
table 24 "File,Bundle,Index,Signature_Algorithm,Public_Key_Bits,Is_CA,Self_Signed,Not_After_UTC" 5 < expanded.tsv

echo
echo "The sample files are in $work; the README's commands run there with PATH=$bin:\$PATH."
