// PemColumnScan: a second CSV source over the same files, read until enough cells were seen.
#include "cli/inputs/PemColumnScan.h"

#include <QFileInfo>

#include "cli/inputs/CertificateFiles.h"
#include "cli/inputs/CsvRowSource.h"
#include "host/CellReader.h"

namespace extraio {

// Reads CSV rows from the start, counting the filled cells of one column and those that hold a
// BEGIN line, until `most` are counted or the rows end. The files are all tested before any is
// opened, so a stream among them loses no data. Counts and labels add to what *scan already holds.
bool scanPemColumn(const QStringList& files, const QString& column, int most, PemColumnScan* scan) {
  for (const QString& file : files)
    if (file == QLatin1String("-") || !QFileInfo(file).isFile()) return false;
  CsvRowSource source(files);
  if (source.start()) return false;
  const int index = source.header().indexOf(column);
  if (index < 0) return false;
  while (scan->cells < most) {
    const OneRow* row = source.nextRow();
    if (!row) break;
    if (index >= row->numberOfColumns) continue;
    const QString text = cellText(readCell(row->allCol[index], row->getMetaType(index)));
    // Blank cells are passed over uncounted, so more than `most` rows may be read.
    if (text.trimmed().isEmpty()) continue;
    ++scan->cells;
    if (!text.contains(QLatin1String("-----BEGIN "))) continue;
    ++scan->framed;
    for (const QString& label : pemLabels(text.toUtf8()))
      if (!scan->labels.contains(label)) scan->labels.append(label);
  }
  return scan->cells > 0;
}

bool isReadLabel(const QString& label, bool pkcs7) {
  if (pkcs7) return label == QLatin1String("PKCS7");
  return label == QLatin1String("CERTIFICATE") || label == QLatin1String("X509 CERTIFICATE");
}

}  // namespace extraio
