// Decoding the tagged values of e2 records into cells, by a switch on each column's E2Op set up
// once per run. Each value is checked against the record's end before a byte of it is read.
// Columns whose classic decoder is the plain one of their type are written straight to their slot
// or cell; the others (keys, exact Int64 and exact decimals) go through that classic decoder as a
// classic field image.
#include <QString>
#include <cstring>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "host/MainUI.h"
#include "yxdb/E2Reader.h"
#include "yxdb/E2ValueBytes.h"
#include "yxdb/E2Values.h"
#include "yxdb/FieldDecoders.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"
#include "yxdb/Schema.h"

namespace {

using namespace e2;

// The field image of any type but FixedDecimal fits in this many bytes.
const int smallestImage = 32;

bool badField(const ReadAlteryx* action, const E2Reader* r, int column) {
  MainUI::addLog(1, QStringLiteral("Cannot decode field '%1' of record %2 of e2 file '%3'")
                        .arg(r->names.at(column))
                        .arg(static_cast<qlonglong>(action->recordsRead))
                        .arg(action->yxdbFile.fileName()));
  return true;
}

// A text value after its tag: where its bytes are and how many. False when it is not sound.
bool locateText(ReadAlteryx* action, E2Reader* r, unsigned tag, const unsigned char** at,
                const unsigned char* end, const unsigned char** value, uint64_t* n) {
  const unsigned char* p = *at;
  if (tag >= 0x80) {
    *n = tag & 0x7F;
  } else if (tag == 0x01) {
    if (end - p < 2) return false;
    *n = uint64_t(p[0]) | uint64_t(p[1]) << 8;
    p += 2;
  } else if (tag == 0x11) {
    if (end - p < 8) return false;
    uint32_t length;
    if (!e2ReadValueApart(action, r, e2Load64(p), &length)) return false;
    *at = p + 8;
    *value = r->apart.bytes;
    *n = length;
    return true;
  } else {
    return false;
  }
  if (uint64_t(end - p) < *n) return false;
  *value = p;
  *at = p + *n;
  return true;
}

// A text value: its cell from the rowBuffer. True when the record cannot be read.
bool textCell(ReadAlteryx* action, E2Reader* r, const E2Column& c, unsigned tag, const unsigned char** at,
              const unsigned char* end, unsigned char** cells, int column) {
  if (isMissing(tag)) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  const unsigned char* value = nullptr;
  uint64_t n = 0;
  if (!locateText(action, r, tag, at, end, &value, &n)) return badField(action, r, column);
  // A String ends at its first zero byte, as in a classic record.
  if (c.kind == E2Kind::FixedText && n > 0) {
    const void* zero = std::memchr(value, 0, size_t(n));
    if (zero) n = uint64_t(static_cast<const unsigned char*>(zero) - value);
  }
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  if (n > uint64_t(maxTextCount - 1)) {
    MainUI::addLog(1, QString::fromLatin1("Error: variable-length value too long at line %1, column %2")
                          .arg(static_cast<qlonglong>(action->recordsRead))
                          .arg(column));
    return true;
  }
  unsigned char* block = action->rowBuffer.alloc(static_cast<int>(2 * n + 4));
  if (!block) return outOfMemory(action);
  cells[column] = textCellFromUtf8(value, static_cast<int>(n), block + 4);
  return false;
}

// A number, date or decimal value after its tag, rewritten as its classic field in image. False
// when it is not sound.
bool fieldImage(const E2Column& c, unsigned tag, const unsigned char** at, const unsigned char* end,
                unsigned char* image) {
  const unsigned char* p = *at;
  const bool missing = isMissing(tag);
  switch (c.kind) {
    case E2Kind::Bool:
      if (!missing && tag != 0x14 && tag != 0x15) return false;
      image[0] = missing ? 2 : tag == 0x15 ? 1 : 0;
      return true;
    case E2Kind::Integer: {
      image[c.width] = missing ? 1 : 0;
      if (missing) return true;
      uint64_t v;
      if (!integerValue(c, tag, at, end, &v)) return false;
      std::memcpy(image, &v, 8);
      return true;
    }
    case E2Kind::Float:
      image[4] = missing ? 1 : 0;
      if (missing) return true;
      if (tag != 0x0B || end - p < 4) return false;
      std::memcpy(image, p, 4);
      *at = p + 4;
      return true;
    case E2Kind::Double:
      image[8] = missing ? 1 : 0;
      if (missing) return true;
      if (tag == 0x06) {
        std::memset(image, 0, 8);
        return true;
      }
      if (tag != 0x0C || end - p < 8) return false;
      std::memcpy(image, p, 8);
      *at = p + 8;
      return true;
    case E2Kind::Decimal: {
      if (missing) {
        image[c.size] = 1;
        return true;
      }
      DecimalDigits v;
      if (tag != 0x04 || !readDecimal(c, at, end, &v)) return false;
      decimalImage(c, v, image);
      return true;
    }
    case E2Kind::Date:
    case E2Kind::DateTime:
    case E2Kind::FixedText:
    case E2Kind::VarText:
      break;
  }
  return false;
}

// A Date or DateTime value after its tag: its text cell, as the classic decoder makes it from a
// field of that text. True when the record cannot be read.
bool dateCell(ReadAlteryx* action, E2Reader* r, E2Column& c, unsigned tag, const unsigned char** at,
              const unsigned char* end, unsigned char** cells, int column) {
  if (isMissing(tag)) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  const unsigned char* p = *at;
  const bool withTime = c.kind == E2Kind::DateTime;
  const int bytes = withTime ? 6 : 3;
  if (tag != (withTime ? 0x0Eu : 0x0Du) || end - p < bytes) return badField(action, r, column);
  const uint32_t hundredths = withTime ? load24(p) : 0;
  const uint32_t days = load24(withTime ? p + 3 : p);
  if (days > lastDay || hundredths >= hundredthsPerDay) return badField(action, r, column);
  *at = p + bytes;
  // The cell as textCellFromLatin1 makes it: a one-byte prefix (count n + 1), then n units.
  const int n = withTime ? dateTimeWidth : dateWidth;
  unsigned char* cell = action->rowBuffer.alloc(2 * n + 1);
  if (!cell) return outOfMemory(action);
  cell[0] = static_cast<unsigned char>(0x80 + n + 1);
  if (days != c.lastDays) {
    writeDate(cell + 1, c.lastDate, days);
    c.lastDays = days;
  } else {
    std::memcpy(cell + 1, c.lastDate, 2 * dateWidth);
  }
  if (withTime) {
    putUnit(cell + 1 + 2 * dateWidth, ' ');
    writeTime(cell + 3 + 2 * dateWidth, hundredths);
  }
  cells[column] = cell;
  return false;
}

// A FixedDecimal value after its tag as the number in the column's value slot. True when the
// record cannot be read.
bool decimalSlot(ReadAlteryx* action, E2Reader* r, const E2Column& c, unsigned tag, const unsigned char** at,
                 const unsigned char* end, int column) {
  unsigned char* slot = action->valueSlots + 8 * size_t(column);
  if (isMissing(tag)) {
    std::memcpy(slot, &missingNumber, 8);
    return false;
  }
  double x;
  if (tag != 0x04 || !decimalNumber(c, at, end, &x)) return badField(action, r, column);
  std::memcpy(slot, &x, 8);
  return false;
}

bool unsupportedType(ReadAlteryx* action, FieldKind kind) {
  return failRun(action, QStringLiteral("File '%1' has an e2 field of type %2, which this reader does not read yet")
                             .arg(action->yxdbFile.fileName(), QLatin1String(kindName(kind))));
}

// The direct write for a column whose classic decoder is the plain one of its type; Classic for the
// others (keys, exact forms), which get the classic field image.
E2Op directOp(const E2Column& c, FieldDecoder decoder) {
  switch (c.kind) {
    case E2Kind::Bool: return decoder == decodeBool ? E2Op::Bool : E2Op::Classic;
    case E2Kind::Integer:
      if (decoder == decodeByte) return E2Op::ByteKey;
      if (decoder == decodeInt16) return E2Op::Int16;
      if (decoder == decodeInt32) return E2Op::Int32;
      if (decoder == decodeInt64) return E2Op::Int64;
      return E2Op::Classic;
    case E2Kind::Float: return decoder == decodeFloat ? E2Op::Float : E2Op::Classic;
    case E2Kind::Double: return decoder == decodeDouble ? E2Op::Double : E2Op::Classic;
    case E2Kind::Decimal: return c.exact ? E2Op::Classic : E2Op::DecimalNumber;
    case E2Kind::Date: return E2Op::Date;
    case E2Kind::DateTime: return E2Op::DateTime;
    case E2Kind::FixedText: return E2Op::FixedText;
    case E2Kind::VarText: return E2Op::VarText;
  }
  return E2Op::Classic;
}

// A number in the column's value slot.
inline void storeNumber(ReadAlteryx* action, int column, double x) {
  std::memcpy(action->valueSlots + 8 * size_t(column), &x, 8);
}

inline void storeMissing(ReadAlteryx* action, int column) {
  std::memcpy(action->valueSlots + 8 * size_t(column), &missingNumber, 8);
}

// A number or key value written straight to its slot or cell, as the column's plain classic
// decoder writes it from the field image. False when the value is not sound.
inline bool directValue(ReadAlteryx* action, const E2Column& c, unsigned tag, const unsigned char** at,
                        const unsigned char* end, unsigned char** cells, int column) {
  const unsigned char* p = *at;
  switch (c.op) {
    case E2Op::Bool:
      if (isMissing(tag)) cells[column] = staticCell(missingKeyCell);
      else if (tag == 0x14) cells[column] = staticCell(keyFalse);
      else if (tag == 0x15) cells[column] = staticCell(keyTrue);
      else return false;
      return true;
    case E2Op::Float: {
      if (isMissing(tag)) break;
      if (tag != 0x0B || end - p < 4) return false;
      float f;
      std::memcpy(&f, p, 4);
      *at = p + 4;
      storeNumber(action, column, static_cast<double>(f));
      return true;
    }
    case E2Op::Double:
      if (isMissing(tag)) break;
      if (tag == 0x06) {
        storeNumber(action, column, 0.0);
        return true;
      }
      if (tag != 0x0C || end - p < 8) return false;
      // Bit for bit, as the classic decoder copies it.
      std::memcpy(action->valueSlots + 8 * size_t(column), p, 8);
      *at = p + 8;
      return true;
    default: {  // the integers
      if (isMissing(tag)) break;
      uint64_t v;
      if (!integerValue(c, tag, at, end, &v)) return false;
      if (c.op == E2Op::ByteKey) {
        const uint32_t key = uint32_t(v);
        std::memcpy(action->valueSlots + 8 * size_t(column), &key, 4);
      } else {
        storeNumber(action, column, static_cast<double>(static_cast<int64_t>(v)));
      }
      return true;
    }
  }
  storeMissing(action, column);
  return true;
}

}  // namespace

