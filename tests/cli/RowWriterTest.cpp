// RowWriter's number and key texts, called directly: every number must read back to the same
// double, in the shortest digits; the whole-number and short-decimal paths are checked against
// to_chars on random values of the kinds that take them, and the digit-group edges by example.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "cli/outputs/OutputBuffer.h"
#include "cli/outputs/RowWriter.h"
#include "host/OneRow.h"
#include "tests/support/NumberDigits.h"

namespace {

// The CSV text of one cell of a number ('F') or key ('K') column.
std::string cellText(const void* value, MetaTypeColumn type) {
  char* bytes = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&bytes, &size);
  {
    // A small buffer: one is made per value, 200,000 times in the random test.
    extraio::OutputBuffer out(memory, 256);
    extraio::RowWriter writer(&out, extraio::OutputFormat::Csv);
    OneRow row;
    row.setNumberOfColumns(1);
    row.setColName({QStringLiteral("n")});
    row.setMetaType(0, MetaInfo(type, -1));
    unsigned char cell[8];
    memcpy(cell, value, type == MetaKey ? 4 : 8);
    row.getAllColForWrite()[0] = cell;
    writer.writeRow(row);
  }
  fclose(memory);
  std::string text(bytes, size);
  free(bytes);
  // "n\n" then the value and "\n".
  return text.substr(2, text.size() - 3);
}

std::string numberText(double value) { return cellText(&value, MetaNumber); }

TEST(RowWriterNumbers, Texts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1000000, "1000000"},
      {-42, "-42"},
      {9007199254740991.0, "9007199254740991"},
      {9007199254740992.0, "9007199254740992"},
      {1e300, "1e+300"},
      {0.1, "0.1"},
      {-1234.567, "-1234.567"},
      {0.000001, "0.000001"},
      {999.999999, "999.999999"},
      {-100.5, "-100.5"},
      {10.000001, "10.000001"},
      {-96.679688, "-96.679688"},
      {7.05, "7.05"},
      {1000.000001, "1000.000001"},
      {-73.9857123, "-73.9857123"},
      {12345.12345678, "12345.12345678"},
      {0.00000001, "1e-08"},
      {-0.00000012, "-1.2e-07"},
      {0.0012345678, "0.0012345678"},
      {0.0000001, "1e-07"},
      {std::numeric_limits<double>::denorm_min(), "5e-324"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      // Whole numbers around the eight-digit groups they are written in.
      {7, "7"},
      {10, "10"},
      {99999999, "99999999"},
      {100000000, "100000000"},
      {-1000000000000001.0, "-1000000000000001"},
      {1000000000000000.0, "1000000000000000"},
      // Decimals: leading and trailing zeros of the six decimal places, and values too large
      // for all six (taken one place at a time).
      {0.05, "0.05"},
      {-0.000123, "-0.000123"},
      {100.25, "100.25"},
      {12345678.123456, "12345678.123456"},
      {1234567890.5, "1234567890.5"},
      {-1234567890.123, "-1234567890.123"},
  };
  for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.text;
}

TEST(RowWriterNumbers, KeyTexts) {
  struct Case {
    uint32_t key;
    const char* text;
  } cases[] = {
      {0, "0"}, {9, "9"}, {99999999, "99999999"}, {100000000, "100000000"},
      {4294967294u, "4294967294"}, {0xFFFFFFFFu, "\"\""},  // all bits set: missing, "" in a table of one column
  };
  for (const Case& c : cases) EXPECT_EQ(cellText(&c.key, MetaKey), c.text) << c.text;
}

// The value's text reads back to it, sign included, in the digits of std::to_chars' shortest form.
void expectShortest(double value) {
  std::string text = numberText(value);
  double back = std::strtod(text.c_str(), nullptr);
  ASSERT_TRUE(back == value || (value == 0 && back == 0)) << text << " from " << value;
  ASSERT_EQ(std::signbit(back), std::signbit(value)) << text;
  char shortest[64];
  *std::to_chars(shortest, shortest + sizeof shortest, value).ptr = 0;
  ASSERT_EQ(digitsOf(text), digitsOf(shortest)) << text << " against " << shortest;
}

TEST(RowWriterNumbers, RandomValuesReadBackInShortestDigits) {
  std::mt19937_64 random(12345);
  for (int i = 0; i < 200000; ++i) {
    double value;
    switch (i % 4) {
      case 0:  // money and measures: up to six decimals
        value = static_cast<double>(static_cast<long long>(random() % 2000000000001ull) - 1000000000000ll) /
                std::pow(10.0, static_cast<double>(random() % 7));
        break;
      case 1:  // whole numbers
        value = static_cast<double>(static_cast<long long>(random() >> 10)) * ((random() & 1) ? 1 : -1);
        break;
      case 2: {  // any bit pattern that is a finite number
        uint64_t bits = random();
        memcpy(&value, &bits, 8);
        if (!std::isfinite(value)) value = 1.5;
        break;
      }
      default:  // small values with few digits
        value = static_cast<double>(random() % 100000) / 1e6 / std::pow(10.0, static_cast<double>(random() % 4));
    }
    expectShortest(value);
    if (HasFatalFailure()) return;
  }
}

// Coordinates and measures below 1000 with up to six decimals (the three-digit-group path), seven
// and eight (GPS coordinates), and the decimals just beyond, which take the other paths.
TEST(RowWriterNumbers, RandomValuesBelowAThousandReadBackInShortestDigits) {
  std::mt19937_64 random(2026);
  for (int i = 0; i < 300000; ++i) {
    const int decimals = 1 + static_cast<int>(random() % 9);
    const long long units = static_cast<long long>(random() % 2000000000ull) - 1000000000ll;
    const double value = static_cast<double>(units) / std::pow(10.0, decimals);
    expectShortest(value);
    if (HasFatalFailure()) return;
    // Where std::to_chars writes seven or more decimals in fixed form, the text is its own.
    char shortest[64];
    *std::to_chars(shortest, shortest + sizeof shortest, value).ptr = 0;
    const char* point = std::strchr(shortest, '.');
    if (point && !std::strchr(shortest, 'e') && std::strlen(point + 1) >= 7) {
      ASSERT_EQ(numberText(value), shortest);
    }
  }
}

}  // namespace
