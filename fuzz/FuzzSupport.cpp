// The fuzz targets' row reader and input file.
#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

#include "host/CellReader.h"
#include "host/OneRow.h"

// Folding what is read into the public sum gives each load a use, so the reads are not dropped as
// dead code.
bool ReadingSink::takeRow(ActionItem*, const OneRow& row) {
  for (int c = 0; c < row.numberOfColumns; ++c) {
    const CellValue v = readCell(row.allCol[c], row.getMetaType(c));
    switch (v.kind) {
      case CellKind::Missing: break;
      // Adds 1, or 0 for NaN, which differs from itself; casting the double itself would be
      // undefined when out of range.
      case CellKind::Number: sum += static_cast<unsigned long long>(v.number == v.number); break;
      case CellKind::Key: sum += v.key; break;
      case CellKind::Text:
        // Length counts two-byte units: 3 units read bytes 0 to 5.
        for (int i = 0; i < v.length; ++i) sum += v.units[2 * i] + v.units[2 * i + 1];
        break;
    }
  }
  return false;
}

QString inputFile(const uint8_t* data, size_t size, const char* suffix) {
  // The process id keeps parallel fuzzers apart; later calls with the same suffix reuse the file,
  // so Truncate must drop a longer previous input's tail.
  const QString path = QDir::temp().filePath(
      QStringLiteral("extraio-fuzz-%1%2").arg(getpid()).arg(QLatin1String(suffix)));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  return path;
}