bool e2BuildColumns(ReadAlteryx* action, E2Reader* r, const XMLCHAR* metadata) {
  const XMLNode info = findRecordInfo(metadata);
  const int count = action->fieldCount;
  r->columns.resize(count);
  r->names.resize(count);
  int64_t imageSize = smallestImage;
  for (int i = 0; i < count; ++i) {
    const XMLNode field = info.getChildNode(i);
    r->names[i] = xmlToQString(field.getAttribute(XMLSTR("name"), nullptr));
    const FieldKind kind = classifyType(xmlToQString(field.getAttribute(XMLSTR("type"), nullptr)));
    E2Column c = {E2Kind::Bool, E2Op::Classic, 0, 0, 0, -1, false, UINT32_MAX, {}};
    switch (kind) {
      case FieldKind::Bool: break;
      case FieldKind::Byte: c.kind = E2Kind::Integer; c.width = 1; c.maxValue = 0xFF; break;
      case FieldKind::Int16: c.kind = E2Kind::Integer; c.width = 2; c.maxValue = 0x7FFF; break;
      case FieldKind::Int32: c.kind = E2Kind::Integer; c.width = 4; c.maxValue = 0x7FFFFFFF; break;
      case FieldKind::Int64: c.kind = E2Kind::Integer; c.width = 8; c.maxValue = 0x7FFFFFFFFFFFFFFFull; break;
      case FieldKind::Float: c.kind = E2Kind::Float; break;
      case FieldKind::Double: c.kind = E2Kind::Double; break;
      case FieldKind::Date: c.kind = E2Kind::Date; break;
      case FieldKind::DateTime: c.kind = E2Kind::DateTime; break;
      case FieldKind::FixedDecimal: {
        bool ok = false;
        const int scale = xmlToQString(field.getAttribute(XMLSTR("scale"), nullptr)).toInt(&ok, 10);
        c.kind = E2Kind::Decimal;
        c.size = action->fieldSizes[i];
        c.scale = ok && scale >= 0 ? scale : -1;
        c.exact = action->exactDecimal;
        if (c.size + 1 > imageSize) imageSize = c.size + 1;
        break;
      }
      case FieldKind::String: c.kind = E2Kind::FixedText; break;
      case FieldKind::V_String:
      case FieldKind::V_WString: c.kind = E2Kind::VarText; break;
      case FieldKind::Time:
      case FieldKind::WString:
      case FieldKind::Blob:
      case FieldKind::SpatialObj:
      case FieldKind::Unrecognized: return unsupportedType(action, kind);
    }
    c.op = directOp(c, action->decoders[i]);
    r->columns[i] = c;
  }
  if (!r->image.reserve(size_t(imageSize)))
    return failRun(action, QStringLiteral(".yxdb File Structure Error (block too large)"));
  return false;
}

