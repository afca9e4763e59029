// Running WriteAlteryx as the host does: an action made from its element, fed from a TableSource
// or from another action's output (ActionSource, which runs that action one row at a time in the
// host's call order), its output rows kept, the lines it logged; and the bytes of a written file.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "host/ActionRunner.h"
#include "host/MainUI.h"
#include "host/TableSource.h"
#include "host/XMLNode.h"
#include "tests/yxdb/ReaderRun.h"
#include "yxdb/WriteAlteryx.h"

// Feeds an input pin from an action's output pin 0: setRunFunction and prepareRun before the
// first row, the run function until it hands over a row or ends, cleanUp at the end.
class ActionSource : public RowSource {
 public:
  explicit ActionSource(ActionItem* action) : action(action) {}
  const OneRow* nextRow() override {
    if (done) return nullptr;
    if (!started) {
      started = true;
      action->setRunFunction();
      if (action->prepareRun()) return finish(true);
    }
    action->clearRowReady(0);
    for (;;) {
      RunFunction run = action->runFunction;
      if (!run || run(action)) return finish(!run || action->errorFlag);
      if (action->isRowReadyForOutput(0)) return action->getOutputRowForOutputPin(0);
    }
  }
  bool failed = false;

 private:
  const OneRow* finish(bool failure) {
    done = true;
    failed = failure;
    action->clearRowReady(0);
    action->cleanUp();
    return nullptr;
  }
  ActionItem* action;
  bool started = false;
  bool done = false;
};

inline QString escapedAttribute(QString text) {
  return text.replace("&", "&amp;").replace("'", "&apos;").replace("<", "&lt;").replace(">", "&gt;")
      .replace("\n", "&#10;").replace("\t", "&#9;");
}

// <WriteAlteryx name='w' fileName='path' [recordInfo='...'] attributes/>
inline std::unique_ptr<WriteAlteryx> makeWriter(const QString& path, const QString& recordInfo = QString(),
                                                const QString& attributes = QString()) {
  QString element = QStringLiteral("<WriteAlteryx name='w' fileName='%1'").arg(escapedAttribute(path));
  if (!recordInfo.isNull()) element += QStringLiteral(" recordInfo='%1'").arg(escapedAttribute(recordInfo));
  element += QLatin1Char(' ') + attributes + QStringLiteral("/>");
  XMLNode node = XMLNode::parseString(reinterpret_cast<const XMLCHAR*>(element.utf16()));
  EXPECT_FALSE(node.isEmpty()) << element.toStdString();
  return std::unique_ptr<WriteAlteryx>(new WriteAlteryx(node, nullptr));
}

struct WriterOutput {
  RunReport report;
  QStringList log;
  ReaderOutput passed;  // the rows the writer handed on
};

inline WriterOutput runWriter(WriteAlteryx* writer, RowSource* source) {
  WriterOutput out;
  writer->connectInputPin(0, source);
  KeepingSink sink(&out.passed);
  LogCapture capture;
  out.report = runAction(writer, &sink);
  out.log = capture.lines();
  return out;
}

// Writes the table's rows into path.
inline WriterOutput writeTable(const QString& path, TableSource* table, const QString& recordInfo = QString(),
                               const QString& attributes = QString()) {
  std::unique_ptr<WriteAlteryx> writer = makeWriter(path, recordInfo, attributes);
  table->rewind();
  return runWriter(writer.get(), table);
}

// A RecordInfo text of the fields, each given as its attributes ("name=\"a\" type=\"Int32\"").
inline QString recordInfoOf(const QStringList& fields) {
  QString text = QStringLiteral("<RecordInfo>\n");
  for (const QString& f : fields) text += QStringLiteral("\t<Field %1/>\n").arg(f);
  return text + QStringLiteral("</RecordInfo>\n");
}

inline QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The metadata text of a .yxdb file (its final NUL left out).
inline QString metadataOf(const QString& path) {
  const QByteArray bytes = fileBytes(path);
  if (bytes.size() < 512) return QString();
  qint32 units;
  std::memcpy(&units, bytes.constData() + 80, 4);
  if (units < 1 || 512 + 2 * qint64(units) > bytes.size()) return QString();
  return QString(reinterpret_cast<const QChar*>(bytes.constData() + 512), units - 1);
}

// The names in the directory other than the given ones (a temporary file left behind shows here).
inline QStringList otherEntries(const QString& dir, const QStringList& expected) {
  QStringList found = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
  for (const QString& e : expected) found.removeAll(e);
  return found;
}
