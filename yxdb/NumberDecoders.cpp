// The decoders of numeric fields: Bool, Byte, Int16, Int32, Int64 (as numbers or as keys), Float,
// Double and FixedDecimal, and the exact forms of Int64 and FixedDecimal as text cells.
//
// Each writes only the column's 8-byte value slot, at which the cell already points (Bool moves the
// cell pointer to a static key instead). Fields are not aligned, so every value is read with
// memcpy; the file and the machine are both little-endian. A set null flag stores missingNumber.
// The exact forms carve a text cell from the rowBuffer and point the cell at it; a set null flag
// points it at missingCell.
#include <QString>
#include <charconv>
#include <cstdint>
#include <cstring>


#include "cells/CellImages.h"
#include "cells/TextCells.h"
#include "host/MainUI.h"
#include "host/NumberText.h"
#include "yxdb/FieldDecoders.h"

namespace {

inline unsigned char* slotOf(ReadAlteryx* action, int column) {
  return action->valueSlots + 8 * static_cast<size_t>(column);
}

inline void storeMissing(unsigned char* slot) { std::memcpy(slot, &missingNumber, 8); }

inline void storeNumber(unsigned char* slot, double value) { std::memcpy(slot, &value, 8); }

inline void storeKey(unsigned char* slot, uint32_t key) { std::memcpy(slot, &key, 4); }

template <typename T>
inline T load(const unsigned char* field) {
  T value;
  std::memcpy(&value, field, sizeof(T));
  return value;
}

// Logs one of the field errors: format holds %1 (the value), %2 (the line) and %3 (the column).
template <typename V>
bool fieldError(ReadAlteryx* action, const char* format, const V& value, int column) {
  MainUI::addLog(1, QString::fromLatin1(format)
                        .arg(value)
                        .arg(static_cast<qlonglong>(action->recordsRead))
                        .arg(column));
  return true;
}

const char negativeKeyFormat[] = "Error: negative value for a Key (%1) at line %2, column %3";
const char keyTooLargeFormat[] = "Error: value too large for a Key (%1) at line %2, column %3";
const char invalidNumberFormat[] = "Error: invalid number (%1) at line %2, column %3";

// The two highest 32-bit values are not keys: 0xFFFFFFFF is the missing key.
const int64_t firstTooLargeKey = 4294967294LL;

// Int16 and Int32 as keys: the null flag follows the value; a negative value is an error.
template <typename T>
bool smallIntegerToKey(ReadAlteryx* action, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[sizeof(T)] != 0) {
    storeMissing(slot);
    return false;
  }
  const T value = load<T>(field);
  if (value < 0) return fieldError(action, negativeKeyFormat, static_cast<int>(value), column);
  storeKey(slot, static_cast<uint32_t>(value));
  return false;
}

}  // namespace

bool decodeBool(ReadAlteryx*, unsigned char** cells, const unsigned char* field, int column) {
  const signed char b = static_cast<signed char>(field[0]);
  cells[column] = staticCell(b == 0 ? keyFalse : b == 1 ? keyTrue : missingKeyCell);
  return false;
}

bool decodeByte(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[1] != 0)
    storeMissing(slot);
  else
    storeKey(slot, field[0]);
  return false;
}

bool decodeInt16(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[2] != 0)
    storeMissing(slot);
  else
    storeNumber(slot, load<int16_t>(field));
  return false;
}

bool decodeInt32(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[4] != 0)
    storeMissing(slot);
  else
    storeNumber(slot, load<int32_t>(field));
  return false;
}

bool decodeInt64(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[8] != 0)
    storeMissing(slot);
  else
    storeNumber(slot, static_cast<double>(load<int64_t>(field)));
  return false;
}

bool decodeInt16ToKey(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  return smallIntegerToKey<int16_t>(action, field, column);
}

bool decodeInt32ToKey(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  return smallIntegerToKey<int32_t>(action, field, column);
}

bool decodeInt64ToKey(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[8] != 0) {
    storeMissing(slot);
    return false;
  }
  const int64_t value = load<int64_t>(field);
  if (value < 0) return fieldError(action, negativeKeyFormat, static_cast<qlonglong>(value), column);
  if (value >= firstTooLargeKey)
    return fieldError(action, keyTooLargeFormat, static_cast<qlonglong>(value), column);
  storeKey(slot, static_cast<uint32_t>(value));
  return false;
}

bool decodeFloat(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[4] != 0)
    storeMissing(slot);
  else
    storeNumber(slot, static_cast<double>(load<float>(field)));
  return false;
}

bool decodeDouble(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[8] != 0)
    storeMissing(slot);
  else
    std::memcpy(slot, field, 8);  // bit for bit: stored all-ones reads as missing
  return false;
}

// The text ends at its first zero byte, at the latest at the null flag, which is zero for a
// present value; so the field is a zero-terminated text as it stands.
bool decodeFixedDecimal(ReadAlteryx* action, unsigned char**, const unsigned char* field, int column) {
  unsigned char* slot = slotOf(action, column);
  if (field[action->fieldSizes[column]] != 0) {
    storeMissing(slot);
    return false;
  }
  const char* text = reinterpret_cast<const char*>(field);
  bool ok;
  const double value = parseDecimalText(text, &ok);
  if (!ok) return fieldError(action, invalidNumberFormat, QString::fromLatin1(text), column);
  storeNumber(slot, value);
  return false;
}

