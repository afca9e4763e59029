// BundleExpansion: the input rows kept as texts while the PKCS#7 run reads them, its output rows
// taken one at a time, and the rows of one certificate each that they give.
#include "cli/module/BundleExpansion.h"

#include <QVector>
#include <algorithm>
#include <memory>

#include "cli/process/Messages.h"
#include "host/ActionItem.h"
#include "host/ActionRunner.h"
#include "host/CellReader.h"
#include "host/MetaInfo.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// A cell as the text that a TableSource column of the same type reads back to the same value.
QString cellAsText(const unsigned char* cell, const MetaInfo& meta) {
  CellValue value = readCell(cell, meta);
  switch (value.kind) {
    case CellKind::Missing:
      return QString();
    case CellKind::Number:
      return QString::number(value.number, 'g', 17);
    case CellKind::Key:
      return QString::number(value.key);
    case CellKind::Text:
      break;
  }
  QString text = cellText(value);
  return text.isNull() ? QStringLiteral("") : text;  // the empty text stays apart from missing
}

}  // namespace

// The PKCS#7 run's input: the command's input, each row kept as texts (with its bundle number)
// until the run's output row for it has been taken.
class BundleRows::Keeper : public RowSource {
 public:
  Keeper(RowSource* input, const std::function<int()>& inputOfRow) : input(input), inputOfRow(inputOfRow) {}

  const OneRow* nextRow() override {
    const OneRow* row = input->nextRow();
    if (!row) return nullptr;
    if (!seen) {
      seen = true;
      names = row->getColNamesDeep();
      for (int i = 0; i < row->numberOfColumns; ++i) metas.append(row->getMetaType(i));
    }
    const int from = inputOfRow ? inputOfRow() : 0;
    number = from == lastInput ? number + 1 : 1;
    lastInput = from;
    KeptRow kept{QVector<QString>(names.size()), number};
    for (int i = 0; i < kept.values.size() && i < row->numberOfColumns; ++i)
      kept.values[i] = cellAsText(row->allCol[i], row->getMetaType(i));
    waiting.push_back(kept);
    return row;
  }

  RowSource* input;
  std::function<int()> inputOfRow;
  bool seen = false;
  QVector<QString> names;
  QVector<MetaInfo> metas;
  std::deque<KeptRow> waiting;  // read by the run, its output row not taken yet
  int lastInput = -1;
  long long number = 0;
};

namespace {

// A table of the kept columns and metas.
std::unique_ptr<TableSource> tableOf(const QVector<QString>& names, const QVector<MetaInfo>& metas) {
  std::unique_ptr<TableSource> table(new TableSource(names));
  for (int i = 0; i < metas.size(); ++i)
    if (metas[i].metaType != MetaText) table->setMetaType(i, metas[i]);
  return table;
}

// Keeps what a PKCS#7 run gives for each row: the certificate count (the first added cell) and,
// with bodies, the texts of the certificate cells after it.
class BundleSink : public RowSink {
 public:
  BundleSink(int inputColumns, bool bodies) : inputColumns(inputColumns), bodies(bodies) {}

  bool takeRow(ActionItem*, const OneRow& row) override {
    const int n = inputColumns;
    const CellValue count =
        n < row.numberOfColumns ? readCell(row.allCol[n], row.getMetaType(n)) : CellValue();
    const int c = count.kind == CellKind::Key ? static_cast<int>(count.key) : 0;
    counts.append(c);
    if (bodies) {
      QVector<QString> texts;
      for (int i = 1; i <= c && n + i < row.numberOfColumns; ++i)
        texts.append(cellText(readCell(row.allCol[n + i], row.getMetaType(n + i))));
      certificates.append(texts);
    }
    return false;
  }

  int inputColumns;
  bool bodies;
  QVector<int> counts;
  QVector<QVector<QString>> certificates;
};

// The PKCS#7 action with columns for `columns` certificates, or null (the message printed).
ActionItem* pkcs7Action(ModuleHost* host, const CertSettings& settings, int columns) {
  CertSettings p = settings;
  p.pkcs7 = true;
  p.certificates = columns;
  p.prefix.clear();
  p.extraFields = false;
  p.auditFields = false;
  p.referenceTime.clear();
  p.trustStore.clear();
  ActionItem* action = host->createAction(signatureCryptoElement("expand", p));
  if (!action) printMessage(host->error());
  return action;
}

// The certificate bodies that the streaming run gives each bundle; a bundle of more is run again
// alone.
const int streamColumns = 64;

}  // namespace

