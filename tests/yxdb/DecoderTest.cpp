// Tests of the .yxdb field decoders, called directly on hand-made fields and records: numbers,
// keys and their messages, decimal text, fixed-width and variable-length texts, blobs, and the
// bounds of variable values.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <QString>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "cells/CellImages.h"
#include "host/CellReader.h"
#include "host/MainUI.h"
#include "host/XMLNode.h"
#include "yxdb/FieldDecoders.h"

namespace {

// Runs one field decoder at a time on bytes built by small helpers and checks its return value
// (true means failure), the pointer it leaves in cells[column] and the captured log lines. Number
// and key decoders write into the column's value slot; text, blob and spatial decoders aim the
// cell at an arena block or a shared static cell, and readCell turns the cell back into a value.
// The fixture plays the part of the schema step, so a test sets fieldSizes, recordsRead or the
// record bounds before calling a decoder that needs them. VariableTest adds a whole record for
// values reached through a slot word. parseDecimalText and its table of powers are tested without
// the fixture.
typedef std::vector<unsigned char> Bytes;

// The little-endian bytes of value, then a null flag.
template <typename T>
Bytes field(T value, unsigned char nullFlag = 0) {
  // The value is copied in host byte order, so it matches the file's order on a little-endian
  // machine. The flag sits right behind it: field<int16_t>(3, 5) gives 03 00 05.
  Bytes bytes(sizeof(T) + 1);
  std::memcpy(bytes.data(), &value, sizeof(T));
  bytes[sizeof(T)] = nullFlag;
  return bytes;
}

// Copies by the string's length, so zero bytes inside it are kept and no terminator is added.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The left operand is taken by value and grown, so neither argument of the caller changes and
// chains such as header + value + flag work on temporaries.
Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Comparing bits tells 0.0 from -0.0, which == calls equal, and lets a NaN match itself, which ==
// does not.
uint64_t bitsOf(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return bits;
}

double fromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// A text cell read back: missing, or its code units.
struct Text {
  bool missing;
  std::u16string units;
};

// Copies the units out of the cell, so the result stays valid after the arena is reset or the cell
// is aimed elsewhere. The function returns a value, so it can use EXPECT but not ASSERT: a wrong
// kind is reported and reading goes on.
Text readText(const unsigned char* cell) {
  CellValue value = readCell(cell, MetaInfo());
  if (value.kind == CellKind::Missing) return {true, {}};
  EXPECT_EQ(value.kind, CellKind::Text);
  std::u16string units(value.length, u'\0');
  // The length counts UTF-16 units, hence the factor 2. The units are copied as bytes, so their
  // address in the cell need not be aligned.
  if (value.length > 0) std::memcpy(&units[0], value.units, 2 * static_cast<size_t>(value.length));
  return {false, units};
}

std::u16string latin1Units(const std::string& text) {
  std::u16string units;
  // The loop variable must be unsigned: with a signed char the byte E9 would be sign-extended to
  // the unit FFE9 instead of 00E9.
  for (unsigned char c : text) units += static_cast<char16_t>(c);
  return units;
}

// An action with the per-column tables of a few columns, set up as the schema does: every
// column's cell points at its value slot.
class DecoderTest : public ::testing::Test {
 protected:
  // The malloc in the constructor, the two int tables and the cells array are all sized from this
  // number; a test may use columns 0 to 3.
  static const int columns = 4;

  DecoderTest() : action(XMLNode::emptyNode(), nullptr) {
    // One allocation of 16 bytes per column, released by the action.
    action.valueSlots = static_cast<unsigned char*>(std::malloc(16 * columns));
    // The 64 bytes split into 32 bytes of value slots, 16 of fieldSizes and 16 of fieldOffsets.
    // The slots get a junk pattern, so a slot that a decoder leaves unwritten does not read as
    // zero or as missing.
    std::memset(action.valueSlots, 0xAB, 8 * columns);
    // Both int tables point into the slot allocation and must not be freed on their own. They
    // start at byte 32, behind the 8-byte slots, which keeps the ints aligned.
    action.fieldSizes = reinterpret_cast<int*>(action.valueSlots + 8 * columns);
    action.fieldOffsets = action.fieldSizes + columns;
    action.fieldCount = columns;
    // One flag per column, cleared so that the first invalid spatial value of a column still logs
    // its warning.
    action.spatialWarned.fill(false, columns);
    for (int i = 0; i < columns; ++i) {
      action.fieldSizes[i] = 0;
      action.fieldOffsets[i] = 0;
      // Number and key decoders rely on this pointer and leave it alone. Text decoders replace it,
      // so after one of them the cell no longer leads to the slot.
      cells[i] = action.valueSlots + 8 * i;
    }
  }

  unsigned char* slot(int column) { return action.valueSlots + 8 * column; }

  // Decodes a text field of `column` and reads the cell back. A block taken from the arena right
  // after the decoder's and filled with a pattern shows a decoder that wrote past its own block.
  Text decodeText(FieldDecoder decoder, const unsigned char* fieldAt, int column) {
    // Clearing the pointer first shows a decoder that reports success without setting the cell;
    // otherwise the old pointer would be read as its result.
    cells[column] = nullptr;
    EXPECT_FALSE(decoder(&action, cells, fieldAt, column));
    EXPECT_NE(cells[column], nullptr);
    // EXPECT_NE does not end the function, so a null cell has to be caught here before readText
    // follows it.
    if (!cells[column]) return {true, {}};
    // This must come before the cell is read: the pattern lands where an overlong write would have
    // gone, so text that spilled out of its block comes back damaged.
    std::memset(action.rowBuffer.alloc(64), 0xEE, 64);
    return readText(cells[column]);
  }

