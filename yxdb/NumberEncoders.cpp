// The encoders of numeric fields: Bool, Byte, Int16, Int32, Int64, Float, Double, FixedDecimal.
//
// Number cells go into integer fields only when whole and in range, into Float only when the
// float keeps the value (exactly, or as the same shortest decimal digits); key cells are whole;
// texts are parsed strictly: decimal numbers (no blanks, no plus sign), exact digits for Int64,
// FixedDecimal digits kept as written when they fit the size and scale. Fixed fields end with
// their null flag: 0 for a value, 1 (value bytes zero) for a missing one.
#include <charconv>
#include <cmath>
#include <cstring>

#include "yxdb/FieldEncoders.h"
#include "yxdb/RecordBytes.h"

namespace {

enum class Got { Value, Missing, Refused };

inline unsigned char* fieldBytes(RecordBytes* record, const WriteField& field) {
  return record->data + field.offset;
}

inline void putMissing(unsigned char* p, int width) {
  std::memset(p, 0, size_t(width) - 1);
  p[width - 1] = 1;
}

// Longest text read as a number: more digits than any double needs, and a bound for the buffer.
const int longestNumberText = 400;

// The text as a double by the decimal number grammar (from_chars: digits with an optional point
// and exponent, a leading minus, nan and inf); anything else, whole text or nothing, is refused.
Got textNumber(WriteAlteryx* action, const WriteField& field, const CellValue& value, double* out) {
  char text[longestNumberText];
  int n = 0;
  if (!asciiText(value, text, longestNumberText, &n) || n == 0)
    return refuseValue(action, field, "not a number", valueText(value)), Got::Refused;
  const std::from_chars_result r = std::from_chars(text, text + n, *out);
  if (r.ec == std::errc::result_out_of_range)
    return refuseValue(action, field, "value out of range", valueText(value)), Got::Refused;
  if (r.ec != std::errc() || r.ptr != text + n)
    return refuseValue(action, field, "not a number", valueText(value)), Got::Refused;
  return Got::Value;
}

// The cell as a double: numbers as they are, keys as whole numbers, texts parsed.
Got anyNumber(WriteAlteryx* action, const WriteField& field, const CellValue& value, double* out) {
  switch (value.kind) {
    case CellKind::Missing: return Got::Missing;
    case CellKind::Number: *out = value.number; return Got::Value;
    case CellKind::Key: *out = double(value.key); return Got::Value;
    case CellKind::Text: return textNumber(action, field, value, out);
  }
  return Got::Missing;
}

// Exact digits: an optional minus, then one digit or more.
Got textInteger(WriteAlteryx* action, const WriteField& field, const CellValue& value, int64_t* out) {
  char text[32];
  int n = 0;
  if (!asciiText(value, text, int(sizeof text), &n) || n == 0 || text[0] == '+')
    return refuseValue(action, field, "not a whole number", valueText(value)), Got::Refused;
  const std::from_chars_result r = std::from_chars(text, text + n, *out);
  if (r.ec == std::errc::result_out_of_range)
    return refuseValue(action, field, "value out of range", valueText(value)), Got::Refused;
  if (r.ec != std::errc() || r.ptr != text + n)
    return refuseValue(action, field, "not a whole number", valueText(value)), Got::Refused;
  return Got::Value;
}

// A whole number in [low, high]. Int64 texts are read as exact digits; other texts as numbers.
Got wholeNumber(WriteAlteryx* action, const WriteField& field, const CellValue& value, int64_t low,
                int64_t high, int64_t* out) {
  if (value.kind == CellKind::Key) {
    if (int64_t(value.key) > high)
      return refuseValue(action, field, "value out of range", valueText(value)), Got::Refused;
    *out = value.key;
    return Got::Value;
  }
  if (value.kind == CellKind::Text && field.kind == FieldKind::Int64) {
    return textInteger(action, field, value, out);
  }
  double d = 0;
  const Got got = anyNumber(action, field, value, &d);
  if (got != Got::Value) return got;
  if (!(d == std::trunc(d)))  // NaN and infinities too
    return refuseValue(action, field, "not a whole number", valueText(value)), Got::Refused;
  // 2^63 is the first double beyond Int64; every double below it converts exactly.
  if (d >= 9223372036854775808.0 || d < -9223372036854775808.0 || int64_t(d) < low || int64_t(d) > high)
    return refuseValue(action, field, "value out of range", valueText(value)), Got::Refused;
  *out = int64_t(d);
  return Got::Value;
}

template <typename T>
bool encodeInteger(WriteAlteryx* action, const WriteField& field, const CellValue& value,
                   RecordBytes* record, int64_t low, int64_t high) {
  int64_t v = 0;
  const Got got = wholeNumber(action, field, value, low, high, &v);
  if (got == Got::Refused) return true;
  unsigned char* p = fieldBytes(record, field);
  if (got == Got::Missing) {
    putMissing(p, int(sizeof(T)) + 1);
    return false;
  }
  const T t = static_cast<T>(v);
  std::memcpy(p, &t, sizeof(T));
  p[sizeof(T)] = 0;
  return false;
}

bool sameLetters(const char* text, int n, const char* lower) {
  if (int(std::strlen(lower)) != n) return false;
  for (int i = 0; i < n; ++i)
    if ((text[i] | 0x20) != lower[i]) return false;
  return true;
}

}  // namespace

