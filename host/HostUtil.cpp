// File name expansion and text cells from QString. The host writes its own length prefix here:
// count = units + 1 in base-128 groups, least significant first, the last byte with its high bit
// set; a further group starts when the rest is 127 or more.
#include "host/HostUtil.h"

#include <QDir>
#include <QFileInfo>

#include "host/RowBuffer.h"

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

namespace {
const int greatestCount = 268435455;

int writePrefix(unsigned char* at, unsigned count) {
  int i = 0;
  while (i < 3 && count >= 127) {
    at[i++] = static_cast<unsigned char>(count & 127);
    count >>= 7;
  }
  at[i++] = static_cast<unsigned char>(count + 128);
  return i;
}
}  // namespace

// A null text gives the empty text as well: the host has no missing QString.
unsigned char* bytesFromQString(RowBuffer* buffer, const QString& text) {
  int units = text.size();
  if (units > greatestCount - 1) units = greatestCount - 1;
  const unsigned count = static_cast<unsigned>(units) + 1;
  const int prefix = count < 127 ? 1 : count < 16256 ? 2 : count < 2080768 ? 3 : 4;
  unsigned char* cell = buffer->alloc(prefix + 2 * units);
  if (!cell) return nullptr;
  unsigned char* out = cell + writePrefix(cell, count);
  const ushort* in = text.utf16();
  for (int i = 0; i < units; ++i) {
    out[2 * i] = static_cast<unsigned char>(in[i] & 0xFF);
    out[2 * i + 1] = static_cast<unsigned char>(in[i] >> 8);
  }
  return cell;
}