  ReadAlteryx action;
  // The row of cell pointers that the decoders fill, indexed by column. The cells point into
  // memory held elsewhere: the action's slots and arena, or static cells.
  unsigned char* cells[columns];
};

// ---- Numbers and keys -------------------------------------------------------------------------

struct NumberCase {
  const char* name;
  FieldDecoder decoder;
  Bytes bytes;
  CellKind kind;  // Missing, Number or Key
  // Compared for Number rows only; the other rows fill it with 0. The same holds for key and Key
  // rows.
  double number;
  uint32_t key;
};

// Rows to note: Int64 values above 2^53 are rounded to the nearest double with ties to even, so
// 9007199254740993 becomes ...992 and 9007199254740995 becomes ...996. A Double whose bits are all
// ones is missing even with a zero flag, while an ordinary NaN stays a value. A null flag is any
// nonzero byte, and it is looked at before the range check: a flagged -1 is a missing key and no
// error.
TEST_F(DecoderTest, NumbersAndKeysGoIntoTheSlot) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<NumberCase> cases = {
      {"Byte 200", decodeByte, {200, 0}, CellKind::Key, 0, 200},
      {"Byte null flag", decodeByte, {7, 1}, CellKind::Missing, 0, 0},
      {"Int16 -1", decodeInt16, field<int16_t>(-1), CellKind::Number, -1.0, 0},
      {"Int16 lowest", decodeInt16, field<int16_t>(-32768), CellKind::Number, -32768.0, 0},
      {"Int16 null flag 5", decodeInt16, field<int16_t>(3, 5), CellKind::Missing, 0, 0},
      {"Int32 lowest", decodeInt32, field<int32_t>(INT32_MIN), CellKind::Number, -2147483648.0, 0},
      {"Int32 highest", decodeInt32, field<int32_t>(INT32_MAX), CellKind::Number, 2147483647.0, 0},
      {"Int32 null flag", decodeInt32, field<int32_t>(9, 1), CellKind::Missing, 0, 0},
      {"Int64 2^53+1 rounds to even", decodeInt64, field<int64_t>((1LL << 53) + 1), CellKind::Number,
       9007199254740992.0, 0},
      {"Int64 2^53+3 rounds to even", decodeInt64, field<int64_t>((1LL << 53) + 3), CellKind::Number,
       9007199254740996.0, 0},
      {"Int64 lowest", decodeInt64, field<int64_t>(INT64_MIN), CellKind::Number, -9223372036854775808.0, 0},
      {"Int64 null flag", decodeInt64, field<int64_t>(1, 0xFF), CellKind::Missing, 0, 0},
      {"Float 0.1 widened exactly", decodeFloat, field<float>(0.1f), CellKind::Number,
       static_cast<double>(0.1f), 0},
      {"Float infinity", decodeFloat, field<float>(-std::numeric_limits<float>::infinity()),
       CellKind::Number, -inf, 0},
      {"Float NaN", decodeFloat, field<float>(std::numeric_limits<float>::quiet_NaN()), CellKind::Number,
       nan, 0},
      {"Float null flag", decodeFloat, field<float>(1.5f, 1), CellKind::Missing, 0, 0},
      {"Double 3.25", decodeDouble, field<double>(3.25), CellKind::Number, 3.25, 0},
      {"Double NaN is a value", decodeDouble, field<uint64_t>(0x7FF8000000000000ull), CellKind::Number,
       nan, 0},
      {"Double all ones, flag zero", decodeDouble, field<uint64_t>(~0ull), CellKind::Missing, 0, 0},
      {"Double null flag", decodeDouble, field<double>(2.0, 1), CellKind::Missing, 0, 0},
      {"Int16ToKey 5", decodeInt16ToKey, field<int16_t>(5), CellKind::Key, 0, 5},
      {"Int16ToKey highest", decodeInt16ToKey, field<int16_t>(32767), CellKind::Key, 0, 32767},
      {"Int16ToKey null flag on a negative", decodeInt16ToKey, field<int16_t>(-1, 1), CellKind::Missing,
       0, 0},
      {"Int32ToKey highest", decodeInt32ToKey, field<int32_t>(INT32_MAX), CellKind::Key, 0, 2147483647u},
      {"Int32ToKey null flag", decodeInt32ToKey, field<int32_t>(-7, 1), CellKind::Missing, 0, 0},
      {"Int64ToKey 0", decodeInt64ToKey, field<int64_t>(0), CellKind::Key, 0, 0},
      {"Int64ToKey highest key", decodeInt64ToKey, field<int64_t>(4294967293LL), CellKind::Key, 0,
       4294967293u},
      {"Int64ToKey null flag on a huge value", decodeInt64ToKey, field<int64_t>(INT64_MAX, 1),
       CellKind::Missing, 0, 0},
  };
  const int column = 2;
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Junk from the previous case must not pass for this one's result. A key decoder that wrote
    // nothing would read back as 0xABABABAB, which is 2880154539.
    std::memset(slot(column), 0xAB, 8);
    LogCapture log;
    EXPECT_FALSE(c.decoder(&action, cells, c.bytes.data(), column));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(cells[column], slot(column)) << "a slot decoder moved the cell";
    // A cell does not say whether it holds a key or a number; readCell has to be told. For a
    // Missing row the expected kind does not tell either, so the decoder decides which type is
    // passed.
    const bool isKey = c.kind == CellKind::Key || c.decoder == decodeByte ||
                       c.decoder == decodeInt16ToKey || c.decoder == decodeInt32ToKey ||
                       c.decoder == decodeInt64ToKey;
    const CellValue value = readCell(cells[column], MetaInfo(isKey ? MetaKey : MetaNumber, -1));
    // A fatal check, because key and number below mean something only when the kind is right.
    ASSERT_EQ(value.kind, c.kind);
    if (c.kind == CellKind::Key) {
      EXPECT_EQ(value.key, c.key);
    }
    if (c.kind == CellKind::Number) {
      // A NaN may come back with other payload bits after widening from float, so it is tested
      // with isnan; other numbers must match in every bit.
      if (std::isnan(c.number))
        EXPECT_TRUE(std::isnan(value.number));
      else
        EXPECT_EQ(bitsOf(value.number), bitsOf(c.number)) << value.number;
    }
  }
}

// A Bool has no flag byte behind it: the one byte is the whole field, and a value other than 0 or
// 1 counts as missing. The cell is aimed at a shared static key, so the check compares addresses
// and the column's slot is not involved.
TEST_F(DecoderTest, BoolPointsAtTheStaticKeys) {
  const struct {
    unsigned char byte;
    const unsigned char* cell;
  } cases[] = {{0, keyFalse}, {1, keyTrue}, {2, missingKeyCell}, {0x80, missingKeyCell},
               {0xFF, missingKeyCell}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_FALSE(decodeBool(&action, cells, &c.byte, 3));
    EXPECT_EQ(cells[3], c.cell);
  }
}

struct KeyErrorCase {
  FieldDecoder decoder;
  Bytes bytes;
  // Goes into action.recordsRead, which the message prints as the line. One row uses 5000000000 to
  // show that the number is not cut to 32 bits.
  int64_t line;
  int column;
  const char* message;
};