// 0 false, 1 true, 2 missing (the reader takes any other byte as missing).
bool encodeBool(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  unsigned char* p = fieldBytes(record, field);
  if (value.kind == CellKind::Text) {
    char text[8];
    int n = 0;
    if (asciiText(value, text, int(sizeof text), &n)) {
      if (sameLetters(text, n, "true") || (n == 1 && text[0] == '1')) return p[0] = 1, false;
      if (sameLetters(text, n, "false") || (n == 1 && text[0] == '0')) return p[0] = 0, false;
    }
    return refuseValue(action, field, "not a truth value", valueText(value));
  }
  int64_t v = 0;
  const Got got = wholeNumber(action, field, value, 0, 1, &v);
  if (got == Got::Refused) return true;
  p[0] = got == Got::Missing ? 2 : static_cast<unsigned char>(v);
  return false;
}

bool encodeByte(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeInteger<uint8_t>(action, field, value, record, 0, 255);
}

bool encodeInt16(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeInteger<int16_t>(action, field, value, record, INT16_MIN, INT16_MAX);
}

bool encodeInt32(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeInteger<int32_t>(action, field, value, record, INT32_MIN, INT32_MAX);
}

bool encodeInt64(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeInteger<int64_t>(action, field, value, record, INT64_MIN, INT64_MAX);
}

// The float must keep the value: exactly, or as the same shortest digits (0.1 is the float
// nearest to 0.1). NaN and infinities stay what they are; a finite value beyond the float range,
// or one that needs more digits than a float has, is refused.
bool encodeFloat(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  double d = 0;
  const Got got = anyNumber(action, field, value, &d);
  if (got == Got::Refused) return true;
  unsigned char* p = fieldBytes(record, field);
  if (got == Got::Missing) {
    putMissing(p, 5);
    return false;
  }
  const float f = static_cast<float>(d);
  if (std::isfinite(d) && double(f) != d) {
    if (!std::isfinite(f)) return refuseValue(action, field, "value out of range", valueText(value));
    char digits[32];
    const char* end = std::to_chars(digits, digits + sizeof digits, f).ptr;
    double back = 0;
    std::from_chars(digits, end, back);
    if (back != d) return refuseValue(action, field, "value not held by a Float", valueText(value));
  }
  std::memcpy(p, &f, 4);
  p[4] = 0;
  return false;
}

bool encodeDouble(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  double d = 0;
  const Got got = anyNumber(action, field, value, &d);
  if (got == Got::Refused) return true;
  unsigned char* p = fieldBytes(record, field);
  if (got == Got::Missing) {
    putMissing(p, 9);
    return false;
  }
  std::memcpy(p, &d, 8);
  p[8] = 0;
  return false;
}

namespace {

// Decimal digits as a FixedDecimal holds them: an optional minus, digits, and a point followed
// by digits; at most scale digits after the point (when the field has a scale).
bool fixedDecimalText(const char* text, int n, int scale) {
  int i = text[0] == '-' ? 1 : 0;
  const int first = i;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == first) return false;
  if (i == n) return true;
  if (text[i] != '.') return false;
  const int point = i++;
  while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
  if (i != n || i == point + 1) return false;
  return scale < 0 || n - point - 1 <= scale;
}

// A number's shortest fixed-point digits, the fraction padded with zeros to the scale. False when
// it is not finite or needs more fraction digits than the scale.
bool numberDecimalText(double d, int scale, char* out, int room, int* n) {
  if (!std::isfinite(d)) return false;
  const std::to_chars_result r = std::to_chars(out, out + room, d, std::chars_format::fixed);
  if (r.ec != std::errc()) return false;
  int length = int(r.ptr - out);
  const char* point = static_cast<const char*>(std::memchr(out, '.', size_t(length)));
  const int fraction = point ? int(out + length - point - 1) : 0;
  if (scale >= 0 && fraction > scale) return false;
  if (scale > 0) {
    if (length + scale + 1 > room) return false;
    if (!point) out[length++] = '.';
    for (int i = fraction; i < scale; ++i) out[length++] = '0';
  }
  *n = length;
  return true;
}

}  // namespace

bool encodeFixedDecimal(WriteAlteryx* action, const WriteField& field, const CellValue& value,
                        RecordBytes* record) {
  const int size = int(field.size);
  unsigned char* p = fieldBytes(record, field);
  if (value.kind == CellKind::Missing) {
    putMissing(p, size + 1);
    return false;
  }
  char text[longestNumberText];
  int n = 0;
  if (value.kind == CellKind::Text) {
    if (!asciiText(value, text, longestNumberText, &n) || n == 0 || !fixedDecimalText(text, n, field.scale))
      return refuseValue(action, field, "not a decimal number of the field's scale", valueText(value));
  } else {
    const double d = value.kind == CellKind::Key ? double(value.key) : value.number;
    if (!numberDecimalText(d, field.scale, text, int(sizeof text), &n))
      return refuseValue(action, field, "not a decimal number of the field's scale", valueText(value));
  }
  if (n > size || n == 0) return refuseValue(action, field, "value longer than the field's size", valueText(value));
  std::memcpy(p, text, size_t(n));
  std::memset(p + n, 0, size_t(size - n) + 1);
  return false;
}
