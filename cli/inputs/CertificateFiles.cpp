// Certificate files split into input values: line-wise scanning for BEGIN and END lines.
#include "cli/inputs/CertificateFiles.h"

#include <QFile>


namespace extraio {

// Turns certificate input into values: PemScanner takes PEM text a line at a time and yields a
// value at each matching END line, while derValue encodes a whole DER file as base64 lines of the
// same shape. pemValues and pemLabels each run a fresh scanner over text already in memory. Both
// routes pass through framed when the caller wants full PEM, so the BEGIN and END lines are
// rebuilt, not copied.
QString pemLabel(bool pkcs7) { return pkcs7 ? QStringLiteral("PKCS7") : QStringLiteral("CERTIFICATE"); }

namespace {

// The label of a "-----BEGIN X-----" or "-----END X-----" line, or a null array.
QByteArray lineLabel(const QByteArray& line, const char* marker) {
  QByteArray head = QByteArray("-----") + marker + ' ';
  if (!line.startsWith(head) || !line.endsWith("-----") || line.size() < head.size() + 5)
    return QByteArray();
  return line.mid(head.size(), line.size() - head.size() - 5);
}

QString framed(const QString& body, bool pkcs7) {
  QString label = pemLabel(pkcs7);
  // The two-argument arg() substitutes in one pass, so a "%1" inside the body stays as it is.
  return QString("-----BEGIN %1-----\n%2\n-----END %1-----\n").arg(label, body);
}

}  // namespace

bool PemScanner::addLine(QByteArray line, QString* value) {
  // Drops the carriage return of CRLF files, which would otherwise keep a marker line from ending
  // in dashes.
  line = line.trimmed();
  if (!inside) {
    const QByteArray found = lineLabel(line, "BEGIN");
    if (!found.isEmpty() && !labels.contains(QString::fromLatin1(found))) labels.append(QString::fromLatin1(found));
    if (found == "PKCS7") ++bundleBlocks;
    if (found == "CERTIFICATE" || found == "X509 CERTIFICATE") ++certificateBlocks;
    const bool wanted = pkcs7 ? found == "PKCS7" : (found == "CERTIFICATE" || found == "X509 CERTIFICATE");
    if (wanted) {
      inside = true;
      label = found;
      body.clear();
    }
    return false;
  }
  if (line.startsWith("-----END ")) {
    inside = false;
    // The END label must equal the BEGIN label exactly, so "X509 CERTIFICATE" isn't closed by
    // "CERTIFICATE". The stale body is cleared at the next wanted BEGIN.
    if (lineLabel(line, "END") != label) return false;  // a broken block is left out
    const QString text = QString::fromLatin1(body);
    *value = fullPem ? framed(text, pkcs7) : text;
    body.clear();
    return true;
  }
  if (line.isEmpty()) return false;
  if (!body.isEmpty()) body += '\n';
  body += line;
  return false;
}

QStringList pemValues(const QByteArray& text, bool pkcs7, bool fullPem) {
  QStringList values;
  PemScanner scanner(pkcs7, fullPem);
  QString value;
  // A block still open when the text ends adds no value.
  for (const QByteArray& line : text.split('\n'))
    if (scanner.addLine(line, &value)) values.append(value);
  return values;
}

QStringList pemLabels(const QByteArray& text) {
  PemScanner scanner(false, false);
  QString value;
  for (const QByteArray& line : text.split('\n')) scanner.addLine(line, &value);
  return scanner.labels;
}

namespace {

// "a" or "an" before a label, as it is read aloud: "an EC PRIVATE KEY", "an RSA PUBLIC KEY",
// "a CERTIFICATE REQUEST".
QString articleFor(const QString& label) {
  const QString word = label.section(' ', 0, 0);
  if (word.isEmpty()) return QStringLiteral("a");
  const bool vowel = QStringLiteral("AEIOU").contains(word[0]);
  const bool spelledOut = word.size() <= 4 && QStringLiteral("FHLMNRSX").contains(word[0]);
  return vowel || spelledOut ? QStringLiteral("an") : QStringLiteral("a");
}

}  // namespace

QString blockKinds(const QStringList& labels) {
  QString kinds;
  for (int i = 0; i < labels.size(); ++i) {
    // Three labels give "A, B and C". An empty list would give just " blocks", so callers check
    // for labels first.
    if (i > 0) kinds += i + 1 == labels.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
    kinds += labels[i];
  }
  return labels.size() == 1 ? articleFor(kinds) + ' ' + kinds + QStringLiteral(" block") : kinds + QStringLiteral(" blocks");
}

QString derValue(const QByteArray& der, bool pkcs7, bool fullPem) {
  QByteArray base64 = der.toBase64();
  QByteArray body;
  // 100 bytes make 136 base64 characters: lines of 64, 64 and 8, with no line feed after the last.
  for (int i = 0; i < base64.size(); i += 64) {
    if (i > 0) body += '\n';
    body += base64.mid(i, 64);
  }
  QString value = QString::fromLatin1(body);
  return fullPem ? framed(value, pkcs7) : value;
}

bool startsLikeDer(const QByteArray& bytes) {
  const int size = bytes.size();
  const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  if (size < 2 || b[0] != 0x30) return false;  // a SEQUENCE
  long long length = b[1];
  int header = 2;
  // Long form: the low seven bits count the length bytes that follow. 30 82 01 0A gives n = 2,
  // length 266 and header 4, so at least 270 bytes are needed.
  if (length & 0x80) {
    const int n = b[1] & 0x7F;
    if (n < 1 || n > 4 || size < 2 + n) return false;  // 0x80 is BER's indefinite length
    length = 0;
    for (int i = 0; i < n; ++i) length = (length << 8) | b[2 + i];
    header = 2 + n;
  }
  // Bytes after the SEQUENCE are accepted; only a truncated one is refused.
  return header + length <= size;
}

}  // namespace extraio