bool e2DecodeRecord(ReadAlteryx* action, E2Reader* r, unsigned char** cells, const unsigned char* p,
                    const unsigned char* end) {
  E2Column* columns = r->columns.data();
  const int count = action->fieldCount;
  for (int i = 0; i < count; ++i) {
    if (p >= end) return badField(action, r, i);
    const unsigned tag = *p++;
    E2Column& c = columns[i];
    switch (c.op) {
      case E2Op::FixedText:
      case E2Op::VarText:
        if (textCell(action, r, c, tag, &p, end, cells, i)) return true;
        continue;
      case E2Op::Date:
      case E2Op::DateTime:
        if (dateCell(action, r, c, tag, &p, end, cells, i)) return true;
        continue;
      case E2Op::DecimalNumber:
        if (decimalSlot(action, r, c, tag, &p, end, i)) return true;
        continue;
      case E2Op::Classic:
        if (!fieldImage(c, tag, &p, end, r->image.bytes)) return badField(action, r, i);
        // The classic decoder logs its own reason (a negative key, a number it cannot read).
        if (action->decoders[i](action, cells, r->image.bytes, i)) return true;
        continue;
      default:
        if (!directValue(action, c, tag, &p, end, cells, i)) return badField(action, r, i);
        continue;
    }
  }
  if (p != end) return badField(action, r, count - 1);
  return false;
}
