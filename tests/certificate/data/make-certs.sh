#!/usr/bin/env bash
# Makes the certificate fixtures of the SignatureCrypto tests with the openssl command line
# (OpenSSL 3.0 or later). Run it from anywhere; it writes into its own directory. The keys are kept
# (made only when absent), so running it again gives certificates with the same fields (the
# signatures differ). See FIXTURES.md for what each file holds.
#
#   ca.pem            root CA, serial 01, critical Basic Constraints and Key Usage, fixed SKI,
#                     1999-01-01 (UTCTime) to 2050-01-01 (GeneralizedTime)
#   full.pem          leaf, serial 0x80 (DER 02 02 00 80), every extension non-critical, two policies
#                     with qualifiers followed by Policy Constraints, subject emailAddress and two
#                     SAN e-mail addresses, 1955-01-01 to 2049-12-31 (both UTCTime)
#   critical.pem      leaf with an RSA key, serial 05, the seven extensions all critical,
#                     1969-07-20 (UTCTime) to 2050-06-30 (GeneralizedTime)
#   empty-ext.pem     leaf whose CRL Distribution Points prints as an empty line (an empty DER
#                     value) followed by another extension, and whose last extension is an empty
#                     critical Certificate Policies; its Subject Alternative Name holds a URI with
#                     UTF-8 bytes (printed as they are); serial 0100; 2000-02-29 to 2038-01-19
#   v1.pem            X.509 v1, no extensions, no e-mail, serial of 20 bytes,
#                     1970-01-01 (UTCTime) to 1949-12-31 (GeneralizedTime, before the UTCTime range)
#   short-time.pem    v1, serial 03, notBefore a UTCTime of 5 characters (shorter than YYMMDD),
#                     notAfter a GeneralizedTime of exactly 8 (YYYYMMDD, no time of day)
#   odd-key.pem       v1, serial 04, a public key of an algorithm libcrypto does not know
#                     (1.3.6.1.4.1.55555.9), 2012-01-01 to 2022-01-01
#                     (these two are raw DER from asn1parse -genconf with dummy signatures)
#   rsa1024.pem       self-signed v3 leaf, RSA 1024, SHA-1 signature, no Basic Constraints, Key or
#                     Extended Key Usage
#   rsa4096.pem       self-signed root CA, RSA 4096, SHA-384 signature, non-critical Key Usage,
#                     notAfter a GeneralizedTime (2060)
#   p384.pem          leaf, EC P-384, signed by rsa4096.pem, critical Key Usage and Extended Key
#                     Usage, a UTF-8 subject with characters that RFC 2253 escapes and a
#                     multi-valued RDN
#   ed25519.pem       self-signed v3 leaf, Ed25519, non-critical Extended Key Usage only
#   self-issued.pem   issuer and subject both "Certtests Root CA", full.key's public key, signed by
#                     ca.key: self-issued, not self-signed
#   akid-mismatch.pem self-signed with v1.key, but its Authority Key Identifier names ca.pem's key
#                     (openssl verify does not take it as its own issuer)
#   time-offsets.pem  v1, notBefore the UTCTime 200101120000-0500, notAfter the GeneralizedTime
#                     20301231235959.123+0130 (offsets and a fraction of a second)
#   time-fraction.pem v1, notBefore the UTCTime 1902071234+0100 (no seconds), notAfter the
#                     GeneralizedTime 20301231235959.5Z
#   bad-utc.pem       v1, notAfter a UTCTime of 15 characters, 190207123456.7Z (openssl: "Bad time
#                     value")
#                     (the last three raw DER like short-time.pem, with dummy signatures)
#   The audit fields' certificates (issued by ca.pem unless said otherwise):
#   san-all.pem       leaf, every SAN kind (two DNS names, IPv4 and IPv6 addresses, e-mail, URI,
#                     an otherName and a registered ID), a subject with two O and two OU values in
#                     UTF-8, two OCSP and one CA Issuers URL, two CRL URLs, two policies, two
#                     embedded SCTs, 2021-01-01 to 2021-12-01
#   intermediate.pem  CA (keyCertSign), 2020-01-01 to 2040-01-01
#   chain-leaf.pem    leaf issued by intermediate.pem, CN among its SAN DNS names, 2021-06-01 to
#                     2022-06-01: no warning at a time inside its validity
#   long-leaf.pem     leaf issued 2021-01-01, valid for two years
#   ca-nosign.pem     CA whose Key Usage lacks keyCertSign
#   md5.pem, sha1.pem leaves with critical.key's RSA key, signed by rsa4096.pem with MD5, SHA-1
#   dsa.pem           leaf with a DSA key
#   ec224.pem         leaf with an EC key on secp224r1
#   p7-one.pem        PKCS#7 signed data holding full.pem
#   p7-three.pem      PKCS#7 signed data holding full.pem, critical.pem, ca.pem in that order
#   p7-nocerts.pem    PKCS#7 signed data without certificates
#   p7-enveloped.pem  PKCS#7 enveloped data (encrypted to critical.pem's RSA key)
#   p7-data.pem       PKCS#7 of the data type (made as CMS, header lines rewritten to PKCS7)
#   *.pub.pem         what `openssl x509 -pubkey -noout` prints for the certificate of that name
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -f ca.key ] || openssl ecparam -name prime256v1 -genkey -noout -out ca.key
[ -f full.key ] || openssl ecparam -name prime256v1 -genkey -noout -out full.key
[ -f critical.key ] || openssl genrsa -out critical.key 2048 2>/dev/null
[ -f empty-ext.key ] || openssl ecparam -name prime256v1 -genkey -noout -out empty-ext.key
[ -f v1.key ] || openssl ecparam -name prime256v1 -genkey -noout -out v1.key
[ -f rsa1024.key ] || openssl genrsa -out rsa1024.key 1024 2>/dev/null
[ -f rsa4096.key ] || openssl genrsa -out rsa4096.key 4096 2>/dev/null
[ -f p384.key ] || openssl ecparam -name secp384r1 -genkey -noout -out p384.key
[ -f ed25519.key ] || openssl genpkey -algorithm ed25519 -out ed25519.key
[ -f intermediate.key ] || openssl ecparam -name prime256v1 -genkey -noout -out intermediate.key
[ -f ec224.key ] || openssl ecparam -name secp224r1 -genkey -noout -out ec224.key
if [ ! -f dsa.key ]; then
  openssl genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:2048 -out "$work/dsa.param" 2>/dev/null
  openssl genpkey -paramfile "$work/dsa.param" -out dsa.key