BundleRows::BundleRows(ModuleHost* host, RowSource* input, const std::function<int()>& inputOfRow,
                       const CertSettings& settings)
    : host(host), settings(settings), keeper(new Keeper(input, inputOfRow)) {}

BundleRows::~BundleRows() {
  steps.reset();  // the run's cleanUp before its action goes
}

bool BundleRows::start() {
  action.reset(pkcs7Action(host, settings, streamColumns));
  if (!action) return runFailed = true;
  action->connectInputPin(0, keeper.get());
  steps.reset(new ActionSteps(action.get()));
  if (steps->start()) return runFailed = true;
  return false;
}

void BundleRows::setUpRows() {
  QVector<QString> names = keeper->names;
  names << QStringLiteral("Bundle") << QStringLiteral("Index");
  rows = tableOf(names, keeper->metas);
  rows->setMetaType(names.size() - 2, MetaInfo(MetaKey, -1));
  rows->setMetaType(names.size() - 1, MetaInfo(MetaKey, -1));
}

// The bodies of the bundle of the output row out (the run's row for kept); true when the run of a
// larger bundle alone failed.
bool BundleRows::bodiesOf(const OneRow& out, const KeptRow& kept, QVector<QString>* bodies) {
  const int n = keeper->names.size();
  const CellValue count = n < out.numberOfColumns ? readCell(out.allCol[n], out.getMetaType(n)) : CellValue();
  const int c = count.kind == CellKind::Key ? static_cast<int>(count.key) : 0;
  if (c <= streamColumns) {
    for (int i = 1; i <= c && n + i < out.numberOfColumns; ++i)
      bodies->append(cellText(readCell(out.allCol[n + i], out.getMetaType(n + i))));
    return false;
  }
  std::unique_ptr<ActionItem> alone(pkcs7Action(host, settings, c));
  if (!alone) return true;
  std::unique_ptr<TableSource> table = tableOf(keeper->names, keeper->metas);
  table->addRow(kept.values);
  BundleSink sink(n, true);
  alone->connectInputPin(0, table.get());
  RunReport report = runAction(alone.get(), &sink);
  if (table->failed()) printMessage(table->error());
  if (report.failed || table->failed()) return true;
  if (!sink.certificates.isEmpty()) *bodies = sink.certificates.first();
  return false;
}

// The rows of the next bundle that has certificates; false at the end of the input or when a
// run failed.
bool BundleRows::nextBundle() {
  while (!ended) {
    const OneRow* out = steps ? steps->next() : nullptr;
    if (!out || keeper->waiting.empty()) {
      ended = true;
      if (steps && steps->finish(out != nullptr).failed) runFailed = true;
      return false;
    }
    const KeptRow kept = keeper->waiting.front();
    keeper->waiting.pop_front();
    ++inputRows;
    if (!rows) setUpRows();
    rows->clearRows();
    QVector<QString> bodies;
    if (bodiesOf(*out, kept, &bodies)) {
      ended = runFailed = true;
      steps->finish(true);
      return false;
    }
    if (bodies.isEmpty()) ++rowsWithoutCertificates;
    const int pemColumn = keeper->names.indexOf(settings.column);
    for (int i = 0; i < bodies.size(); ++i) {
      QVector<QString> values = kept.values;
      if (pemColumn >= 0) values[pemColumn] = bodies[i];
      values << QString::number(kept.bundle) << QString::number(i + 1);
      rows->addRow(values);
    }
    if (!bodies.isEmpty()) return true;
  }
  return false;
}

const OneRow* BundleRows::nextRow() {
  for (;;) {
    if (rows) {
      if (const OneRow* row = rows->nextRow()) return row;
      if (rows->failed()) {
        printMessage(rows->error());
        ended = runFailed = true;
        return nullptr;
      }
    }
    if (!nextBundle()) return nullptr;
  }
}

QString BundleRows::warning() const {
  if (rowsWithoutCertificates == 0) return QString();
  return QStringLiteral("Warning: %1 of %2 input rows hold no PKCS#7 bundle with certificates; "
                        "they give no row")
      .arg(rowsWithoutCertificates)
      .arg(inputRows);
}

CertSettings certificateRunSettings(const CertSettings& settings) {
  CertSettings c = settings;
  c.pkcs7 = false;
  c.certificates = 1;
  c.addBeginEnd = true;  // the PKCS#7 run gives bodies, never whole blocks
  return c;
}

}  // namespace extraio
