// What the SignatureCrypto run tests share: an action made from its XML element, fed from a
// TableSource of PEM texts, run with runAction, its output rows kept as values; the certificate
// fixtures of tests/certificate/data (made by make-certs.sh; FIXTURES.md says what openssl
// prints for them).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <ostream>
#include <string>

#include "certificate/SignatureCrypto.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/MainUI.h"
#include "host/TableSource.h"
#include "host/XMLNode.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }


namespace signature_run {

const char* const fieldNames[16] = {
    "Status",
    "Certificate_Serial_Number",
    "Subject",
    "Issuer",
    "NotBefore",
    "NotAfter",
    "Public_Key",
    "EMail",
    "Purpose",
    "Ext_Basic_Constraints",
    "Ext_Authority_Key_Identifier",
    "Ext_Authority_Information_Access",
    "Ext_Certificate_Policies",
    "Ext_CRL_Distribution_Points",
    "Ext_Subject_Key_Identifier",
    "Subject_Alternative_Name",
};

// Added cell positions in certificate mode.
enum Field {
  Status,
  Serial,
  Subject,
  Issuer,
  NotBefore,
  NotAfter,
  PublicKey,
  EMail,
  Purpose,
  BasicConstraints,
  AuthorityKeyId,
  AuthorityInfoAccess,
  CertificatePolicies,
  CrlDistributionPoints,
  SubjectKeyId,
  SubjectAltName,
};

inline QString fixture(const QString& name) {
  QFile file(QStringLiteral(EXTRAIO_SOURCE_DIR "/tests/certificate/data/") + name);
  if (!file.open(QIODevice::ReadOnly)) {
    ADD_FAILURE() << "cannot read fixture " << name.toStdString();
    return QString();
  }
  return QString::fromLatin1(file.readAll());
}

// The base64 lines of a PEM text, joined by line feeds, without the begin and end lines and
// without a final line feed: what a cell holds when addBE is on.
inline QString pemBody(const QString& pem) {
  QStringList lines = pem.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList body;
  for (const QString& line : lines)
    if (!line.startsWith(QLatin1String("-----"))) body << line;
  return body.join(QLatin1Char('\n'));
}

inline QString body(const char* name) { return pemBody(fixture(QLatin1String(name))); }

// The certificates of the system's CA bundle (Debian's ca-certificates), each its PEM block with a
// final line feed. None, with *whyNone saying why (the caller skips with it), when the bundle
// cannot be read or holds no certificate.
inline QStringList systemCaCertificates(std::string* whyNone) {
  QFile bundleFile(QStringLiteral("/etc/ssl/certs/ca-certificates.crt"));
  if (!bundleFile.open(QIODevice::ReadOnly)) {
    *whyNone = "no /etc/ssl/certs/ca-certificates.crt (Debian's ca-certificates)";
    return QStringList();
  }
  const QString bundle = QString::fromLatin1(bundleFile.readAll());
  QStringList pems;
  for (int at = 0;;) {
    int begin = bundle.indexOf("-----BEGIN CERTIFICATE-----", at);
    if (begin < 0) break;
    int end = bundle.indexOf("-----END CERTIFICATE-----", begin);
    if (end < 0) break;
    at = end + 26;
    pems << bundle.mid(begin, at - begin) + '\n';
  }
  if (pems.isEmpty()) *whyNone = "the CA bundle holds no certificate";
  return pems;
}

// One cell as read back: missing, a key, a number or a text.
struct Cell {
  bool missing = true;
  bool isKey = false;
  quint32 key = 0;
  bool isNumber = false;
  double number = 0;
  QString text;

