// File name expansion and text cells from QString.
#include "host/HostUtil.h"

#include <QDir>
#include <QFileInfo>

#include "host/RowBuffer.h"
#include "host/TextCellImage.h"

QString expandFile(const QString& fileName) {
  if (fileName.isEmpty()) return fileName;
  QString path = fileName;
  if (path == QLatin1String("~")) {
    path = QDir::homePath();
  } else if (path.startsWith(QLatin1String("~/"))) {
    path = QDir::homePath() + path.mid(1);
  }
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A null text gives the empty text as well: the host has no missing QString.
unsigned char* bytesFromQString(RowBuffer* buffer, const QString& text) {
  int units = text.size();
  if (units > greatestTextCount - 1) units = greatestTextCount - 1;
  const int count = units + 1;
  unsigned char* cell = buffer->alloc(textPrefixSize(count) + 2 * units);
  if (!cell) return nullptr;
  unsigned char* out = cell + writeTextPrefix(cell, count);
  const ushort* in = text.utf16();
  for (int i = 0; i < units; ++i) {
    out[2 * i] = static_cast<unsigned char>(in[i] & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
  }
  return cell;
}
