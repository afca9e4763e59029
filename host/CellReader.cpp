// Reading cells back into values by the column's meta type.
#include "host/CellReader.h"

#include <cstring>

// Decodes cells by column type, copying text only when cellText is called. A text count is stored
// seven bits per byte, lowest first, and the high bit marks the last byte: 0x48 0x81 is 72 + 128 =
// 200. Reading stops after four bytes even without that mark.
int readTextCount(const unsigned char* cell, int* prefixBytes) {
  int count = 0;
  int i = 0;
  while (i < 4) {
    const unsigned char b = cell[i];
    count |= (b & 0x7F) << (7 * i);
    ++i;
    if (b & 0x80) break;
  }
  if (prefixBytes) *prefixBytes = i;
  return count;
}

CellValue readCell(const unsigned char* cell, const MetaInfo& meta) {
  CellValue value{CellKind::Missing, 0.0, 0, nullptr, 0};
  if (!cell) return value;
  if (meta.metaType == MetaNumber) {
    quint64 bits;
    std::memcpy(&bits, cell, sizeof bits);
    // The missing pattern is a NaN, which never compares equal as a double, so the raw bits are
    // tested.
    if (bits == ~quint64(0)) return value;
    value.kind = CellKind::Number;
    std::memcpy(&value.number, cell, sizeof value.number);
  } else if (meta.metaType == MetaKey) {
    quint32 key;
    std::memcpy(&key, cell, sizeof key);
    if (key == 0xFFFFFFFFu) return value;
    value.kind = CellKind::Key;
    value.key = key;
  } else {
    int prefix = 0;
    const int count = readTextCount(cell, &prefix);
    if (count == 0) return value;
    value.kind = CellKind::Text;
    // The units point into the cell, so the value is usable only while the cell's bytes remain.
    value.units = cell + prefix;
    // A count of 1 is an empty text, distinct from a missing one.
    value.length = count - 1;
  }
  return value;
}

QString cellText(const CellValue& value) {
  if (value.kind != CellKind::Text) return QString();
  QString text(value.length, Qt::Uninitialized);
  QChar* out = text.data();
  const unsigned char* u = value.units;
  for (int i = 0; i < value.length; ++i) {
    // Joining single bytes works at odd addresses and on either byte order.
    out[i] = QChar(static_cast<ushort>(u[2 * i] | (u[2 * i + 1] << 8)));
  }
  return text;
}