// The largest key is 4294967293, so the two highest 32-bit values are refused along with
// everything above them. The check has to be made on the full 64 bits: cut to 32 bits, INT64_MIN
// would become the key 0.
TEST_F(DecoderTest, KeysOutOfRangeFailWithTheirMessage) {
  const std::vector<KeyErrorCase> cases = {
      {decodeInt16ToKey, field<int16_t>(-1), 0, 0,
       "Error: negative value for a Key (-1) at line 0, column 0"},
      {decodeInt16ToKey, field<int16_t>(-32768), 7, 3,
       "Error: negative value for a Key (-32768) at line 7, column 3"},
      {decodeInt32ToKey, field<int32_t>(INT32_MIN), 12, 1,
       "Error: negative value for a Key (-2147483648) at line 12, column 1"},
      {decodeInt64ToKey, field<int64_t>(-1), 5000000000LL, 2,
       "Error: negative value for a Key (-1) at line 5000000000, column 2"},
      {decodeInt64ToKey, field<int64_t>(INT64_MIN), 1, 0,
       "Error: negative value for a Key (-9223372036854775808) at line 1, column 0"},
      {decodeInt64ToKey, field<int64_t>(4294967294LL), 0, 0,
       "Error: value too large for a Key (4294967294) at line 0, column 0"},
      {decodeInt64ToKey, field<int64_t>(4294967295LL), 3, 2,
       "Error: value too large for a Key (4294967295) at line 3, column 2"},
      {decodeInt64ToKey, field<int64_t>(INT64_MAX), 0, 1,
       "Error: value too large for a Key (9223372036854775807) at line 0, column 1"},
  };
  for (const KeyErrorCase& c : cases) {
    SCOPED_TRACE(c.message);
    action.recordsRead = c.line;
    LogCapture log;
    EXPECT_TRUE(c.decoder(&action, cells, c.bytes.data(), c.column));
    EXPECT_EQ(log.lines(), QStringList() << QString::fromLatin1(c.message));
  }
}

// The sign matters to the key decoders only: the same bytes that decodeInt16ToKey refuses are a
// plain -1 here, with nothing logged.
TEST_F(DecoderTest, Int16AsNumberIsNotAKeyError) {
  const Bytes bytes = field<int16_t>(-1);
  LogCapture log;
  EXPECT_FALSE(decodeInt16(&action, cells, bytes.data(), 0));
  EXPECT_TRUE(log.lines().isEmpty());
  EXPECT_EQ(readCell(cells[0], MetaInfo(MetaNumber, -1)).number, -1.0);
}

// ---- FixedDecimal -----------------------------------------------------------------------------

// A FixedDecimal field of `size` text bytes, then the null flag.
Bytes decimalField(const std::string& text, int size, unsigned char nullFlag = 0) {
  // The rest of the field is zeros, so a short text is ended by a zero byte, while a text of size
  // characters has no end mark within the field. Longer text is cut to size.
  Bytes bytes(size + 1, 0);
  std::memcpy(bytes.data(), text.data(), std::min<size_t>(text.size(), size));
  bytes[size] = nullFlag;
  return bytes;
}

// The literals with an inner zero byte pass their length, since a string built from a plain
// literal would end at that byte. The text 1e400 gives the largest double and not infinity. The
// flagged row holds abc, which would fail if the flag were not looked at first.
TEST_F(DecoderTest, FixedDecimalReadsTheFieldText) {
  const struct {
    const char* name;
    Bytes bytes;
    bool missing;
    double number;
  } cases[] = {
      {"leading blank", decimalField(" -12.50", 8), false, -12.5},
      {"text fills the field", decimalField("12345678", 8), false, 12345678.0},
      {"bytes after the zero byte are not read", decimalField(std::string("1.5E-2\0" "9", 8), 8), false,
       0.015},
      {"saturates", decimalField("1e400", 8), false, DBL_MAX},
      {"null flag", decimalField("abc", 8, 1), true, 0},
  };
  const int column = 1;
  // The decoder finds the end of the text and the null flag through this width, so it has to match
  // the size given to decimalField.
  action.fieldSizes[column] = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_FALSE(decodeFixedDecimal(&action, cells, c.bytes.data(), column));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(cells[column], slot(column));
    const CellValue value = readCell(cells[column], MetaInfo(MetaNumber, -1));
    if (c.missing) {
      EXPECT_EQ(value.kind, CellKind::Missing);
    } else {
      ASSERT_EQ(value.kind, CellKind::Number);
      EXPECT_EQ(value.number, c.number);
    }
  }
}

// The message quotes the text as the decoder sees it: up to the first zero byte, so -\012 is shown
// as (-), or the full width when there is none, so x12345 is shown without the flag byte behind
// it.
TEST_F(DecoderTest, FixedDecimalThatIsNoNumberFails) {
  const struct {
    Bytes bytes;
    const char* message;
  } cases[] = {
      {decimalField("abc", 6), "Error: invalid number (abc) at line 4, column 2"},
      {decimalField("", 6), "Error: invalid number () at line 4, column 2"},
      {decimalField(std::string("-\0" "12", 4), 6), "Error: invalid number (-) at line 4, column 2"},
      {decimalField("x12345", 6), "Error: invalid number (x12345) at line 4, column 2"},
  };
  action.recordsRead = 4;
  action.fieldSizes[2] = 6;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    LogCapture log;
    EXPECT_TRUE(decodeFixedDecimal(&action, cells, c.bytes.data(), 2));
    EXPECT_EQ(log.lines(), QStringList() << QString::fromLatin1(c.message));
  }
}

// ---- Exact values as text ----------------------------------------------------------------------

TEST_F(DecoderTest, ExactInt64IsItsDigits) {
  const struct {
    Bytes bytes;
    bool missing;
    const char16_t* text;
  } cases[] = {
      {field<int64_t>((int64_t(1) << 53) + 1), false, u"9007199254740993"},
      {field<int64_t>(INT64_MAX), false, u"9223372036854775807"},
      {field<int64_t>(INT64_MIN), false, u"-9223372036854775808"},
      {field<int64_t>(-1), false, u"-1"},
      {field<int64_t>(0), false, u"0"},
      {field<int64_t>(INT64_MAX, 1), true, u""},
  };
  for (const auto& c : cases) {
    // The texts are plain digits and a minus, so narrowing each unit to a char loses nothing.
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    const Text t = decodeText(decodeInt64Text, c.bytes.data(), 2);
    EXPECT_EQ(t.missing, c.missing);
    if (!c.missing) {
      EXPECT_EQ(t.units, c.text);
    }
  }
}