namespace {

// The UTF-16LE units of the two digits of 0 to 99, as one little-endian word each.
struct DigitPairUnits {
  uint32_t units[100];
  constexpr DigitPairUnits() : units() {
    for (uint32_t i = 0; i < 100; ++i) units[i] = ('0' + i / 10) | (static_cast<uint32_t>('0' + i % 10) << 16);
  }
};
constexpr DigitPairUnits digitPairs;

// The four digits of x < 10^4 as units in the eight bytes before end.
inline void storeFourUnits(unsigned char* end, uint32_t x) {
  const uint32_t high = (x * 5243) >> 19;  // x / 100 for x < 43699
  const uint64_t units = digitPairs.units[high] | (static_cast<uint64_t>(digitPairs.units[x - 100 * high]) << 32);
  std::memcpy(end - 8, &units, 8);
}

// The eight digits of v < 10^8 as units in the sixteen bytes before end.
inline void storeEightUnits(unsigned char* end, uint32_t v) {
  const uint32_t high = v / 10000;
  storeFourUnits(end - 8, high);
  storeFourUnits(end, v - 10000 * high);
}

// The decimal digits of u (one for 0).
inline int digitCount(uint64_t u) {
  const int t = ((64 - __builtin_clzll(u | 1)) * 1233) >> 12;  // log10(2) is about 1233 / 4096
  const int n = t + 1 - (u < numberText::powersOfTenU[t]);
  return n > 0 ? n : 1;
}

// The bytes of the block in which int64DigitCell writes a cell: 19 digits' units with leading
// zeros, and the prefix and a minus before the widest value's ("-9223372036854775808").
const int digitCellRoom = 41;

// Writes the text cell of v's signed digits within the digitCellRoom bytes at `block`, its units
// ending with the block; returns the cell (its prefix, one byte). The digits are written from the
// right in groups of four, two units per table word, leading zeros before the cell.
inline unsigned char* int64DigitCell(unsigned char* block, int64_t v) {
  const uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  unsigned char* const end = block + digitCellRoom;
  const uint64_t e8 = 100000000ull;
  if (u < e8) {
    storeEightUnits(end, static_cast<uint32_t>(u));
  } else if (u < e8 * e8) {
    storeEightUnits(end, static_cast<uint32_t>(u % e8));
    storeEightUnits(end - 16, static_cast<uint32_t>(u / e8));
  } else {
    const uint64_t rest = u % (e8 * e8);
    storeEightUnits(end, static_cast<uint32_t>(rest % e8));
    storeEightUnits(end - 16, static_cast<uint32_t>(rest / e8));
    storeFourUnits(end - 32, static_cast<uint32_t>(u / (e8 * e8)));
  }
  const int digits = digitCount(u);
  unsigned char* at = end - 2 * digits;
  if (v < 0) {
    at -= 2;
    at[0] = '-';
    at[1] = 0;
  }
  at[-1] = static_cast<unsigned char>(0x80 + digits + (v < 0) + 1);
  return at - 1;
}

}  // namespace

bool decodeInt64Text(ReadAlteryx* action, unsigned char** cells, const unsigned char* field, int column) {
  if (field[8] != 0) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  // The block has the room of the widest value's stores; the cell is its last bytes.
  unsigned char* block = action->rowBuffer.alloc(digitCellRoom);
  if (!block) return outOfMemory(action);
  cells[column] = int64DigitCell(block, load<int64_t>(field));
  return false;
}

namespace {

// The bytes that parseDecimalText skips before a number.
inline bool isBlank(unsigned char b) { return b == ' ' || b == '\t' || b == '\r' || b == '\n'; }

inline bool isDigit(unsigned char b) { return b >= '0' && b <= '9'; }

// Whether [p, end) is wholly a decimal number: an optional sign, then digits with an optional
// point (".5" and "5." too) and an optional exponent of one digit or more. Every such text is one
// that parseDecimalText accepts; what it accepts beyond them (12abc as 12, a minus sign of byte
// 0xAD, an exponent without digits, nan and inf) is no value of a decimal type.
bool isNumberText(const unsigned char* p, const unsigned char* end) {
  if (p < end && (*p == '+' || *p == '-')) ++p;
  const unsigned char* digits = p;
  while (p < end && isDigit(*p)) ++p;
  bool any = p > digits;
  if (p < end && *p == '.') {
    const unsigned char* fraction = ++p;
    while (p < end && isDigit(*p)) ++p;
    any = any || p > fraction;
  }
  if (!any) return false;
  if (p < end && (*p | 0x20) == 'e') {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const unsigned char* exponent = p;
    while (p < end && isDigit(*p)) ++p;
    if (p == exponent) return false;
  }
  return p == end;
}

}  // namespace

// The stored text, blanks trimmed, is kept only when it is wholly a number, so that an exact
// value is always one; any other text fails with decodeFixedDecimal's message, as every text that
// decodeFixedDecimal rejects does. What is kept is the text itself, not the double it reads as.
bool decodeFixedDecimalText(ReadAlteryx* action, unsigned char** cells, const unsigned char* field,
                            int column) {
  const int size = action->fieldSizes[column];
  if (field[size] != 0) {
    cells[column] = staticCell(missingCell);
    return false;
  }
  const void* zero = std::memchr(field, 0, static_cast<size_t>(size));
  const unsigned char* begin = field;
  const unsigned char* end = zero ? static_cast<const unsigned char*>(zero) : field + size;
  while (begin < end && isBlank(*begin)) ++begin;
  while (end > begin && isBlank(end[-1])) --end;
  if (!isNumberText(begin, end)) {
    // The text ends at its first zero byte, at the latest at the null flag.
    return fieldError(action, invalidNumberFormat,
                      QString::fromLatin1(reinterpret_cast<const char*>(field)), column);
  }
  // Not empty: a number has a digit or a name.
  unsigned char* cell = textCellFromLatin1(&action->rowBuffer, begin, static_cast<int>(end - begin));
  if (!cell) return outOfMemory(action);
  cells[column] = cell;
  return false;
}
