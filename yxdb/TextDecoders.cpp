// The decoders of text-like fields: fixed-width String, WString, Date, Time and DateTime; the
// variable-length V_String and V_WString; Blob and SpatialObj as hexadecimal text, SpatialObj as
// GeoJSON; skipField.
//
// Every present, non-empty value costs one block from the action's rowBuffer, sized before any
// byte is written, and one pass over its bytes. Missing and empty values point at the static cells
// and cost nothing.
//
// A variable-length field is a 32-bit slot word w in the fixed part: 0 empty, 1 missing; with bit
// 31 clear and bits 28..29 not both clear, a short value of w >> 28 bytes held in the slot itself;
// otherwise the value lies in the record's variable part, its header w bytes after the slot's
// first byte. The header is one byte (lowest bit 1, length = byte >> 1) or a 32-bit word (lowest
// bit 0, length = word >> 1). Every offset and length is checked against the current record's
// variable part, once per value, before a byte of the value is read.
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>

#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "host/MainUI.h"
#include "yxdb/FieldDecoders.h"
#include "yxdb/SpatialGeoJson.h"

namespace {

inline uint32_t loadWord(const unsigned char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

inline void putUnit(unsigned char* at, unsigned unit) {
  at[0] = static_cast<unsigned char>(unit);
  at[1] = static_cast<unsigned char>(unit >> 8);
}

// Bytes before the first zero byte of a fixed field; the null flag at size, zero for a present
// value, ends a text that fills the field.
inline int fixedTextLength(const unsigned char* field, int size) {
  const void* zero = std::memchr(field, 0, static_cast<size_t>(size));
  return zero ? static_cast<int>(static_cast<const unsigned char*>(zero) - field) : size;
}

enum class VarValue { Empty, Missing, Short, Elsewhere, Invalid };

// Where a variable value lies: a short value's bytes are the slot's first `length` bytes; a value
// elsewhere starts at *value. Invalid: an offset or length that leaves the record's variable part,
// or a short length that is not 1 to 3.
inline VarValue locateValue(const ReadAlteryx* action, const unsigned char* field,
                            const unsigned char** value, uint32_t* length) {
  const uint32_t w = loadWord(field);
  if (w <= 1) return w == 0 ? VarValue::Empty : VarValue::Missing;
  if ((w & 0x80000000u) == 0 && (w & 0x30000000u) != 0) {
    *length = w >> 28;
    *value = field;
    return *length <= 3 ? VarValue::Short : VarValue::Invalid;
  }
  // Positions relative to the record's start, in 64 bits so that no sum can wrap.
  const uint64_t varStart = static_cast<uint64_t>(action->fixedSize) + 4;
  const uint64_t recordSize = static_cast<uint64_t>(action->recordEnd - action->recordStart);
  const uint64_t header = static_cast<uint64_t>(field - action->recordStart) + w;
  if (header < varStart || header >= recordSize) return VarValue::Invalid;
  const unsigned char* h = action->recordStart + header;
  uint64_t start;
  uint32_t n;
  if (h[0] & 1) {
    n = h[0] >> 1;
    start = header + 1;
  } else {
    if (recordSize - header < 4) return VarValue::Invalid;
    n = loadWord(h) >> 1;
    start = header + 4;
  }
  if (n > recordSize - start) return VarValue::Invalid;
  *value = action->recordStart + start;
  *length = n;
  return VarValue::Elsewhere;
}

bool invalidVariableData(const ReadAlteryx* action, int column) {
  MainUI::addLog(1, QString::fromLatin1("Error: invalid variable-length data at line %1, column %2")
                        .arg(static_cast<qlonglong>(action->recordsRead))
                        .arg(column));
  return true;
}

// A value whose text would not fit a length prefix (more than maxTextCount - 1 units). Only a
// record of hundreds of megabytes can hold one; checking keeps every block size within an int.
bool valueTooLong(const ReadAlteryx* action, int column) {
  MainUI::addLog(1, QString::fromLatin1("Error: variable-length value too long at line %1, column %2")
                        .arg(static_cast<qlonglong>(action->recordsRead))
                        .arg(column));
  return true;
}

const uint32_t maxUnits = maxTextCount - 1;

// For each byte, its two hexadecimal digits as two UTF-16LE units, high four bits first.
std::array<uint32_t, 256> makeHexUnits() {
  const char digits[] = "0123456789ABCDEF";
  std::array<uint32_t, 256> table{};
  for (unsigned b = 0; b < 256; ++b)
    table[b] = static_cast<uint32_t>(digits[b >> 4]) | (static_cast<uint32_t>(digits[b & 15]) << 16);
  return table;
}
const std::array<uint32_t, 256> hexUnits = makeHexUnits();

// Writes "0x" and the digits of n bytes at `at`.
inline void writeHex(unsigned char* at, const unsigned char* bytes, uint32_t n) {
  putUnit(at, '0');
  putUnit(at + 2, 'x');
  at += 4;
  for (uint32_t i = 0; i < n; ++i, at += 4) std::memcpy(at, &hexUnits[bytes[i]], 4);
}

// Empty, missing and invalid values end alike in every variable decoder: true when the value was
// one of them, with *failed the decoder's result; false for a short value or one elsewhere.
inline bool settleValue(VarValue kind, ReadAlteryx* action, unsigned char** cells, int column,
                        bool* failed) {
  *failed = false;
  switch (kind) {
    case VarValue::Empty:
      cells[column] = staticCell(emptyTextCell);
      return true;
    case VarValue::Missing:
      cells[column] = staticCell(missingCell);
      return true;
    case VarValue::Invalid:
      *failed = invalidVariableData(action, column);
      return true;
    case VarValue::Short:
    case VarValue::Elsewhere:
      break;
  }
  return false;
}

}  // namespace

bool decodeStringUtf8(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const int size = action->fieldSizes[column];
  if (field[size] != 0) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  const int n = fixedTextLength(field, size);
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  unsigned char* block = action->rowBuffer.alloc(2 * n + 4);
  if (!block) return outOfMemory(action);
  cells[column] = textCellFromUtf8(field, n, block + 4);
  return false;
}

bool decodeStringLatin1(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const int size = action->fieldSizes[column];
  if (field[size] != 0) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  const int n = fixedTextLength(field, size);
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  unsigned char* cell = textCellFromLatin1(&action->rowBuffer, field, n);
  if (!cell) return outOfMemory(action);
  cells[column] = cell;
  return false;
}

bool decodeWString(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const int size = action->fieldSizes[column];
  if (field[size] != 0) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  const int units = size / 2;
  int n = 0;
  while (n < units && (field[2 * n] | field[2 * n + 1]) != 0) ++n;
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  unsigned char* block = action->rowBuffer.alloc(2 * n + 4);
  if (!block) return outOfMemory(action);
  const int prefix = writeLengthPrefix(block, n + 1);
  std::memcpy(block + prefix, field, 2 * static_cast<size_t>(n));
  cells[column] = block;
  return false;
}

bool decodeVStringUtf8(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const unsigned char* value;
  uint32_t n;
  const VarValue kind = locateValue(action, field, &value, &n);
  bool failed;
  if (settleValue(kind, action, cells, column, &failed)) return failed;
  if (kind == VarValue::Short) {
    unsigned char* block = action->rowBuffer.alloc(13);
    if (!block) return outOfMemory(action);
    cells[column] = textCellFromUtf8(value, static_cast<int>(n), block + 1);
    return false;
  }
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  if (n > maxUnits) return valueTooLong(action, column);
  // One input byte never gives more than one code unit, so 2n bytes hold the units.
  unsigned char* block = action->rowBuffer.alloc(static_cast<int>(2 * n + 4));
  if (!block) return outOfMemory(action);
  cells[column] = textCellFromUtf8(value, static_cast<int>(n), block + 4);
  return false;
}

bool decodeVStringLatin1(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const unsigned char* value;
  uint32_t n;
  const VarValue kind = locateValue(action, field, &value, &n);
  bool failed;
  if (settleValue(kind, action, cells, column, &failed)) return failed;
  if (kind == VarValue::Short) {
    unsigned char* block = action->rowBuffer.alloc(7);
    if (!block) return outOfMemory(action);
    block[0] = static_cast<unsigned char>(0x80 + n + 1);
    widenLatin1(block + 1, value, static_cast<int>(n));
    cells[column] = block;
    return false;
  }
  if (n == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  if (n > maxUnits) return valueTooLong(action, column);
  unsigned char* cell = textCellFromLatin1(&action->rowBuffer, value, static_cast<int>(n));
  if (!cell) return outOfMemory(action);
  cells[column] = cell;
  return false;
}

bool decodeVWString(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const unsigned char* value;
  uint32_t n;
  const VarValue kind = locateValue(action, field, &value, &n);
  bool failed;
  if (settleValue(kind, action, cells, column, &failed)) return failed;
  if (kind == VarValue::Short) {
    // Always the one unit of the slot's first two bytes, whatever the length bits say.
    unsigned char* block = action->rowBuffer.alloc(3);
    if (!block) return outOfMemory(action);
    block[0] = 0x82;
    block[1] = field[0];
    block[2] = field[1];
    cells[column] = block;
    return false;
  }
  const uint32_t units = n / 2;
  if (units == 0) {
    cells[column] = staticCell(emptyTextCell);
    return false;
  }
  if (units > maxUnits) return valueTooLong(action, column);
  unsigned char* block = action->rowBuffer.alloc(static_cast<int>(n + 4));
  if (!block) return outOfMemory(action);
  const int prefix = writeLengthPrefix(block, static_cast<int>(units + 1));
  std::memcpy(block + prefix, value, 2 * static_cast<size_t>(units));
  cells[column] = block;
  return false;
}

// "0x", then two digits per byte: count 2n + 3.
bool decodeBlobHex(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const unsigned char* value;
  uint32_t n;
  const VarValue kind = locateValue(action, field, &value, &n);
  bool failed;
  if (settleValue(kind, action, cells, column, &failed)) return failed;
  if (kind == VarValue::Short) {
    unsigned char* block = action->rowBuffer.alloc(17);
    if (!block) return outOfMemory(action);
    block[0] = static_cast<unsigned char>(0x80 + 2 * n + 3);
    writeHex(block + 1, value, n);
    cells[column] = block;
    return false;
  }
  if (n > (maxUnits - 2) / 2) return valueTooLong(action, column);
  unsigned char* block = action->rowBuffer.alloc(static_cast<int>(4 * n + 8));
  if (!block) return outOfMemory(action);
  const int prefix = writeLengthPrefix(block, static_cast<int>(2 * n + 3));
  writeHex(block + prefix, value, n);
  cells[column] = block;
  return false;
}

// An empty value, a short one (no geometry fits in 3 bytes), one that spatialGeoJson finds
// malformed and one whose text would not fit a text cell are no geometry: the cell is missing, and
// the column's first such value is logged.
bool decodeSpatialGeoJson(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  const unsigned char* value;
  uint32_t n;
  const VarValue kind = locateValue(action, field, &value, &n);
  if (kind == VarValue::Missing) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  if (kind == VarValue::Invalid) return invalidVariableData(action, column);
  if (kind == VarValue::Elsewhere) {
    switch (spatialGeoJson(value, n, &action->rowBuffer, &cells[column])) {
      case SpatialText::Written:
        return false;
      case SpatialText::NoMemory:
        return outOfMemory(action);
      case SpatialText::Malformed:
      case SpatialText::TooLong:
        break;
    }
  }
  cells[column] = staticCell(missingCell);
  if (!action->spatialWarned[column]) {
    action->spatialWarned[column] = true;
    MainUI::addLog(1, QString::fromLatin1("Warning: invalid SpatialObj value at line %1 in column '%2': "
                                          "it and any later invalid value of the column are missing")
                          .arg(static_cast<qlonglong>(action->recordsRead))
                          .arg(action->getOutputRowForOutputPin(0)->getColName(column)));
  }
  return false;
}

bool skipField(ReadAlteryx*, unsigned char**, const unsigned char*, int) { return false; }
