// What the field encoders share: the choice of encoder by kind, the refusal message, the reading
// of a text cell as ASCII, number texts, and the placing of variable values.
#include "yxdb/FieldEncoders.h"

#include <charconv>
#include <cstring>

#include "cells/OutOfMemory.h"
#include "host/MainUI.h"
#include "yxdb/RecordBytes.h"
#include "yxdb/WriteAlteryx.h"

// Unrecognized gives null, so the result must be tested before it is called. Without a default, a
// compiler that checks enum switches can point out a new kind that has no case.
FieldEncoder encoderFor(FieldKind kind) {
  switch (kind) {
    case FieldKind::Bool: return encodeBool;
    case FieldKind::Byte: return encodeByte;
    case FieldKind::Int16: return encodeInt16;
    case FieldKind::Int32: return encodeInt32;
    case FieldKind::Int64: return encodeInt64;
    case FieldKind::Float: return encodeFloat;
    case FieldKind::Double: return encodeDouble;
    case FieldKind::FixedDecimal: return encodeFixedDecimal;
    case FieldKind::String: return encodeString;
    case FieldKind::WString: return encodeWString;
    case FieldKind::V_String: return encodeVString;
    case FieldKind::V_WString: return encodeVWString;
    case FieldKind::Date: return encodeDate;
    case FieldKind::Time: return encodeTime;
    case FieldKind::DateTime: return encodeDateTime;
    case FieldKind::Blob: return encodeBlob;
    case FieldKind::SpatialObj: return encodeSpatialObj;
    case FieldKind::Unrecognized: break;
  }
  return nullptr;
}

bool refuseValue(WriteAlteryx* action, const WriteField& field, const char* reason, const QString& value) {
  // One multi-argument arg: a value holding "%4" stays as it is.
  MainUI::addLog(1, QStringLiteral("Error: %1 for %2 (%3) at line %4, column '%5'")
                        .arg(QLatin1String(reason), QLatin1String(kindName(field.kind)), value,
                             QString::number(action->rowsWritten), field.name));
  return true;
}

QString valueText(const CellValue& value) {
  switch (value.kind) {
    case CellKind::Missing: return QStringLiteral("missing");
    case CellKind::Key: return QString::number(value.key);
    case CellKind::Number: {
      char digits[32];
      return QString::fromLatin1(digits, int(shortestText(digits, value.number) - digits));
    }
    case CellKind::Text: break;
  }
  // The limit counts UTF-16 units: a text of 100 is shown whole, one of 101 as its first 100 and
  // "...".
  const int shown = 100;
  QString text(value.length < shown ? value.length : shown, Qt::Uninitialized);
  for (int i = 0; i < text.size(); ++i)
    text[i] = QChar(ushort(value.units[2 * i] | (value.units[2 * i + 1] << 8)));
  if (value.length > shown) text += QStringLiteral("...");
  return text;
}

bool recordOutOfMemory(WriteAlteryx* action) {
  logOutOfMemory(action->rowsWritten);
  return true;
}

// Or-ing the units together leaves a bit at 0x80 or above as soon as one unit is not ASCII, so one
// test at the end covers them all. On false, out may already be overwritten, and *n is set only if
// the length fitted. No terminating zero is written.
bool asciiText(const CellValue& value, char* out, int max, int* n) {
  if (value.length > max) return false;
  const unsigned char* u = value.units;
  unsigned high = 0;
  for (int i = 0; i < value.length; ++i) {
    uint16_t unit;
    std::memcpy(&unit, u + 2 * i, 2);
    high |= unit;
    out[i] = char(unit);
  }
  *n = value.length;
  return high < 0x80;
}

// Needs 32 writable bytes at `at` and returns the end of the text, which has no terminating zero.
// The longest doubles take 24 characters, so the conversion always fits.
char* shortestText(char* at, double d) { return std::to_chars(at, at + 32, d).ptr; }

void setSlotWord(RecordBytes* record, const WriteField& field, uint32_t word) {
  std::memcpy(record->data + field.offset, &word, 4);
}

namespace {
// A value's header must lie less than 2^28 bytes after its slot: a larger offset would set the
// bits that mark a value held in the slot. The whole record's size is a signed 32-bit length.
const size_t largestSlotOffset = 0x0FFFFFFF;
const size_t largestRecord = 0x7FFFFFFF;
}  // namespace

unsigned char* variableRoom(WriteAlteryx* action, const WriteField& field, RecordBytes* record, size_t n,
                            bool inSlot) {
  // The length goes into the top byte, 2 giving 0x20000000, and the value into the three bytes
  // below it. The word must be written first, since it clears those bytes.
  if (inSlot && n <= 3) {
    setSlotWord(record, field, uint32_t(n) << 28);
    return record->data + field.offset;
  }
  // 2 * 127 + 1 = 255 is the largest header that fits one byte. The short form is odd and the long
  // one even, which tells them apart.
  const size_t header = n <= 127 ? 1 : 4;
  const size_t at = record->size;
  // Counted from the slot, not from the record's start: a slot at 20 in a record of 100 bytes gets
  // 80.
  const size_t offset = at - size_t(field.offset);
  // Subtracting from the limit keeps a huge n from overflowing a sum.
  if (offset > largestSlotOffset || n > largestRecord - at - header) {
    refuseValue(action, field, "record too large", QStringLiteral("%1 bytes").arg(qulonglong(at + header + n)));
    return nullptr;
  }
  if (!record->reserve(header + n)) {
    recordOutOfMemory(action);
    return nullptr;
  }
  setSlotWord(record, field, uint32_t(offset));
  // The address is taken after reserve, so it holds even if the buffer has moved.
  unsigned char* h = record->data + at;
  if (header == 1) {
    h[0] = static_cast<unsigned char>(2 * n + 1);
  } else {
    const uint32_t word = uint32_t(2 * n);
    std::memcpy(h, &word, 4);
  }
  // The size already includes the n bytes, which the caller must still fill.
  record->size += header + n;
  return h + header;
}
