// BundleExpansion: the input kept as texts, the two PKCS#7 runs through the module, and the rows
// of one certificate each that they give.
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

// The input's rows as texts, with the number of each row within its input.
struct KeptInput {
  QVector<QString> names;
  QVector<MetaInfo> metas;
  QVector<QVector<QString>> rows;
  QVector<long long> bundleNumbers;
};

void keepInput(RowSource* input, const std::function<int()>& inputOfRow, KeptInput* kept) {
  int lastInput = -1;
  long long number = 0;
  while (const OneRow* row = input->nextRow()) {
    if (kept->names.isEmpty() && kept->rows.isEmpty()) {
      kept->names = row->getColNamesDeep();
      for (int i = 0; i < row->numberOfColumns; ++i) kept->metas.append(row->getMetaType(i));
    }
    const int from = inputOfRow ? inputOfRow() : 0;
    number = from == lastInput ? number + 1 : 1;
    lastInput = from;
    QVector<QString> values(kept->names.size());
    for (int i = 0; i < values.size() && i < row->numberOfColumns; ++i)
      values[i] = cellAsText(row->allCol[i], row->getMetaType(i));
    kept->rows.append(values);
    kept->bundleNumbers.append(number);
  }
}

std::unique_ptr<TableSource> tableOf(const KeptInput& kept) {
  std::unique_ptr<TableSource> table(new TableSource(kept.names));
  for (int i = 0; i < kept.metas.size(); ++i)
    if (kept.metas[i].metaType != MetaText) table->setMetaType(i, kept.metas[i]);
  for (const QVector<QString>& values : kept.rows) table->addRow(values);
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

// One PKCS#7 run of the module over the kept input, with columns for `columns` certificates.
bool pkcs7Run(ModuleHost* host, const KeptInput& kept, const CertSettings& settings, int columns,
              BundleSink* sink) {
  CertSettings p = settings;
  p.pkcs7 = true;
  p.certificates = columns;
  p.prefix.clear();
  p.extraFields = false;
  p.auditFields = false;
  p.referenceTime.clear();
  p.trustStore.clear();
  std::unique_ptr<ActionItem> action(host->createAction(signatureCryptoElement("expand", p)));
  if (!action) {
    printMessage(host->error());
    return true;
  }
  std::unique_ptr<TableSource> table = tableOf(kept);
  action->connectInputPin(0, table.get());
  RunReport report = runAction(action.get(), sink);
  if (table->failed()) printMessage(table->error());
  return report.failed || table->failed();
}

}  // namespace

bool expandBundles(ModuleHost* host, RowSource* input, const std::function<int()>& inputOfRow,
                   const CertSettings& settings, ExpandedBundles* expanded) {
  KeptInput kept;
  keepInput(input, inputOfRow, &kept);
  expanded->inputRows = kept.rows.size();
  QVector<QString> names = kept.names;
  const int pemColumn = names.indexOf(settings.column);
  names << QStringLiteral("Bundle") << QStringLiteral("Index");
  expanded->rows.reset(new TableSource(names));
  for (int i = 0; i < kept.metas.size(); ++i)
    if (kept.metas[i].metaType != MetaText) expanded->rows->setMetaType(i, kept.metas[i]);
  expanded->rows->setMetaType(names.size() - 2, MetaInfo(MetaKey, -1));
  expanded->rows->setMetaType(names.size() - 1, MetaInfo(MetaKey, -1));
  if (kept.rows.isEmpty()) return false;

  // The counts first: the second run needs a column for every certificate of the largest bundle.
  BundleSink counting(kept.names.size(), false);
  if (pkcs7Run(host, kept, settings, 0, &counting)) return true;
  int most = 0;
  for (int count : counting.counts) most = std::max(most, count);
  BundleSink bodies(kept.names.size(), true);
  if (most > 0 && pkcs7Run(host, kept, settings, most, &bodies)) return true;

  for (int r = 0; r < kept.rows.size(); ++r) {
    const QVector<QString> certificates =
        r < bodies.certificates.size() ? bodies.certificates[r] : QVector<QString>();
    if (certificates.isEmpty()) ++expanded->rowsWithoutCertificates;
    for (int i = 0; i < certificates.size(); ++i) {
      QVector<QString> values = kept.rows[r];
      if (pemColumn >= 0) values[pemColumn] = certificates[i];
      values << QString::number(kept.bundleNumbers[r]) << QString::number(i + 1);
      expanded->rows->addRow(values);
    }
  }
  return false;
}

CertSettings certificateRunSettings(const CertSettings& settings) {
  CertSettings c = settings;
  c.pkcs7 = false;
  c.certificates = 1;
  c.addBeginEnd = true;  // the PKCS#7 run gives bodies, never whole blocks
  return c;
}

QString expansionWarning(const ExpandedBundles& expanded) {
  if (expanded.rowsWithoutCertificates == 0) return QString();
  return QStringLiteral("Warning: %1 of %2 input rows hold no PKCS#7 bundle with certificates; "
                        "they give no row")
      .arg(expanded.rowsWithoutCertificates)
      .arg(expanded.inputRows);
}

}  // namespace extraio
