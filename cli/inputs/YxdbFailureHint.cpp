// YxdbFailureHint: the reader's structure messages matched by their start, and the file's first
// bytes read to tell a file of another kind from a damaged one.
#include "cli/inputs/YxdbFailureHint.h"

#include <QFile>

namespace extraio {

namespace {

// Every .yxdb file of the classic layout starts with this text (the e2 layout is named by the
// reader itself).
const char title[] = "Alteryx Database File";

bool startsWithTitle(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return true;  // nothing to tell
  return file.read(sizeof title - 1) == QByteArray(title);
}

}  // namespace

QString yxdbFailureHint(const QString& message, const QString& path, long long rows) {
  const bool header = message.startsWith(QLatin1String("Cannot read header of file"));
  const bool metadata = message.startsWith(QLatin1String("Cannot read metadata of file"));
  const bool fieldList = message.startsWith(QLatin1String("Could not parse metaInfos of file"));
  const bool truncated = message.startsWith(QLatin1String("File '")) && message.contains(QLatin1String("' is truncated("));
  if (!header && !metadata && !fieldList && !truncated) return QString();
  if (!truncated && !startsWithTitle(path))
    return QStringLiteral("the file does not start with the .yxdb title: it is not a .yxdb file");
  if (header) return QStringLiteral("the file ends within the 512 bytes of a .yxdb header: it was cut short");
  if (metadata) return QStringLiteral("the file ends within its list of fields: it was cut short");
  if (fieldList) return QStringLiteral("its list of fields is no RecordInfo text: the file is damaged");
  return QString("the file ends before its records do: %1 %2 written")
      .arg(rows)
      .arg(QLatin1String(rows == 1 ? "row was" : "rows were"));
}

}  // namespace extraio