  bool operator==(const QString& other) const {
    return !missing && !isKey && !isNumber && text == other;
  }
  bool operator==(const Cell& o) const {
    return missing == o.missing && isKey == o.isKey && key == o.key && isNumber == o.isNumber &&
           (number == o.number || (number != number && o.number != o.number)) && text == o.text;
  }
};

inline std::ostream& operator<<(std::ostream& out, const Cell& c) {
  if (c.missing) return out << "<missing>";
  if (c.isKey) return out << "key " << c.key;
  if (c.isNumber) return out << "number " << c.number;
  return out << '"' << c.text.toStdString() << '"';
}

// Keeps every output row as values, and the action's arena size after each row.
class CollectingSink : public RowSink {
 public:
  bool takeRow(ActionItem* action, const OneRow& row) override {
    if (names.isEmpty()) {
      names = row.getColNamesDeep();
      for (int i = 0; i < row.numberOfColumns; ++i) metas.append(row.getMetaType(i));
    }
    QVector<Cell> cells;
    for (int i = 0; i < row.numberOfColumns; ++i) {
      CellValue v = readCell(row.allCol[i], row.getMetaType(i));
      Cell c;
      c.missing = v.kind == CellKind::Missing;
      if (v.kind == CellKind::Key) {
        c.isKey = true;
        c.key = v.key;
      } else if (v.kind == CellKind::Number) {
        c.isNumber = true;
        c.number = v.number;
      } else if (v.kind == CellKind::Text) {
        c.text = cellText(v);
      }
      cells.append(c);
    }
    rows.append(cells);
    reserved.append(static_cast<SignatureCrypto*>(action)->rowBuffer.reservedBytes());
    return false;
  }

  QVector<QString> names;
  QVector<MetaInfo> metas;
  QVector<QVector<Cell>> rows;
  QVector<long long> reserved;
};

struct RunResult {
  RunReport report;
  QStringList log;
  int statusCode = 0;
  bool errorFlag = false;
  int outputColumns = 0;
  std::shared_ptr<CollectingSink> sink = std::make_shared<CollectingSink>();

  const QVector<Cell>& row(int i) const { return sink->rows.at(i); }
  int rowCount() const { return sink->rows.size(); }
};

inline std::unique_ptr<SignatureCrypto> makeAction(const QString& attributes) {
  QString element = QStringLiteral("<SignatureCrypto name='t' %1/>").arg(attributes);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  EXPECT_FALSE(node.isEmpty()) << element.toStdString();
  return std::unique_ptr<SignatureCrypto>(new SignatureCrypto(node, nullptr));
}

inline RunResult runOn(SignatureCrypto* action, TableSource* source) {
  RunResult result;
  action->connectInputPin(0, source);
  LogCapture capture;
  result.report = runAction(action, result.sink.get());
  result.log = capture.lines();
  result.statusCode = action->runStatus->statusCode;
  result.errorFlag = action->errorFlag;
  result.outputColumns = action->getOutputRowForOutputPin(0)->numberOfColumns;
  return result;
}

// An input of the columns id, pem, note; the PEM texts go into pem, one row each.
inline std::unique_ptr<TableSource> pemTable(const QVector<QString>& pems) {
  std::unique_ptr<TableSource> table(new TableSource({"id", "pem", "note"}));
  for (int i = 0; i < pems.size(); ++i)
    table->addRow({QString::number(i), pems[i], QStringLiteral("note %1").arg(i)});
  return table;
}

inline RunResult run(const QString& attributes, const QVector<QString>& pems) {
  std::unique_ptr<SignatureCrypto> action = makeAction(attributes);
  std::unique_ptr<TableSource> table = pemTable(pems);
  return runOn(action.get(), table.get());
}

// Expects the text, or the missing value when expected is a null QString.
inline void expectText(const Cell& cell, const QString& expected) {
  if (expected.isNull()) {
    EXPECT_TRUE(cell.missing) << cell;
  } else {
    EXPECT_EQ(cell, expected);
  }
}

// The added cells of output row r (after the three input columns).
inline QVector<Cell> added(const RunResult& result, int r) { return result.row(r).mid(3); }

inline const QString certificateMode = QStringLiteral("col='pem'");
inline const QString pkcs7Mode = QStringLiteral("col='pem' job='1'");

// A run that went through: no failure, no log, one output row per input row.
inline void expectClean(const RunResult& result, int rows) {
  EXPECT_FALSE(result.report.failed);
  EXPECT_FALSE(result.errorFlag);
  EXPECT_TRUE(result.log.isEmpty()) << result.log.join('|').toStdString();
  EXPECT_EQ(result.rowCount(), rows);
}

}  // namespace signature_run