// The digits are written from the right in groups: every length from 1 to 19 digits, at both ends
// of each length, with and without a minus, against std::to_chars.
TEST_F(DecoderTest, ExactInt64DigitsOfEveryLength) {
  // INT64_MIN is listed here because the loop cannot produce it: its positive counterpart does not
  // fit an int64_t, so negating a loop value could not reach it.
  std::vector<int64_t> values = {INT64_MAX, INT64_MIN, INT64_MIN + 1};
  int64_t power = 1;
  for (int digits = 1; digits <= 19; ++digits) {
    // With power = 1000 this gives 999, 1000, 1001, 5003 and 777: the change of length from both
    // sides, zeros in the middle and a run of one digit. At the last round power is 10^18, and 5 *
    // 10^18 + 3 still fits.
    for (int64_t v : {power - 1, power, power + 1, power * 5 + 3, (power - 1) / 9 * 7}) {
      values.push_back(v);
      values.push_back(-v);
    }
    // Multiplying after the last round would give 10^19, which overflows a signed 64-bit integer.
    if (digits < 19) power *= 10;
  }
  for (int64_t v : values) {
    // The longest result is a minus and 19 digits, 20 characters. std::to_chars writes no
    // terminating zero, so the returned end pointer marks the length.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    const std::u16string expected(static_cast<const char*>(digits), end);
    SCOPED_TRACE(std::string(static_cast<const char*>(digits), end));
    // The temporary field lives until the end of this statement, and decodeText returns a copy of
    // the units, so nothing points at it afterwards.
    const Text t = decodeText(decodeInt64Text, field<int64_t>(v).data(), 2);
    EXPECT_FALSE(t.missing);
    EXPECT_EQ(t.units, expected);
  }
}

// Outer blanks go, everything else stays, including trailing zeros, a plus sign and the spelling
// of the exponent. The first row shows why the text is not made from a double: near
// 1234567890123456.89 doubles lie 0.25 apart, so the fraction would be lost and the value would
// become 1234567890123457.
TEST_F(DecoderTest, ExactDecimalKeepsTheStoredText) {
  const struct {
    const char* name;
    Bytes bytes;
    bool missing;
    const char* text;
  } cases[] = {
      {"every digit of a 19-byte field", decimalField("1234567890123456.89", 19), false,
       "1234567890123456.89"},
      {"trailing zeros", decimalField("0.10", 19), false, "0.10"},
      {"sign and leading zeros", decimalField("-00.50", 19), false, "-00.50"},
      {"plus sign", decimalField("+7", 19), false, "+7"},
      {"blanks on both sides", decimalField("  \t12.5 \r\n", 19), false, "12.5"},
      {"blanks after the text fill the field", decimalField("1.5                ", 19), false, "1.5"},
      {"bytes after the zero byte are not read", decimalField(std::string("3.25\0" "99", 7), 19), false,
       "3.25"},
      {"exponent", decimalField("-1.5E-2", 19), false, "-1.5E-2"},
      {"point first", decimalField(".5", 19), false, ".5"},
      {"point last", decimalField("5.", 19), false, "5."},
      {"null flag", decimalField("abc", 19, 1), true, ""},
  };
  const int column = 3;
  action.fieldSizes[column] = 19;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const Text t = decodeText(decodeFixedDecimalText, c.bytes.data(), column);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(t.missing, c.missing);
    if (!c.missing) {
      EXPECT_EQ(t.units, latin1Units(c.text));
    }
  }
}

// Both decoders get the same bytes, and their log lines are compared with each other as well as
// with the expected text. The field of three blanks shows that the message quotes the text
// untrimmed, although the exact decoder strips blanks from a valid number.
TEST_F(DecoderTest, ExactDecimalThatIsNoNumberFailsAsTheNumberDoes) {
  action.recordsRead = 4;
  action.fieldSizes[2] = 6;
  for (const char* text : {"abc", "", "   ", "-"}) {
    SCOPED_TRACE(text);
    const Bytes bytes = decimalField(text, 6);
    QStringList asNumber, asText;
    {
      LogCapture log;
      EXPECT_TRUE(decodeFixedDecimal(&action, cells, bytes.data(), 2));
      asNumber = log.lines();
    }
    {
      LogCapture log;
      EXPECT_TRUE(decodeFixedDecimalText(&action, cells, bytes.data(), 2));
      asText = log.lines();
    }
    EXPECT_EQ(asText, QStringList() << QString("Error: invalid number (%1) at line 4, column 2").arg(text));
    EXPECT_EQ(asText, asNumber);
  }
}

// Texts that the number decoder reads in part (12abc as 12), or as a NaN or an infinity, are no
// exact numbers: they fail with the number decoder's message for a text it cannot read.
TEST_F(DecoderTest, ExactDecimalThatIsANumberOnlyInPartFails) {
  action.recordsRead = 4;
  action.fieldSizes[2] = 12;
  // The literal \xAD is kept apart from the 5 because a hex escape takes all hex digits that
  // follow. The number decoder reads that byte as a minus sign; the exact decoder does not accept
  // it.
  const char* const texts[] = {"12abc", "12.5 x", ("\xAD" "5"), "1e", "2.5e+", "nancy", "information", "1.2.3",
                               "NaN", "-inf", "Infinity"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Bytes bytes = decimalField(text, 12);
    {
      LogCapture log;
      // Shows that the row really belongs to this test: the number decoder must accept the text,
      // or its failure below would prove nothing about partial numbers.
      EXPECT_FALSE(decodeFixedDecimal(&action, cells, bytes.data(), 2));
    }
    LogCapture log;
    EXPECT_TRUE(decodeFixedDecimalText(&action, cells, bytes.data(), 2));
    // The text is converted as Latin-1 because the byte AD on its own is not valid UTF-8.
    EXPECT_EQ(log.lines(), QStringList() << QString("Error: invalid number (%1) at line 4, column 2")
                                                .arg(QString::fromLatin1(text)));
  }
}

// ---- parseDecimalText -------------------------------------------------------------------------

struct DecimalCase {
  std::string text;
  bool ok;
  double value;  // compared bit for bit
};

