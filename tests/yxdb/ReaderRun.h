// Runs a ReadAlteryx action as the host does and keeps what it produced: every row's cells read
// back by their columns' meta types, the columns, the run's report and the lines it logged.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>
#include <ostream>
#include <vector>

#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/MainUI.h"
#include "host/XMLNode.h"
#include "yxdb/ReadAlteryx.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

// One cell as the host reads it.
struct ReadCell {
  CellKind kind;
  double number;
  quint32 key;
  QString text;

  bool operator==(const ReadCell& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
      case CellKind::Missing: return true;
      case CellKind::Number: return number == o.number || (number != number && o.number != o.number);
      case CellKind::Key: return key == o.key;
      case CellKind::Text: return text == o.text;
    }
    return false;
  }
};

inline ReadCell missingValue() { return {CellKind::Missing, 0, 0, QString()}; }
inline ReadCell numberValue(double v) { return {CellKind::Number, v, 0, QString()}; }
inline ReadCell keyValue(quint32 k) { return {CellKind::Key, 0, k, QString()}; }
inline ReadCell textValue(const QString& t) { return {CellKind::Text, 0, 0, t}; }

inline std::ostream& operator<<(std::ostream& out, const ReadCell& c) {
  switch (c.kind) {
    case CellKind::Missing: return out << "missing";
    case CellKind::Number: return out << "number " << c.number;
    case CellKind::Key: return out << "key " << c.key;
    case CellKind::Text:
      return out << "text \"" << (c.text.size() > 80 ? c.text.left(80) + "..." : c.text).toStdString()
                 << "\" (" << c.text.size() << " units)";
  }
  return out;
}

struct ReaderOutput {
  RunReport report;
  QStringList log;
  QVector<QString> names;
  QVector<MetaInfo> metas;
  std::vector<std::vector<ReadCell>> rows;

  // The rows as JSON objects keyed by column name: numbers and keys as numbers, text as strings,
  // missing as null.
  QJsonObject json(size_t row) const {
    QJsonObject o;
    for (int c = 0; c < names.size(); ++c) {
      const ReadCell& v = rows[row][c];
      switch (v.kind) {
        case CellKind::Missing: o.insert(names[c], QJsonValue()); break;
        case CellKind::Number: o.insert(names[c], v.number); break;
        case CellKind::Key: o.insert(names[c], double(v.key)); break;
        case CellKind::Text: o.insert(names[c], v.text); break;
      }
    }
    return o;
  }

  // A digest of the whole output: columns, types and every cell.
  QByteArray digest() const {
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (int c = 0; c < names.size(); ++c) {
      h.addData(names[c].toUtf8());
      h.addData(QByteArray::number(metas[c].metaType));
    }
    for (const auto& row : rows) {
      for (const ReadCell& v : row) {
        h.addData(QByteArray::number(int(v.kind)));
        if (v.kind == CellKind::Number) h.addData(QByteArray::number(v.number, 'g', 17));
        if (v.kind == CellKind::Key) h.addData(QByteArray::number(v.key));
        if (v.kind == CellKind::Text) h.addData(v.text.toUtf8());
        h.addData("\n", 1);
      }
    }
    return h.result().toHex();
  }
};

// Keeps every row; the columns are taken from the first row (they do not change during a run).
class KeepingSink : public RowSink {
 public:
  explicit KeepingSink(ReaderOutput* out) : out(out) {}
  bool takeRow(ActionItem*, const OneRow& row) override {
    if (out->rows.empty()) takeColumns(row);
    std::vector<ReadCell> cells;
    cells.reserve(row.numberOfColumns);
    for (int c = 0; c < row.numberOfColumns; ++c) {
      CellValue v = readCell(row.allCol[c], row.getMetaType(c));
      cells.push_back({v.kind, v.number, v.key, v.kind == CellKind::Text ? cellText(v) : QString()});
    }
    out->rows.push_back(std::move(cells));
    return false;
  }
  void takeColumns(const OneRow& row) {
    out->names = row.getColNamesDeep();
    out->metas.clear();
    for (int c = 0; c < row.numberOfColumns; ++c) out->metas.append(row.getMetaType(c));
  }

 private:
  ReaderOutput* out;
};

// The action of the element <ReadAlteryx name='r' fileName='path' attributes/>.
inline std::unique_ptr<ReadAlteryx> makeReader(const QString& path, const QString& attributes = QString()) {
  QString escaped = path;
  escaped.replace("&", "&amp;").replace("'", "&apos;").replace("<", "&lt;");
  const QString element =
      QStringLiteral("<ReadAlteryx name='r' fileName='%1' %2/>").arg(escaped, attributes);
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  return std::unique_ptr<ReadAlteryx>(new ReadAlteryx(node, nullptr));
}

// Runs the reader of that file with those attributes ("doBlob='1' int32ToKey='1'").
inline ReaderOutput readFile(const QString& path, const QString& attributes = QString()) {
  ReaderOutput out;
  std::unique_ptr<ReadAlteryx> action = makeReader(path, attributes);
  KeepingSink sink(&out);
  LogCapture capture;
  out.report = runAction(action.get(), &sink);
  out.log = capture.lines();
  if (out.rows.empty()) sink.takeColumns(*action->getOutputRowForOutputPin(0));
  return out;
}

// Runs the reader of that file again and again, its row arena refusing request 0, then 1, and so
// on, as an exhausted heap would: each run whose request was refused must fail with "Error: out
// of memory at line N" after the first N rows of the clean run, unchanged; the first run that
// asks for fewer requests must be the clean run. Returns the number of requests of a clean run.
inline long long expectEachRefusedRequestFailsAtItsRecord(const QString& path, const QString& attributes) {
  const ReaderOutput clean = readFile(path, attributes);
  EXPECT_FALSE(clean.report.failed);
  long long n = 0;
  for (;; ++n) {
    SCOPED_TRACE(n);
    std::unique_ptr<ReadAlteryx> action = makeReader(path, attributes);
    action->rowBuffer.failRequest(n);
    ReaderOutput out;
    KeepingSink sink(&out);
    LogCapture capture;
    out.report = runAction(action.get(), &sink);
    if (!action->rowBuffer.requestFailed()) {
      EXPECT_EQ(out.digest(), clean.digest());
      return n;
    }
    EXPECT_TRUE(out.report.failed);
    EXPECT_LT(out.rows.size(), clean.rows.size());
    EXPECT_EQ(capture.lines(), QStringList{QString("Error: out of memory at line %1").arg(out.rows.size())});
    for (size_t r = 0; r < out.rows.size() && r < clean.rows.size(); ++r)
      EXPECT_EQ(out.rows[r], clean.rows[r]) << "row " << r;
  }
}
