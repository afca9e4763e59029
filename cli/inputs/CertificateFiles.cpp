// Certificate files split into input values: line-wise scanning for BEGIN and END lines.
#include "cli/inputs/CertificateFiles.h"

#include <QFile>
#include <QList>

#include "cli/inputs/InputFiles.h"
#include "host/HostUtil.h"

namespace extraio {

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
  return QString("-----BEGIN %1-----\n%2\n-----END %1-----\n").arg(label, body);
}

}  // namespace

QStringList pemValues(const QByteArray& text, bool pkcs7, bool fullPem) {
  QStringList values;
  QList<QByteArray> lines = text.split('\n');
  bool inside = false;
  QByteArray label;
  QByteArray body;
  for (QByteArray line : lines) {
    line = line.trimmed();
    if (!inside) {
      QByteArray found = lineLabel(line, "BEGIN");
      bool wanted = pkcs7 ? found == "PKCS7" : (found == "CERTIFICATE" || found == "X509 CERTIFICATE");
      if (wanted) {
        inside = true;
        label = found;
        body.clear();
      }
      continue;
    }
    if (line.startsWith("-----END ")) {
      inside = false;
      if (lineLabel(line, "END") != label) continue;  // a broken block is left out
      QString value = QString::fromLatin1(body);
      values.append(fullPem ? framed(value, pkcs7) : value);
      continue;
    }
    if (line.isEmpty()) continue;
    if (!body.isEmpty()) body += '\n';
    body += line;
  }
  return values;
}

QStringList pemLabels(const QByteArray& text) {
  QStringList labels;
  for (const QByteArray& line : text.split('\n')) {
    const QString label = QString::fromLatin1(lineLabel(line.trimmed(), "BEGIN"));
    if (!label.isEmpty() && !labels.contains(label)) labels.append(label);
  }
  return labels;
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
    if (i > 0) kinds += i + 1 == labels.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
    kinds += labels[i];
  }
  return labels.size() == 1 ? articleFor(kinds) + ' ' + kinds + QStringLiteral(" block") : kinds + QStringLiteral(" blocks");
}

QString derValue(const QByteArray& der, bool pkcs7, bool fullPem) {
  QByteArray base64 = der.toBase64();
  QByteArray body;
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
  if (length & 0x80) {
    const int n = b[1] & 0x7F;
    if (n < 1 || n > 4 || size < 2 + n) return false;  // 0x80 is BER's indefinite length
    length = 0;
    for (int i = 0; i < n; ++i) length = (length << 8) | b[2 + i];
    header = 2 + n;
  }
  return header + length <= size;
}

bool readCertificateFile(const QString& path, bool pkcs7, bool fullPem, QStringList* values,
                         QString* error, QString* hint) {
  const bool standardInput = path == QLatin1String("-");
  QByteArray bytes;
  if (readWholeInput(path, &bytes, error)) return true;
  if (!bytes.contains("-----BEGIN ")) {
    if (!startsLikeDer(bytes)) {
      *error = standardInput ? QStringLiteral("standard input holds no PEM block and is not DER")
                             : QString("'%1' holds no PEM block and is not DER").arg(path);
      return true;
    }
    values->append(derValue(bytes, pkcs7, fullPem));
    return false;
  }
  QStringList found = pemValues(bytes, pkcs7, fullPem);
  if (found.isEmpty()) {
    *error = standardInput ? QString("No %1 block in standard input").arg(pemLabel(pkcs7))
                           : QString("No %1 block in file '%2'").arg(pemLabel(pkcs7), expandFile(path));
    const QStringList labels = pemLabels(bytes);
    if (!labels.isEmpty())
      *error += QString(": it holds %1, not %2").arg(blockKinds(labels), pkcs7 ? "a PKCS#7 bundle" : "a certificate");
    if (!pemValues(bytes, !pkcs7, false).isEmpty())
      *hint = pkcs7 ? QStringLiteral("the file holds CERTIFICATE blocks: leave out --pkcs7")
                    : QStringLiteral("the file holds PKCS7 blocks: try --pkcs7");
    return true;
  }
  values->append(found);
  return false;
}

}  // namespace extraio