TEST(ParseDecimalText, Table) {
  const double inf = std::numeric_limits<double>::infinity();
  // The result for a nonzero number too small to be scaled, such as 1e-400 or 1e-1234, with the
  // sign of the mantissa. It is no lower limit for all results: 2e-310 is reached by dividing in
  // two steps and stays smaller than this.
  const double tiny = 2.225073858507202e-308;
  // The NaN spellings in the table, with or without a minus, must all give exactly these bits.
  const double nan = fromBits(0xFFF8000000000000ull);
  // Parsing stops at the first character that does not fit, so 12abc is 12 and 1e is 1, but at
  // least one digit must come before it. Leading zeros of an exponent do not count towards its
  // length: 1e0005 is 100000 and 1e01234 has four digits. The row with 309 fraction digits expects
  // 1e-308 where the written value is 1e-309, because the scaling stops at 10^308.
  const std::vector<DecimalCase> cases = {
      {" -12.50", true, -12.5},
      {"\t\r\n 7", true, 7},
      {".5", true, 0.5},
      {"5.", true, 5},
      {"-.5", true, -0.5},
      {"+5", true, 5},
      {"\xAD" "3", true, -3},
      {"0.3", true, 0.3},  // 3 / 10, not 3 * 0.1
      {"1e3", true, 1000},
      {"1e+3", true, 1000},
      {"1.5E-2", true, 0.015},
      {"1e0005", true, 100000},
      {"1e123", true, 1e123},
      {"1e", true, 1},
      {"12abc", true, 12},
      {"7.25x", true, 7.25},
      {"NaN", true, nan},
      {"-nan", true, nan},
      {"nAnx", true, nan},
      {"-inf", true, -inf},
      {"infinity", true, inf},
      {"INF", true, inf},
      {"1e400", true, DBL_MAX},
      {"-1e400", true, -DBL_MAX},
      {"1e999", true, DBL_MAX},
      {"1e-400", true, tiny},
      {"-1e-400", true, -tiny},
      {"2e-310", true, (2.0 / 1e2) / 1e308},  // scaled in two steps
      // Four or more significant exponent digits saturate.
      {"1e1234", true, DBL_MAX},
      {"1e01234", true, DBL_MAX},
      {"-1e1234", true, -DBL_MAX},
      {"1e-1234", true, tiny},
      // A zero mantissa stays zero, with its sign.
      {"0e400", true, 0.0},
      {"-0e400", true, -0.0},
      {"0e-400", true, 0.0},
      {"0.000e1234", true, 0.0},
      {"-0.0e-1234", true, -0.0},
      // More than 308 fraction digits are scaled by 10^308 only.
      {"0." + std::string(308, '0') + "1", true, 1e-308},
      {"", false, 0},
      {"abc", false, 0},
      {".", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"-.", false, 0},
      {"na", false, 0},
      {"e5", false, 0},
  };
  for (const DecimalCase& c : cases) {
    SCOPED_TRACE("text: " + c.text);
    // Starts as the opposite of the expected answer, so a parser that forgets to set it fails in
    // both directions.
    bool ok = !c.ok;
    const double value = parseDecimalText(c.text.c_str(), &ok);
    EXPECT_EQ(ok, c.ok);
    if (c.ok) {
      // The value is checked only after success; for a refused text the table makes no promise
      // about it. Bits are needed here because the table holds both 0.0 and -0.0.
      EXPECT_EQ(bitsOf(value), bitsOf(c.value)) << value;
    }
  }
}

TEST(ParseDecimalText, PowersOfTenAreTheNearestDoubles) {
  // 308 is the last exponent whose power of ten fits a double. The texts have no decimal point, so
  // strtod reads them the same way in any locale.
  for (int n = 0; n <= 308; ++n) {
    const std::string text = "1e" + std::to_string(n);
    EXPECT_EQ(powersOfTen[n], std::strtod(text.c_str(), nullptr)) << text;
  }
}

// ---- Fixed-width texts ------------------------------------------------------------------------

struct FixedTextCase {
  const char* name;
  FieldDecoder decoder;
  // Counted in bytes for WString too: its rows use 6 for a field of three units.
  int size;     // fieldSizes
  Bytes bytes;  // size bytes, then the null flag
  bool missing;
  std::u16string text;
};

TEST_F(DecoderTest, FixedTexts) {
  // A byte that does not fit a UTF-8 sequence becomes the unit of the same number, so 80 FF gives
  // U+0080 U+00FF. A WString ends at a whole zero unit: in 00 01 78 00 the leading zero is the low
  // byte of U+0100, and the text goes on.
  const std::vector<FixedTextCase> cases = {
      {"hello fills the field", decodeStringUtf8, 5, textBytes("hello") + Bytes{0}, false, u"hello"},
      {"hello fills the field, Latin-1", decodeStringLatin1, 5, textBytes("hello") + Bytes{0}, false,
       u"hello"},
      {"a zero byte ends the text", decodeStringUtf8, 5, {'a', 0, 'b', 'c', 'd', 0}, false, u"a"},
      {"a zero byte ends the text, Latin-1", decodeStringLatin1, 5, {'a', 0, 'b', 'c', 'd', 0}, false,
       u"a"},
      {"empty", decodeStringUtf8, 3, {0, 'x', 'y', 0}, false, u""},
      {"empty, Latin-1", decodeStringLatin1, 3, {0, 'x', 'y', 0}, false, u""},
      {"null flag", decodeStringUtf8, 3, {'a', 'b', 'c', 1}, true, u""},
      {"null flag, Latin-1", decodeStringLatin1, 3, {'a', 'b', 'c', 0xFF}, true, u""},
      {"Latin-1 byte E9", decodeStringLatin1, 3, {0xE9, 0, 0, 0}, false, u"\u00E9"},
      {"UTF-8 pair C3 A9", decodeStringUtf8, 3, {0xC3, 0xA9, 0, 0}, false, u"\u00E9"},
      {"UTF-8 stray bytes 80 and FF", decodeStringUtf8, 3, {0x80, 0xFF, 0, 0}, false, u"\u0080\u00FF"},
      {"UTF-8 four-byte sequence", decodeStringUtf8, 4, {0xF0, 0x9F, 0x98, 0x80, 0}, false,
       u"\U0001F600"},
      {"Latin-1 80 and FF", decodeStringLatin1, 3, {0x80, 0xFF, 0, 0}, false, u"\u0080\u00FF"},
      {"Date", decodeStringLatin1, 10, textBytes("2024-01-31") + Bytes{0}, false, u"2024-01-31"},
      {"Time", decodeStringLatin1, 8, textBytes("23:59:58") + Bytes{0}, false, u"23:59:58"},
      {"DateTime", decodeStringLatin1, 19, textBytes("2024-01-31 23:59:58") + Bytes{0}, false,
       u"2024-01-31 23:59:58"},
      {"200 bytes (two-byte prefix)", decodeStringUtf8, 200, Bytes(200, 'x') + Bytes{0}, false,
       std::u16string(200, u'x')},
      {"200 bytes (two-byte prefix), Latin-1", decodeStringLatin1, 200, Bytes(200, 0xFC) + Bytes{0},
       false, std::u16string(200, u'\u00FC')},
      {"WString ends at a zero unit", decodeWString, 6, {'a', 0, 'b', 0, 0, 0, 0}, false, u"ab"},
      {"WString fills the field", decodeWString, 6, {'a', 0, 'b', 0, 'c', 0, 0}, false, u"abc"},
      {"WString zero low byte is no end", decodeWString, 6, {0, 1, 'x', 0, 0, 0, 0}, false, u"\u0100x"},
      {"WString surrogate pair copied", decodeWString, 6, {0x3D, 0xD8, 0x00, 0xDE, 0, 0, 0}, false,
       u"\U0001F600"},
      {"WString empty", decodeWString, 6, {0, 0, 'b', 0, 0, 0, 0}, false, u""},
      {"WString null flag", decodeWString, 6, {'a', 0, 'b', 0, 'c', 0, 1}, true, u""},
  };
  const int column = 1;
  for (const FixedTextCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The arena can start over between cases because decodeText has already copied the previous
    // text out.
    action.rowBuffer.reset();
    action.fieldSizes[column] = c.size;
    const Text text = decodeText(c.decoder, c.bytes.data(), column);
    EXPECT_EQ(text.missing, c.missing);
    if (!c.missing) {
      // Compared inside EXPECT_TRUE so that a failure prints the decoded text as readable UTF-8.
      EXPECT_TRUE(text.units == c.text) << QString::fromStdU16String(text.units).toStdString();
    }
  }
}