fi

cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = certtests
[certtests]
dir = $work
database = $work/index.txt
serial = $work/serial
new_certs_dir = $work
default_md = sha256
policy = anything
unique_subject = no
email_in_dn = yes
copy_extensions = none
preserve = yes
[anything]
countryName = optional
organizationName = optional
organizationalUnitName = optional
commonName = optional
emailAddress = optional
serialNumber = optional
[req]
distinguished_name = dn
prompt = no
[dn]
CN = unused

[ext_ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = 0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D

[ext_full]
basicConstraints = CA:FALSE
authorityKeyIdentifier = keyid:always
authorityInfoAccess = OCSP;URI:http://ocsp.example.com/, caIssuers;URI:http://ca.example.com/ca.pem
certificatePolicies = ia5org, @policy_cps, @policy_notice
policyConstraints = requireExplicitPolicy:0
crlDistributionPoints = URI:http://crl.example.com/ca.crl
subjectKeyIdentifier = 21:22:23:24:25:26:27:28:29:2A:2B:2C:2D:2E:2F:30:31:32:33:34
subjectAltName = email:bob@example.org, DNS:www.example.com, email:carol@example.net
extendedKeyUsage = clientAuth, emailProtection
[policy_cps]
policyIdentifier = 1.3.6.1.4.1.55555.1.1
CPS.1 = http://cps.example.com/cps
[policy_notice]
policyIdentifier = 1.3.6.1.4.1.55555.1.2
userNotice.1 = @notice
[notice]
explicitText = Test notice
organization = Certtests
noticeNumbers = 1, 2

[ext_critical]
basicConstraints = critical, CA:FALSE
authorityKeyIdentifier = critical, keyid:always
authorityInfoAccess = critical, OCSP;URI:http://ocsp.example.com/
certificatePolicies = critical, 1.3.6.1.4.1.55555.1.3
crlDistributionPoints = critical, URI:http://crl.example.com/ca.crl
subjectKeyIdentifier = critical, 41:42:43:44
subjectAltName = critical, DNS:critical.example.com

[ext_rsa1024]
subjectKeyIdentifier = hash

[ext_rsa4096]
basicConstraints = critical, CA:TRUE
keyUsage = digitalSignature, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ext_p384]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyAgreement
extendedKeyUsage = critical, serverAuth, clientAuth
subjectAltName = DNS:p384.example.com

