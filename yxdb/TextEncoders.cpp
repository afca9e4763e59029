// The encoders of text-like fields: String, WString, V_String, V_WString; Date, Time, DateTime;
// Blob and SpatialObj from hexadecimal text ("0x", two digits per byte, high four bits first, as
// the reader writes them), SpatialObj also from a GeoJSON geometry.
//
// String and V_String hold UTF-8 (a lone surrogate as its own three bytes, which the reader
// gives back as the same unit), WString and V_WString the UTF-16 units as they are. The size of a
// field counts bytes for String and V_String, units for WString and V_WString, bytes for Blob and
// SpatialObj; a longer value is refused. A NUL unit would end a String or WString value, and its
// trailing bytes are dropped from a V_String: it is refused there. Number and key cells become
// their shortest decimal text.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "yxdb/FieldEncoders.h"
#include "yxdb/RecordBytes.h"
#include "yxdb/SpatialFromGeoJson.h"
#include "yxdb/WriteAlteryx.h"

namespace {

inline unsigned unitAt(const unsigned char* units, int i) { return units[2 * i] | (units[2 * i + 1] << 8); }

inline bool isHigh(unsigned u) { return (u & 0xFC00) == 0xD800; }
inline bool isLow(unsigned u) { return (u & 0xFC00) == 0xDC00; }

// Whether every unit is 0x01 to 0x7F: one UTF-8 byte each, no NUL. A loop the compiler can run
// over many units at once.
inline bool plainAscii(const unsigned char* units, int n) {
  unsigned high = 0, nul = 0;
  for (int i = 0; i < n; ++i) {
    uint16_t u;
    std::memcpy(&u, units + 2 * i, 2);
    high |= u;
    nul |= u == 0;
  }
  return high < 0x80 && !nul;
}

inline void narrow(unsigned char* at, const unsigned char* units, int n) {
  for (int i = 0; i < n; ++i) at[i] = units[2 * i];
}

// Bytes of the units as UTF-8; *nul tells whether a unit is 0.
size_t utf8Length(const unsigned char* units, int n, bool* nul) {
  if (plainAscii(units, n)) {
    *nul = false;
    return size_t(n);
  }
  size_t bytes = 0;
  bool zero = false;
  for (int i = 0; i < n; ++i) {
    const unsigned u = unitAt(units, i);
    zero |= u == 0;
    if (u < 0x80) {
      bytes += 1;
    } else if (u < 0x800) {
      bytes += 2;
    } else if (isHigh(u) && i + 1 < n && isLow(unitAt(units, i + 1))) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  *nul = zero;
  return bytes;
}

// bytes is what utf8Length gave: as many as the units, they are all ASCII.
void writeUtf8(unsigned char* at, const unsigned char* units, int n, size_t bytes) {
  if (bytes == size_t(n)) return narrow(at, units, n);
  for (int i = 0; i < n; ++i) {
    unsigned u = unitAt(units, i);
    if (u < 0x80) {
      *at++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      *at++ = static_cast<unsigned char>(0xC0 | (u >> 6));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    } else if (isHigh(u) && i + 1 < n && isLow(unitAt(units, i + 1))) {
      const unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (unitAt(units, i + 1) - 0xDC00);
      ++i;
      *at++ = static_cast<unsigned char>(0xF0 | (cp >> 18));
      *at++ = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      *at++ = static_cast<unsigned char>(0xE0 | (u >> 12));
      *at++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      *at++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
    }
  }
}

// A number or key cell as the text cell of its shortest digits, in units (room for 64 bytes).
// False for a number that is not finite.
bool numberAsText(const CellValue& value, unsigned char* units, CellValue* text) {
  char digits[32];
  const char* end;
  if (value.kind == CellKind::Key) {
    end = std::to_chars(digits, digits + sizeof digits, value.key).ptr;
  } else {
    if (!std::isfinite(value.number)) return false;
    end = shortestText(digits, value.number);
  }
  const int n = int(end - digits);
  for (int i = 0; i < n; ++i) {
    units[2 * i] = static_cast<unsigned char>(digits[i]);
    units[2 * i + 1] = 0;
  }
  *text = {CellKind::Text, 0, 0, units, n};
  return true;
}

// The cell as a text: true (after refusing) for a number that has no digits.
bool textOf(WriteAlteryx* action, const WriteField& field, const CellValue& value, unsigned char* units,
            CellValue* text) {
  if (value.kind == CellKind::Text) {
    *text = value;
    return false;
  }
  if (numberAsText(value, units, text)) return false;
  return refuseValue(action, field, "not a number", valueText(value));
}

inline unsigned char* fieldBytes(RecordBytes* record, const WriteField& field) {
  return record->data + field.offset;
}

inline void putMissing(unsigned char* p, int width) {
  std::memset(p, 0, size_t(width) - 1);
  p[width - 1] = 1;
}

bool tooLong(WriteAlteryx* action, const WriteField& field, const CellValue& value) {
  return refuseValue(action, field, "text longer than the field's size", valueText(value));
}

bool holdsNul(WriteAlteryx* action, const WriteField& field, const CellValue& value) {
  return refuseValue(action, field, "text holding a NUL character", valueText(value));
}

}  // namespace

bool encodeString(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  const int size = int(field.size);
  unsigned char* p = fieldBytes(record, field);
  if (value.kind == CellKind::Missing) {
    putMissing(p, size + 1);
    return false;
  }
  unsigned char units[64];
  CellValue text;
  if (textOf(action, field, value, units, &text)) return true;
  bool nul = false;
  const size_t n = utf8Length(text.units, text.length, &nul);
  if (nul) return holdsNul(action, field, value);
  if (n > size_t(size)) return tooLong(action, field, value);
  writeUtf8(p, text.units, text.length, n);
  std::memset(p + n, 0, size_t(size) - n + 1);
  return false;
}

bool encodeWString(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  const int size = int(field.size);
  unsigned char* p = fieldBytes(record, field);
  if (value.kind == CellKind::Missing) {
    putMissing(p, 2 * size + 1);
    return false;
  }
  unsigned char units[64];
  CellValue text;
  if (textOf(action, field, value, units, &text)) return true;
  if (text.length > size) return tooLong(action, field, value);
  for (int i = 0; i < text.length; ++i)
    if (unitAt(text.units, i) == 0) return holdsNul(action, field, value);
  std::memcpy(p, text.units, 2 * size_t(text.length));
  std::memset(p + 2 * text.length, 0, 2 * size_t(size - text.length) + 1);
  return false;
}

bool encodeVString(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  if (value.kind == CellKind::Missing) return setSlotWord(record, field, 1), false;
  unsigned char units[64];
  CellValue text;
  if (textOf(action, field, value, units, &text)) return true;
  bool nul = false;
  const size_t n = utf8Length(text.units, text.length, &nul);
  if (nul) return holdsNul(action, field, value);
  if (field.size >= 0 && n > size_t(field.size)) return tooLong(action, field, value);
  if (n == 0) return setSlotWord(record, field, 0), false;
  unsigned char* at = variableRoom(action, field, record, n);
  if (!at) return true;
  writeUtf8(at, text.units, text.length, n);
  return false;
}

bool encodeVWString(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  if (value.kind == CellKind::Missing) return setSlotWord(record, field, 1), false;
  unsigned char units[64];
  CellValue text;
  if (textOf(action, field, value, units, &text)) return true;
  if (field.size >= 0 && text.length > field.size) return tooLong(action, field, value);
  if (text.length == 0) return setSlotWord(record, field, 0), false;
  unsigned char* at = variableRoom(action, field, record, 2 * size_t(text.length));
  if (!at) return true;
  std::memcpy(at, text.units, 2 * size_t(text.length));
  return false;
}

namespace {

// Two digits at text[i], as a number in [low, high]; -1 when they are not.
int twoDigits(const char* text, int i, int low, int high) {
  const char a = text[i], b = text[i + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  const int v = (a - '0') * 10 + (b - '0');
  return v >= low && v <= high ? v : -1;
}

// YYYY-MM-DD of the Gregorian calendar, years 0001 to 9999.
bool validDate(const char* t) {
  if (t[4] != '-' || t[7] != '-') return false;
  const int hi = twoDigits(t, 0, 0, 99), lo = twoDigits(t, 2, 0, 99);
  if (hi < 0 || lo < 0 || hi * 100 + lo == 0) return false;
  const int year = hi * 100 + lo;
  const int month = twoDigits(t, 5, 1, 12);
  if (month < 0) return false;
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return twoDigits(t, 8, 1, days[month - 1] + (month == 2 && leap ? 1 : 0)) > 0;
}

// HH:MM:SS, 00:00:00 to 23:59:59.
bool validTime(const char* t) {
  return t[2] == ':' && t[5] == ':' && twoDigits(t, 0, 0, 23) >= 0 && twoDigits(t, 3, 0, 59) >= 0 &&
         twoDigits(t, 6, 0, 59) >= 0;
}

bool validDateTime(const char* t) { return validDate(t) && t[10] == ' ' && validTime(t + 11); }

// A Date, Time or DateTime field of n characters; the text must be exactly that long.
bool encodeDateText(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record,
                    int n, bool (*valid)(const char*), const char* reason) {
  unsigned char* p = fieldBytes(record, field);
  if (value.kind == CellKind::Missing) {
    putMissing(p, n + 1);
    return false;
  }
  char text[20];
  int length = 0;
  if (value.kind != CellKind::Text || !asciiText(value, text, n, &length) || length != n || !valid(text))
    return refuseValue(action, field, reason, valueText(value));
  std::memcpy(p, text, size_t(n));
  p[n] = 0;
  return false;
}

inline int hexDigit(unsigned u) {
  if (u >= '0' && u <= '9') return int(u - '0');
  if (u >= 'A' && u <= 'F') return int(u - 'A' + 10);
  if (u >= 'a' && u <= 'f') return int(u - 'a' + 10);
  return -1;
}

// Whether the text is "0x" and an even number of hexadecimal digits.
bool hexBytesText(const CellValue& text) {
  if (text.length < 2 || (text.length & 1) || unitAt(text.units, 0) != '0' || unitAt(text.units, 1) != 'x')
    return false;
  for (int i = 2; i < text.length; ++i)
    if (hexDigit(unitAt(text.units, i)) < 0) return false;
  return true;
}

bool putBytes(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record,
              const unsigned char* bytes, size_t n) {
  if (field.size >= 0 && n > size_t(field.size))
    return refuseValue(action, field, "value longer than the field's size", valueText(value));
  if (n == 0) return setSlotWord(record, field, 0), false;
  unsigned char* at = variableRoom(action, field, record, n);
  if (!at) return true;
  std::memcpy(at, bytes, n);
  return false;
}

// "0x" alone is an empty value behind a header, which the reader gives back as "0x" (an empty
// slot reads as the empty text).
bool putHexBytes(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  const size_t n = size_t(value.length - 2) / 2;
  if (field.size >= 0 && n > size_t(field.size))
    return refuseValue(action, field, "value longer than the field's size", valueText(value));
  unsigned char* at = variableRoom(action, field, record, n, n > 0);
  if (!at) return true;
  for (size_t i = 0; i < n; ++i)
    at[i] = static_cast<unsigned char>(hexDigit(unitAt(value.units, int(2 + 2 * i))) << 4 |
                                       hexDigit(unitAt(value.units, int(3 + 2 * i))));
  return false;
}

}  // namespace

bool encodeDate(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeDateText(action, field, value, record, 10, validDate, "not a date YYYY-MM-DD");
}

bool encodeTime(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeDateText(action, field, value, record, 8, validTime, "not a time HH:MM:SS");
}

bool encodeDateTime(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  return encodeDateText(action, field, value, record, 19, validDateTime, "not a date and time YYYY-MM-DD HH:MM:SS");
}

bool encodeBlob(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  if (value.kind == CellKind::Missing) return setSlotWord(record, field, 1), false;
  if (value.kind == CellKind::Text && value.length == 0) return setSlotWord(record, field, 0), false;
  if (value.kind != CellKind::Text || !hexBytesText(value))
    return refuseValue(action, field, "not hexadecimal bytes 0x...", valueText(value));
  return putHexBytes(action, field, value, record);
}

bool encodeSpatialObj(WriteAlteryx* action, const WriteField& field, const CellValue& value, RecordBytes* record) {
  if (value.kind == CellKind::Missing) return setSlotWord(record, field, 1), false;
  if (value.kind != CellKind::Text)
    return refuseValue(action, field, "not a geometry", valueText(value));
  if (value.length == 0) return setSlotWord(record, field, 0), false;
  if (hexBytesText(value)) return putHexBytes(action, field, value, record);
  switch (spatialFromGeoJson(value.units, value.length, &action->spatialBytes)) {
    case GeoJsonRead::Read:
      return putBytes(action, field, value, record, action->spatialBytes.value.data,
                      action->spatialBytes.value.size);
    case GeoJsonRead::NoMemory:
      return recordOutOfMemory(action);
    case GeoJsonRead::Malformed:
      break;
  }
  return refuseValue(action, field, "not hexadecimal bytes or a GeoJSON geometry", valueText(value));
}