// ---- Variable-length values -------------------------------------------------------------------

// A record whose variable slot is column 1, at offset 4 behind a 4-byte field, so that the slot's
// offset word counts from the slot, not from the record: fixed part 8 bytes, the length V, then
// the variable part. The record lies inside a larger buffer with bytes before and after it, as in
// the reader's data buffer, so that a value running past the record finds readable bytes.
const int slotColumn = 1;
const int slotOffset = 4;
const int fixedPart = 8;
const int varStart = fixedPart + 4;

class VariableTest : public DecoderTest {
 protected:

  // Lays out the record and points the action at it; returns the slot.
  const unsigned char* setRecord(uint32_t word, const Bytes& varPart) {
    // The bytes around the record look like valid headers on purpose: 0x01 announces an empty
    // value and 0x03 a value of one byte. A decoder that skipped a bounds check would therefore
    // succeed quietly instead of crashing, and the test would see it.
    buffer.assign(16, 0x01);
    Bytes record(varStart, 'Z');
    std::memcpy(record.data() + slotOffset, &word, 4);
    const int32_t v = static_cast<int32_t>(varPart.size());
    std::memcpy(record.data() + fixedPart, &v, 4);
    record = record + varPart;
    buffer = buffer + record + Bytes(300, 0x03);  // the next record's bytes
    action.fixedSize = fixedPart;
    // Set only after buffer has its final contents, since the concatenation above may move its
    // storage.
    action.recordStart = buffer.data() + 16;
    action.recordEnd = action.recordStart + record.size();
    return action.recordStart + slotOffset;
  }

  Bytes buffer;
};

// A value elsewhere: three bytes of padding, then header and value, pointed at from the slot.
struct Var {
  uint32_t word;
  Bytes varPart;
};
// The top four bits of the word hold the length and the low bytes the value: 0x20006261 is two
// bytes, 61 62. The words 0 and 1 are special and stand for empty and missing. The variable part
// is empty, so V is 0.
Var inSlot(uint32_t word) { return {word, {}}; }
Var elsewhere(const Bytes& headerAndValue) {
  // The word is 12 - 4 + 3 = 11, and slot offset 4 plus 11 is byte 15, just behind the padding.
  // Counted from the record's start it would hit byte 11, the last byte of V, so a wrong base
  // shows up.
  return {varStart - slotOffset + 3, Bytes{0xCC, 0xCC, 0xCC} + headerAndValue};
}
// A header word announcing the value's length, then the value.
Bytes longValue(const Bytes& value) {
  // Doubling leaves bit 0 clear, which marks the 4-byte form; a 1-byte header is length * 2 + 1
  // and thus odd. For 256 bytes the word is 0x200, stored as 00 02 00 00.
  const uint32_t header = static_cast<uint32_t>(value.size()) << 1;
  Bytes bytes(4);
  std::memcpy(bytes.data(), &header, 4);
  return bytes + value;
}

Bytes pattern(int n) {
  Bytes bytes(n);
  // Letters only, so there is no zero byte to end the text early and UTF-8 and Latin-1 give the
  // same units. The cycle of 26 makes a shifted or repeated piece visible.
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>('a' + i % 26);
  return bytes;
}

// Two upper-case digits per byte, high half first: 12 AB gives 0x12AB. No bytes give 0x alone,
// which is what a blob with a zero-length header decodes to; a slot word of 0 gives an empty text
// instead.
std::u16string hexText(const Bytes& bytes) {
  const char digits[] = "0123456789ABCDEF";
  std::u16string text = u"0x";
  for (unsigned char b : bytes) {
    text += static_cast<char16_t>(digits[b >> 4]);
    text += static_cast<char16_t>(digits[b & 15]);
  }
  return text;
}

struct VarCase {
  const char* name;
  FieldDecoder decoder;
  Var var;
  bool missing;
  std::u16string text;
};