[ext_ed25519]
extendedKeyUsage = codeSigning

[ext_akid_mismatch]
subjectKeyIdentifier = hash
authorityKeyIdentifier = DER:30:16:80:14:0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D

[ext_self_issued]
basicConstraints = CA:FALSE
keyUsage = digitalSignature

[ext_san_all]
basicConstraints = CA:FALSE
subjectAltName = DNS:a.example.com, IP:192.0.2.1, email:x@example.com, DNS:b.example.com, URI:https://example.com/x, IP:2001:db8::1, IP:2001:db8:0:0:1:0:0:1, IP:::, otherName:1.3.6.1.4.1.55555.7;UTF8:other, RID:1.3.6.1.4.1.55555.8, email:y@example.org
authorityInfoAccess = OCSP;URI:http://ocsp1.example.com/, caIssuers;URI:http://ca.example.com/ca.crt, OCSP;URI:http://ocsp2.example.com/
crlDistributionPoints = URI:http://crl1.example.com/a.crl, URI:http://crl2.example.com/a.crl
certificatePolicies = 2.23.140.1.2.2, 1.3.6.1.4.1.55555.1.9
1.3.6.1.4.1.11129.2.4.2 = ASN1:FORMAT:HEX,OCTETSTRING:0072003700111111111111111111111111111111111111111111111111111111111111111100000177000000000000040300083006020101020101003700222222222222222222222222222222222222222222222222222222222222222200000177000000010000040300083006020101020101

[ext_intermediate]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid

