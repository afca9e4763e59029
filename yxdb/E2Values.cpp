// Decoding the tagged values of e2 records into cells. Each column's value is checked against
// the record's end before a byte of it is read; integers, Bool, Float, Double and exact decimals
// go through the column's classic decoder as a classic field image.
#include <QString>
#include <cstring>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "host/MainUI.h"
#include "yxdb/E2Reader.h"
#include "yxdb/E2Values.h"
#include "yxdb/FieldDecoders.h"
#include "yxdb/ReadAlteryx.h"
#include "yxdb/RecordLoop.h"
#include "yxdb/Schema.h"

namespace {

// 9999-12-31 in days since 1899-12-30.
const uint32_t lastDay = 2958465;
const uint32_t hundredthsPerDay = 8640000;
// The texts "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS".
const int dateWidth = 10;
const int dateTimeWidth = 19;
// The field image of any type but FixedDecimal fits in this many bytes.
const int smallestImage = 32;

inline bool isMissing(unsigned tag) { return (tag & 0xC0) == 0x40; }

bool badField(const ReadAlteryx* action, const E2Reader* r, int column) {
  MainUI::addLog(1, QStringLiteral("Cannot decode field '%1' of record %2 of e2 file '%3'")
                        .arg(r->names.at(column))
                        .arg(static_cast<qlonglong>(action->recordsRead))
                        .arg(action->yxdbFile.fileName()));
  return true;
}

// The numbers 00..99 as two UTF-16LE digit units each.
struct DigitPairs {
  unsigned char units[100][4];
  constexpr DigitPairs() : units() {
    for (int i = 0; i < 100; ++i) {
      units[i][0] = static_cast<unsigned char>('0' + i / 10);
      units[i][2] = static_cast<unsigned char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs digitPairs;

// Writes value (below 100) as two digit units at `at`.
inline void putPair(unsigned char* at, unsigned value) { std::memcpy(at, digitPairs.units[value], 4); }

inline void putUnit(unsigned char* at, unsigned char c) {
  at[0] = c;
  at[1] = 0;
}

// Writes days since 1899-12-30 (at most lastDay) as the 10 units of YYYY-MM-DD, at `at` and at
// `copy` (stores only: reading the units back at once would wait on the stores).
void writeDate(unsigned char* at, unsigned char* copy, uint32_t days) {
  // Days since 0000-03-01 of the proleptic Gregorian calendar, then eras of 400 years.
  const uint32_t z = days + 693899;
  const uint32_t era = z / 146097;
  const uint32_t doe = z - era * 146097;
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const uint32_t mp = (5 * doy + 2) / 153;
  const uint32_t day = doy - (153 * mp + 2) / 5 + 1;
  const uint32_t month = mp < 10 ? mp + 3 : mp - 9;
  const uint32_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  for (unsigned char* t : {at, copy}) {
    putPair(t, year / 100);
    putPair(t + 4, year % 100);
    putUnit(t + 8, '-');
    putPair(t + 10, month);
    putUnit(t + 14, '-');
    putPair(t + 16, day);
  }
}

// Whole seconds of hundredths since midnight (below hundredthsPerDay) as the 8 units of HH:MM:SS;
// the hundredths themselves are dropped, as a classic DateTime holds none.
void writeTime(unsigned char* at, uint32_t hundredths) {
  const uint32_t seconds = hundredths / 100;
  putPair(at, seconds / 3600);
  putUnit(at + 4, ':');
  putPair(at + 6, seconds / 60 % 60);
  putUnit(at + 10, ':');
  putPair(at + 12, seconds % 60);
}

inline uint32_t load24(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// An integer value after its tag, in v; false when the tag is none, the bytes pass the end or the
// value is beyond the column's type.
inline bool integerValue(const E2Column& c, unsigned tag, const unsigned char** at, const unsigned char* end,
                         uint64_t* v) {
  const unsigned char* p = *at;
  switch (tag) {
    case 0x06: *v = 0; return true;
    case 0x07:
      if (end - p < 1) return false;
      *v = p[0];
      *at = p + 1;
      break;
    case 0x08:
      if (end - p < 2) return false;
      *v = uint64_t(p[0]) | uint64_t(p[1]) << 8;
      *at = p + 2;
      break;
    case 0x09: {
      if (end - p < 4) return false;
      uint32_t w;
      std::memcpy(&w, p, 4);
      *v = w;
      *at = p + 4;
      break;
    }
    case 0x0A:
      if (end - p < 8) return false;
      std::memcpy(v, p, 8);
      *at = p + 8;
      break;
    default: return false;
  }
  return *v <= c.maxValue;
}

// The digits of a decimal value, read after its tag: d, s, then the packed digits.
struct DecimalDigits {
  unsigned char d[256];
  int count;
  int scale;
  bool negative;  // and not zero
  int first;      // the first digit of the integer part that is written (leading zeros skipped)
  int textLength;
};

// False when the value is not sound: cut short, a digit above 9, another scale than the field's,
// or a text longer than the field's size.
bool readDecimal(const E2Column& c, const unsigned char** at, const unsigned char* end, DecimalDigits* v) {
  const unsigned char* p = *at;
  if (end - p < 2) return false;
  const int digits = p[0] + 1;
  const int scale = p[1] & 0x7F;
  const int packed = p[0] / 2 + 1;
  p += 2;
  if (end - p < packed || scale != c.scale) return false;
  bool zero = true;
  for (int i = 0; i < digits; ++i) {
    // An odd digit count leaves half of the last byte over, which is not part of the value: real
    // files hold any digit there.
    const unsigned nibble = i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 15;
    if (nibble > 9) return false;
    v->d[i] = static_cast<unsigned char>(nibble);
    zero = zero && nibble == 0;
  }
  *at = p + packed;
  v->count = digits;
  v->scale = scale;
  v->negative = (p[-1] & 0x80) != 0 && !zero;
  // The integer part without its leading zeros (at least one digit), then exactly `scale` decimals.
  int first = 0;
  while (first < digits - scale - 1 && v->d[first] == 0) ++first;
  v->first = first;
  const int integerDigits = digits > scale ? digits - scale - first : 1;
  v->textLength = (v->negative ? 1 : 0) + integerDigits + (scale > 0 ? 1 + scale : 0);
  return v->textLength <= c.size;
}

// The decimal's text into image, the classic field of `size` bytes and its null flag.
void decimalImage(const E2Column& c, const DecimalDigits& v, unsigned char* image) {
  unsigned char* t = image;
  if (v.negative) *t++ = '-';
  if (v.count <= v.scale) {
    *t++ = '0';
  } else {
    for (int i = v.first; i < v.count - v.scale; ++i) *t++ = static_cast<unsigned char>('0' + v.d[i]);
  }
  if (v.scale > 0) {
    *t++ = '.';
    for (int i = v.count - v.scale; i < 0; ++i) *t++ = '0';
    for (int i = v.count > v.scale ? v.count - v.scale : 0; i < v.count; ++i)
      *t++ = static_cast<unsigned char>('0' + v.d[i]);
  }
  if (v.textLength < c.size) image[v.textLength] = 0;
  image[c.size] = 0;
}

// The number that parseDecimalText reads from the value's text, read after its tag in one pass over
// the packed digits, with readDecimal's checks: the digits accumulated in a double, then divided by
// ten to the scale, with the sign applied first, in the same order of operations. False when the
// value is not sound.
bool decimalNumber(const E2Column& c, const unsigned char** at, const unsigned char* end, double* out) {
  const unsigned char* p = *at;
  if (end - p < 2) return false;
  const int digits = p[0] + 1;
  const int scale = p[1] & 0x7F;
  const bool minus = (p[1] & 0x80) != 0;
  const int packed = p[0] / 2 + 1;
  p += 2;
  if (end - p < packed || scale != c.scale) return false;
  // Up to 15 digits every step of x * 10 + digit is an exact integer below 2^53, so an integer
  // sum converted once is the same double; longer values are summed as doubles, digit by digit.
  uint64_t whole = 0;
  double x = 0.0;
  int leading = 0;  // zero digits before the first other one
  for (int i = 0; i < digits; ++i) {
    // An odd digit count leaves half of the last byte over, which is not part of the value.
    const unsigned nibble = (i & 1) == 0 ? p[i >> 1] >> 4 : p[i >> 1] & 15;
    if (nibble > 9) return false;
    if (nibble == 0 && leading == i) ++leading;
    if (digits <= 15) whole = whole * 10 + nibble;
    else x = x * 10.0 + nibble;
  }
  if (digits <= 15) x = static_cast<double>(whole);
  const bool negative = minus && leading < digits;
  // The length of the text readDecimal checks against the field's size.
  int first = digits - scale - 1;
  if (leading < first) first = leading;
  const int integerDigits = digits > scale ? digits - scale - (first > 0 ? first : 0) : 1;
  const int textLength = (negative ? 1 : 0) + integerDigits + (scale > 0 ? 1 + scale : 0);
  if (textLength > c.size) return false;
  *at = p + packed;
  *out = (x * (negative ? -1.0 : 1.0)) / powersOfTen[scale];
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