TEST_F(VariableTest, Values) {
  const Bytes bytes256 = pattern(256);
  const std::u16string text256 = latin1Units(std::string(bytes256.begin(), bytes256.end()));
  Bytes bytes200(200);
  // Because 37 is odd, the 200 bytes are all different modulo 256, so a byte that is swapped,
  // skipped or read twice changes the text.
  for (int i = 0; i < 200; ++i) bytes200[i] = static_cast<unsigned char>(i * 37 + 5);
  // Odd headers are read as length * 2 + 1: 0x07 is 3 bytes, 0x11 is 8. A V_WString in the slot is
  // one unit whatever its length bits say, so lengths 1 and 3 both give A; elsewhere a leftover
  // odd byte is dropped, so 5 bytes give two units and 1 byte gives none.
  const std::vector<VarCase> cases = {
      // V_String, UTF-8.
      {"word 0 is empty", decodeVStringUtf8, inSlot(0), false, u""},
      {"word 1 is missing", decodeVStringUtf8, inSlot(1), true, u""},
      {"short 61 62 00 20", decodeVStringUtf8, inSlot(0x20006261), false, u"ab"},
      {"short of one byte", decodeVStringUtf8, inSlot(0x10000061), false, u"a"},
      {"short of three bytes", decodeVStringUtf8, inSlot(0x30636261), false, u"abc"},
      {"short UTF-8 pair", decodeVStringUtf8, inSlot(0x2000A9C3), false, u"\u00E9"},
      {"header byte 0x07", decodeVStringUtf8, elsewhere({0x07, 'a', 'b', 'c'}), false, u"abc"},
      {"header word 0x00000200", decodeVStringUtf8, elsewhere(Bytes{0x00, 0x02, 0x00, 0x00} + bytes256),
       false, text256},
      {"61 00 00 gives a", decodeVStringUtf8, elsewhere({0x07, 'a', 0, 0}), false, u"a"},
      {"header length 0", decodeVStringUtf8, elsewhere({0x01}), false, u""},
      {"four-byte sequences", decodeVStringUtf8,
       elsewhere({0x11, 0xF0, 0x9F, 0x98, 0x80, 0xF0, 0x9F, 0x98, 0x80}), false, u"\U0001F600\U0001F600"},
      {"UTF-8 stray byte", decodeVStringUtf8, elsewhere({0x05, 0xBF, 'z'}), false, u"\u00BFz"},
      // V_String, Latin-1.
      {"Latin-1 word 0", decodeVStringLatin1, inSlot(0), false, u""},
      {"Latin-1 word 1", decodeVStringLatin1, inSlot(1), true, u""},
      {"Latin-1 short E9", decodeVStringLatin1, inSlot(0x100000E9), false, u"\u00E9"},
      {"Latin-1 short of three bytes", decodeVStringLatin1, inSlot(0x30636261), false, u"abc"},
      {"Latin-1 E9 74 E9", decodeVStringLatin1, elsewhere({0x07, 0xE9, 0x74, 0xE9}), false,
       u"\u00E9t\u00E9"},
      {"Latin-1 header word", decodeVStringLatin1, elsewhere(Bytes{0x00, 0x02, 0x00, 0x00} + bytes256),
       false, text256},
      {"Latin-1 header length 0", decodeVStringLatin1, elsewhere({0x01}), false, u""},
      // V_WString.
      {"WString word 0", decodeVWString, inSlot(0), false, u""},
      {"WString word 1", decodeVWString, inSlot(1), true, u""},
      {"WString short, length bits 1", decodeVWString, inSlot(0x10000041), false, u"A"},
      {"WString short, length bits 3", decodeVWString, inSlot(0x30630041), false, u"A"},
      {"WString short unit 20AC", decodeVWString, inSlot(0x200020AC), false, u"\u20AC"},
      {"WString two units", decodeVWString, elsewhere({0x09, 'a', 0, 'b', 0}), false, u"ab"},
      {"WString odd byte count", decodeVWString, elsewhere({0x0B, 'a', 0, 'b', 0, 'c'}), false, u"ab"},
      {"WString one byte", decodeVWString, elsewhere({0x03, 'a'}), false, u""},
      {"WString header word", decodeVWString, elsewhere(longValue(Bytes(300, 0x30))), false,
       std::u16string(150, u'\u3030')},
      // Blob and SpatialObj.
      {"Blob word 0", decodeBlobHex, inSlot(0), false, u""},
      {"Blob word 1", decodeBlobHex, inSlot(1), true, u""},
      {"Blob byte 1F", decodeBlobHex, inSlot(0x1000001F), false, u"0x1F"},
      {"Blob bytes 12 AB", decodeBlobHex, inSlot(0x2000AB12), false, u"0x12AB"},
      {"Blob byte 80", decodeBlobHex, inSlot(0x10000080), false, u"0x80"},
      {"Blob three bytes", decodeBlobHex, inSlot(0x30F00A01), false, u"0x010AF0"},
      {"Blob empty elsewhere", decodeBlobHex, elsewhere({0x01}), false, u"0x"},
      {"Blob elsewhere", decodeBlobHex, elsewhere({0x07, 0x00, 0x9C, 0xFF}), false, u"0x009CFF"},
      {"Blob 200 bytes", decodeBlobHex, elsewhere(longValue(bytes200)), false, hexText(bytes200)},
  };
  for (const VarCase& c : cases) {
    SCOPED_TRACE(c.name);
    action.rowBuffer.reset();
    // The slot itself is passed as the field, as the decoder counts the offset from it; the bounds
    // come from the action.
    const unsigned char* slotAt = setRecord(c.var.word, c.var.varPart);
    LogCapture log;
    const Text text = decodeText(c.decoder, slotAt, slotColumn);
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(text.missing, c.missing);
    if (!c.missing) {
      EXPECT_TRUE(text.units == c.text) << QString::fromStdU16String(text.units).toStdString();
    }
  }
}

// Both results are compared by address: these values must use the shared cells and take no block
// from the arena.
TEST_F(VariableTest, EmptyAndMissingAreTheStaticCells) {
  for (FieldDecoder decoder : {decodeVStringUtf8, decodeVStringLatin1, decodeVWString, decodeBlobHex}) {
    EXPECT_FALSE(decoder(&action, cells, setRecord(0, {}), slotColumn));
    EXPECT_EQ(cells[slotColumn], emptyTextCell);
    EXPECT_FALSE(decoder(&action, cells, setRecord(1, {}), slotColumn));
    EXPECT_EQ(cells[slotColumn], missingCell);
  }
}

// The prefix holds the number of units plus one, seven bits to a byte, lowest first, with the high
// bit on the last byte. One blob byte gives 0x1F, 4 units, count 5, byte 0x85. For 200 bytes there
// are 402 units and the count 403 = 3 * 128 + 19 gives 0x13 0x83.
TEST_F(VariableTest, BlobPrefixes) {
  Bytes bytes200(200, 0x5A);
  const struct {
    Var var;
    Bytes prefix;
  } cases[] = {
      {inSlot(0x1000001F), {0x85}},
      {inSlot(0x2000AB12), {0x87}},
      {inSlot(0x30000000 | 0x010203), {0x89}},
      {elsewhere(longValue(bytes200)), {0x13, 0x83}},  // count 403
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix.size());
    EXPECT_FALSE(decodeBlobHex(&action, cells, setRecord(c.var.word, c.var.varPart), slotColumn));
    int prefixBytes = 0;
    readTextCount(cells[slotColumn], &prefixBytes);
    EXPECT_EQ(Bytes(cells[slotColumn], cells[slotColumn] + prefixBytes), c.prefix);
  }
}

