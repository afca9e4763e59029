// Certificate files as input rows for the certificate action: each certificate of a PEM file
// (each PKCS#7 bundle in PKCS#7 mode) becomes one value, and a DER file one value, the base64 of
// the whole file (a file without a BEGIN line is DER when it starts like DER). A PEM file is
// split at its BEGIN and END lines as text; nothing is parsed. The files are read as streams by
// CertificateSource.
// The value is the base64 body (lines joined by "\n"), or with fullPem the whole block from the
// BEGIN line to the END line, for an action that takes complete PEM text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace extraio {

// "CERTIFICATE" or "PKCS7": the label of the blocks taken from PEM files.
QString pemLabel(bool pkcs7);

// Splits PEM text, one line at a time, into the values of its blocks with the label (also
// "X509 CERTIFICATE" for certificates); counts the blocks of both labels, for hints.
class PemScanner {
 public:
  PemScanner(bool pkcs7, bool fullPem) : pkcs7(pkcs7), fullPem(fullPem) {}
  // Takes the next line (without its line feed); true when it ends a block, whose value is then
  // in *value.
  bool addLine(QByteArray line, QString* value);
  long long certificateBlocks = 0;  // BEGIN lines of each label seen
  long long bundleBlocks = 0;
  QStringList labels;  // the labels of the BEGIN lines outside blocks, each once, in order

 private:
  bool pkcs7;
  bool fullPem;
  bool inside = false;
  QByteArray label;
  QByteArray body;
};

// Splits PEM text into the values of its blocks with this label (also "X509 CERTIFICATE" for
// certificates). Returns them in file order.
QStringList pemValues(const QByteArray& text, bool pkcs7, bool fullPem);

// The labels of the text's BEGIN lines ("PRIVATE KEY", "CERTIFICATE REQUEST"...), each once, in
// the order they first appear.
QStringList pemLabels(const QByteArray& text);
// The labels as words for messages: "a PRIVATE KEY block", "PRIVATE KEY and CERTIFICATE REQUEST
// blocks".
QString blockKinds(const QStringList& labels);

// The value of a DER file: its base64 in 64-character lines joined by "\n".
QString derValue(const QByteArray& der, bool pkcs7, bool fullPem);

// Whether the bytes start like DER: an ASN.1 SEQUENCE whose definite length fits in them.
bool startsLikeDer(const QByteArray& bytes);

}  // namespace extraio