[ext_leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
subjectAltName = DNS:www.leaf.example.com, DNS:leaf.example.com
authorityKeyIdentifier = keyid

[ext_ca_nosign]
basicConstraints = critical, CA:TRUE
keyUsage = critical, digitalSignature, cRLSign

[ext_empty]
crlDistributionPoints = DER:30:00
subjectAltName = DNS:empty.example.com, URI:http://example.com/Müller
authorityKeyIdentifier = keyid
certificatePolicies = critical, DER:30:00
subjectKeyIdentifier = none
CNF
touch "$work/index.txt"

# sign NAME KEY SERIAL START END SUBJECT [EXTENSIONS] [self | ISSUER] [DIGEST]
# The issuer is ca (ca.pem, ca.key) unless named; "self" signs with the certificate's own key.
sign() {
  local name=$1 key=$2 serial=$3 start=$4 end=$5 subject=$6 ext=${7:-} issuer=${8:-ca} md=${9:-}
  echo "$serial" > "$work/serial"
  openssl req -new -utf8 -multivalue-rdn -config "$work/ca.cnf" -key "$key" -subj "$subject" \
    -out "$work/$name.csr"
  local args=(-batch -notext -utf8 -config "$work/ca.cnf" -in "$work/$name.csr" -out "$name.pem"
              -startdate "$start" -enddate "$end")
  if [ -n "$ext" ]; then args+=(-extensions "$ext"); fi
  if [ -n "$md" ]; then args+=(-md "$md"); fi
  if [ "$issuer" = self ]; then args+=(-selfsign -keyfile "$key"); else args+=(-cert "$issuer.pem" -keyfile "$issuer.key"); fi
  openssl ca "${args[@]}" 2>"$work/ca.log" || { cat "$work/ca.log"; exit 1; }
  openssl x509 -in "$name.pem" -pubkey -noout > "$name.pub.pem"
}

sign ca ca.key 01 19990101000000Z 20500101000000Z "/C=DE/O=Certtests/CN=Certtests Root CA" ext_ca self
sign full full.key 0080 19550101000000Z 20491231235959Z \
  "/C=DE/O=Certtests/CN=Full Leaf/emailAddress=alice@example.com" ext_full
sign critical critical.key 05 19690720201800Z 20500630120000Z "/C=DE/O=Certtests/CN=Critical Leaf" ext_critical
sign empty-ext empty-ext.key 0100 20000229000000Z 20380119031407Z "/O=Certtests/CN=Empty Extensions" ext_empty
sign v1 v1.key 7F0102030405060708090A0B0C0D0E0F10111213 19700101000000Z 19491231235959Z "/CN=Version One"
sign rsa1024 rsa1024.key 10 20100101000000Z 20301231000000Z "/O=Certtests/CN=Weak RSA" ext_rsa1024 self sha1
sign rsa4096 rsa4096.key 11 20200101000000Z 20600101000000Z "/C=DE/O=Certtests/CN=Certtests RSA Root" \
  ext_rsa4096 self sha384
sign p384 p384.key 12 20240229120000Z 20320229120000Z \
  "/C=CH/O=Zürich, Büro\\+Co/OU=#1; <x> \"y\"/CN=p384.example.com+serialNumber=42" ext_p384 rsa4096
sign ed25519 ed25519.key 13 20250101000000Z 20350101000000Z "/CN=Ed25519 Leaf" ext_ed25519 self default
sign akid-mismatch v1.key 15 20200101000000Z 20300101000000Z "/CN=Foreign Key Identifier" ext_akid_mismatch self
sign self-issued full.key 14 20200101000000Z 20300101000000Z "/C=DE/O=Certtests/CN=Certtests Root CA" \
  ext_self_issued
sign san-all full.key 30 20210101000000Z 20211201000000Z \
  "/C=DE/O=Certtests/O=Zweigstelle Köln/OU=Prüfung/OU=Unit B/CN=a.example.com" ext_san_all
sign intermediate intermediate.key 31 20200101000000Z 20400101000000Z \
  "/C=DE/O=Certtests/CN=Certtests Intermediate CA" ext_intermediate
sign chain-leaf full.key 32 20210601000000Z 20220601000000Z "/O=Certtests/CN=leaf.example.com" \
  ext_leaf intermediate
sign long-leaf full.key 33 20210101000000Z 20230101000000Z "/O=Certtests/CN=leaf.example.com" ext_leaf
sign ca-nosign intermediate.key 34 20200101000000Z 20400101000000Z "/O=Certtests/CN=No Sign CA" \
  ext_ca_nosign
sign md5 critical.key 35 20210601000000Z 20220601000000Z "/O=Certtests/CN=leaf.example.com" \
  ext_leaf rsa4096 md5
sign sha1 critical.key 36 20210601000000Z 20220601000000Z "/O=Certtests/CN=leaf.example.com" \
  ext_leaf rsa4096 sha1
sign dsa dsa.key 37 20210601000000Z 20220601000000Z "/O=Certtests/CN=leaf.example.com" ext_leaf
sign ec224 ec224.key 38 20210601000000Z 20220601000000Z "/O=Certtests/CN=leaf.example.com" ext_leaf

# Certificates that openssl ca will not make, written as raw DER with asn1parse -genconf; their
# signatures are dummies (nothing here verifies them). The key is v1.key's point.
#   raw NAME SERIAL NOTBEFORE NOTAFTER KEYALGORITHM
v1point=$(openssl ec -in v1.key -pubout -outform DER 2>/dev/null | tail -c 65 | od -An -v -tx1 | tr -d ' \n')
raw() {
  cat > "$work/$1.cnf" <<CNF
asn1 = SEQUENCE:cert
[cert]
tbs = SEQUENCE:tbs
alg = SEQUENCE:sigalg
sig = FORMAT:HEX,BITSTRING:3006020101020101
[sigalg]
oid = OID:ecdsa-with-SHA256
[tbs]
serial = INTEGER:$2
alg = SEQUENCE:sigalg
issuer = SEQUENCE:name
validity = SEQUENCE:validity
subject = SEQUENCE:name
spki = SEQUENCE:spki
[name]
cn = SET:cn
[cn]
attr = SEQUENCE:cnattr
[cnattr]
type = OID:commonName
value = UTF8:$1
[validity]
notBefore = $3
notAfter = $4
[spki]
alg = SEQUENCE:keyalg
key = FORMAT:HEX,BITSTRING:$v1point
[keyalg]
$5
CNF
  openssl asn1parse -genconf "$work/$1.cnf" -out "$work/$1.der" -noout
  openssl x509 -inform DER -in "$work/$1.der" -out "$1.pem"
}
# Validity times too short for the usual forms: a UTCTime of 5 characters, a GeneralizedTime of
# exactly 8 (YYYYMMDD, no time of day). Self-issued v1: several CA purpose checks answer 3.
raw short-time 0x03 "IMPLICIT:23U,FORMAT:ASCII,OCTETSTRING:99010" \
  "IMPLICIT:24U,FORMAT:ASCII,OCTETSTRING:20500101" \
  "$(printf 'oid = OID:id-ecPublicKey\ncurve = OID:prime256v1')"
# A public key of an algorithm that libcrypto does not know.
raw odd-key 0x04 "UTCTIME:120101000000Z" "UTCTIME:220101000000Z" "oid = OID:1.3.6.1.4.1.55555.9"
ecpoint="$(printf 'oid = OID:id-ecPublicKey\ncurve = OID:prime256v1')"
# Times with offsets and fractions of a second, which openssl ca does not write.
raw time-offsets 0x05 "IMPLICIT:23U,FORMAT:ASCII,OCTETSTRING:200101120000-0500" \
  "IMPLICIT:24U,FORMAT:ASCII,OCTETSTRING:20301231235959.123+0130" "$ecpoint"
raw time-fraction 0x06 "IMPLICIT:23U,FORMAT:ASCII,OCTETSTRING:1902071234+0100" \
  "IMPLICIT:24U,FORMAT:ASCII,OCTETSTRING:20301231235959.5Z" "$ecpoint"
# A UTCTime of 15 characters, which libcrypto's time check rejects.
raw bad-utc 0x07 "UTCTIME:190101000000Z" "IMPLICIT:23U,FORMAT:ASCII,OCTETSTRING:190207123456.7Z" "$ecpoint"

cat full.pem critical.pem ca.pem > "$work/three.pem"
openssl crl2pkcs7 -nocrl -certfile full.pem -out p7-one.pem
openssl crl2pkcs7 -nocrl -certfile "$work/three.pem" -out p7-three.pem
openssl crl2pkcs7 -nocrl -out p7-nocerts.pem
printf 'certtests\n' > "$work/message.txt"
openssl smime -encrypt -aes128 -in "$work/message.txt" -outform PEM -out p7-enveloped.pem critical.pem
openssl cms -data_create -in "$work/message.txt" -outform PEM | sed 's/ CMS-----$/ PKCS7-----/' > p7-data.pem