// Offsets and lengths that leave the record's variable part, and short lengths above 3.
TEST_F(VariableTest, ValuesOutsideTheVariablePartFail) {
  // 12 - 4 = 8, the smallest offset that a valid slot word can hold; the rows with 3 and 4 point
  // before it, into the slot and onto V.
  const uint32_t toVar = varStart - slotOffset;  // the slot word of the variable part's first byte
  const struct {
    const char* name;
    Var var;
  } cases[] = {
      {"header at the record's end", {toVar + 4, {0x01, 0x01, 0x01, 0x01}}},
      {"header far past the record", {0x0FFFFFF0, {0x01}}},
      {"header inside the slot", {3, Bytes(200, 0x01)}},
      // V = 5 reads as a one-byte header of a 2-byte value lying inside the record.
      {"header on the length word", {4, {0x01, 0x01, 0x01, 0x01, 0x01}}},
      {"bit 31 set", {0x80000000u | toVar, {0x01}}},
      {"bit 30 set, length bits clear", {0x40000000u | toVar, {0x01}}},
      {"header byte longer than the rest", elsewhere({0x09, 'a', 'b', 'c'})},
      {"header word cut by the record's end", elsewhere({0x00, 0x02})},
      {"header word longer than the rest", elsewhere(Bytes{0x00, 0x02, 0x00, 0x00} + Bytes(255, 'a'))},
      {"header word of the largest length", elsewhere({0xFE, 0xFF, 0xFF, 0xFF, 'a'})},
      {"short length 6", inSlot(0x60006261)},
      {"short length 5", inSlot(0x50006261)},
      {"short length 7", inSlot(0x70006261)},
  };
  const char* message = "Error: invalid variable-length data at line 5, column 1";
  action.recordsRead = 5;
  // The spatial decoder is in this list although an invalid shape only gives it a missing cell: a
  // value outside the record's variable part is an error for it as well.
  for (FieldDecoder decoder :
       {decodeVStringUtf8, decodeVStringLatin1, decodeVWString, decodeBlobHex, decodeSpatialGeoJson}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const unsigned char* slotAt = setRecord(c.var.word, c.var.varPart);
      LogCapture log;
      EXPECT_TRUE(decoder(&action, cells, slotAt, slotColumn));
      EXPECT_EQ(log.lines(), QStringList() << QString::fromLatin1(message));
    }
  }
}

// A value that fits the record but not a text cell fails before any block is sized for it. The
// record is reserved address space: only its first page is readable, and the decoders must not
// touch the value.
TEST_F(VariableTest, ValueTooLongForATextFails) {
  const size_t reserved = size_t(1) << 30;
  void* map = mmap(nullptr, reserved, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (map == MAP_FAILED) GTEST_SKIP() << "cannot reserve 1 GiB of address space";
  // Only the slot, the header and the first bytes of the value fit this page. A decoder that reads
  // further into the value hits unreadable memory and crashes the test.
  ASSERT_EQ(mprotect(map, 4096, PROT_READ | PROT_WRITE), 0);
  unsigned char* record = static_cast<unsigned char*>(map);
  const uint32_t slotWord = varStart - slotOffset;
  // The lengths are in bytes and are chosen by the text they would make: 600000000 bytes of
  // V_WString are 300000000 units, and 140000000 blob bytes need 280000002 characters with the
  // leading 0x.
  const struct {
    FieldDecoder decoder;
    uint32_t length;
  } cases[] = {
      {decodeVStringUtf8, 300000000u},
      {decodeVStringLatin1, 300000000u},
      {decodeVWString, 600000000u},
      {decodeBlobHex, 140000000u},
  };
  action.recordsRead = 9;
  for (const auto& c : cases) {
    std::memset(record, 'Z', varStart);
    std::memcpy(record + slotOffset, &slotWord, 4);
    const uint32_t header = c.length << 1;
    std::memcpy(record + varStart, &header, 4);
    action.fixedSize = fixedPart;
    action.recordStart = record;
    // The end covers the whole announced value, so the bounds check passes and the length check is
    // what fails. The longest case, 600000016 bytes, stays inside the reserved 1 GiB.
    action.recordEnd = record + varStart + 4 + c.length;
    LogCapture log;
    EXPECT_TRUE(c.decoder(&action, cells, record + slotOffset, slotColumn));
    EXPECT_EQ(log.lines(), QStringList() << "Error: variable-length value too long at line 9, column 1");
  }
  // A SpatialObj value of 45 million points: its GeoJSON text, at least 6 characters a point,
  // would pass a text cell's limit. It is no geometry: the cell is missing, the run goes on, and
  // the column's first such value is logged.
  const int32_t type = 8, count = 45000000;
  // 40 bytes are the type (4), the bounding box (32) and the point count (4); each point takes 16.
  // That makes 720000040 bytes, which fits the reservation, and its double still fits the 32-bit
  // header.
  const uint32_t length = 40 + 16 * count;
  const uint32_t header = length << 1;
  std::memcpy(record + varStart, &header, 4);
  std::memcpy(record + varStart + 4, &type, 4);
  // The count lies behind the type and the box, at 4 + 32. The box is not written and reads as
  // zeros, as fresh anonymous memory does.
  std::memcpy(record + varStart + 4 + 36, &count, 4);
  action.recordEnd = record + varStart + 4 + length;
  // The warning names the column instead of giving its number, so the output row needs its names
  // before the decoder runs; Shape is at index 1, the slot's column.
  action.getOutputRowForOutputPin(0)->setNumberOfColumns(columns);
  action.getOutputRowForOutputPin(0)->setColName({"A", "Shape", "C", "D"});
  LogCapture log;
  EXPECT_FALSE(decodeSpatialGeoJson(&action, cells, record + slotOffset, slotColumn));
  EXPECT_EQ(cells[slotColumn], missingCell);
  EXPECT_EQ(log.lines(), QStringList() << "Warning: invalid SpatialObj value at line 9 in column 'Shape': it and "
                                          "any later invalid value of the column are missing");
  munmap(map, reserved);
}

// A skipped field must leave the pointer as it was set beforehand. The fixture has set no record
// bounds, so the word 7 must not be followed as an offset either.
TEST_F(DecoderTest, SkipFieldLeavesTheCell) {
  cells[0] = staticCell(missingCell);
  const unsigned char bytes[4] = {0x07, 0, 0, 0};
  EXPECT_FALSE(skipField(&action, cells, bytes, 0));
  EXPECT_EQ(cells[0], missingCell);
}

}  // namespace
