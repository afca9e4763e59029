// The text readers for dates, times, date-times, Int64 and decimal digits, over tables of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli/outputs/parquet/ColumnDef.h"
#include "cli/outputs/parquet/DecimalText.h"
#include "cli/outputs/parquet/ValueText.h"

using namespace extraio::parquet;

namespace {

// Each text with the value it gives, or no value (refused).
struct Case {
  std::string text;
  bool ok;
  // Days, milliseconds, microseconds or the integer itself, depending on the test. It is compared
  // only where ok is true, so the 0 in refused cases is a filler.
  int64_t value;
};

// Values are days from 1970-01-01, negative before it. The leap rule is pinned from both sides:
// 2000-02-29 is day 11016 with March 1 at 11017, while 1900-02-29 is refused because a century
// must divide by 400. Fields have fixed widths, so a one-digit month or a space at either end is
// refused.
TEST(ValueText, Dates) {
  std::vector<Case> cases = {
      {"1970-01-01", true, 0},        {"1970-01-02", true, 1},        {"1969-12-31", true, -1},
      {"2000-03-01", true, 11017},    {"2000-02-29", true, 11016},    {"0001-01-01", true, -719162},
      {"9999-12-31", true, 2932896},  {"2023-02-29", false, 0},       {"1900-02-29", false, 0},
      {"2000-02-30", false, 0},       {"2023-04-31", false, 0},       {"2023-13-01", false, 0},
      {"2023-00-10", false, 0},       {"2023-01-00", false, 0},       {"0000-01-01", false, 0},
      {"2023-1-01", false, 0},        {"2023-01-01 ", false, 0},      {" 2023-01-01", false, 0},
      {"2023/01/01", false, 0},       {"", false, 0},                 {"2023-01-0x", false, 0},
  };
  for (const Case& c : cases) {
    // No case expects 12345, so a reader that returns true without storing its result fails the
    // comparison below.
    int32_t days = 12345;
    EXPECT_EQ(parseDate(c.text.data(), c.text.size(), &days), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(days, c.value) << c.text;
    }
  }
}

// Values are milliseconds from midnight: 01:02:03.04 is 3600000 + 120000 + 3000 + 40 = 3723040. A
// fraction may have one to nine digits, and those past the third are cut off, not rounded.
TEST(ValueText, Times) {
  std::vector<Case> cases = {
      {"00:00:00", true, 0},           {"23:59:59", true, 86399000},      {"12:00:00.5", true, 43200500},
      {"01:02:03.04", true, 3723040},  {"12:00:00.123456789", true, 43200123},
      {"23:59:59.999", true, 86399999}, {"24:00:00", false, 0},           {"12:60:00", false, 0},
      {"12:00:60", false, 0},          {"12:00", false, 0},               {"12:00:00.", false, 0},
      {"12:00:00.1234567890", false, 0}, {"12:00:00,5", false, 0},        {"1:00:00", false, 0},
      {"12:00:00 ", false, 0},         {"12:00:0a", false, 0},            {"", false, 0},
  };
  for (const Case& c : cases) {
    int32_t millis = 12345;
    EXPECT_EQ(parseTime(c.text.data(), c.text.size(), &millis), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(millis, c.value) << c.text;
    }
  }
}

TEST(ValueText, DateTimes) {
  std::vector<Case> cases = {
      {"1970-01-01 00:00:00", true, 0},
      {"1969-12-31 23:59:59.5", true, -500000},
      {"2000-01-01 00:00:00.000001", true, 946684800000001},
      {"2000-01-01 00:00:00.0000019", true, 946684800000001},  // below a microsecond: truncated
      {"9999-12-31 23:59:59.999999", true, 253402300799999999},
      {"0001-01-01 00:00:00", true, -62135596800000000},
      {"1970-01-01T00:00:00", false, 0},
      {"1970-01-01", false, 0},
      {"1970-01-01 24:00:00", false, 0},
      {"1970-01-01  00:00:00", false, 0},
      {"1970-02-30 00:00:00", false, 0},
  };
  for (const Case& c : cases) {
    int64_t micros = 12345;
    EXPECT_EQ(parseDateTime(c.text.data(), c.text.size(), &micros), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(micros, c.value) << c.text;
    }
  }
}

// The minimum's magnitude is one more than INT64_MAX, so it cannot be read as a positive int64 and
// then negated. 9007199254740993 is 2^53 + 1, which a detour through double would round.
TEST(ValueText, Int64Digits) {
  std::vector<Case> cases = {
      {"0", true, 0},    {"-0", true, 0},  {"+5", true, 5},
      {"9223372036854775807", true, INT64_MAX},  {"-9223372036854775808", true, INT64_MIN},
      {"9007199254740993", true, 9007199254740993}, {"0009", true, 9},
      {"9223372036854775808", false, 0}, {"-9223372036854775809", false, 0}, {"99999999999999999999", false, 0},
      {"", false, 0},     {"-", false, 0},  {"1e5", false, 0}, {" 1", false, 0}, {"1.0", false, 0}, {"0x10", false, 0},
  };
  for (const Case& c : cases) {
    int64_t value = 12345;
    EXPECT_EQ(parseInt64(c.text.data(), c.text.size(), &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

// Decimal text of a 128-bit value, which std::to_string does not take. Digits come out lowest
// first and go in at the front; zero is handled apart because the loop would leave it empty.
std::string digitsOf(__int128 v) {
  if (v == 0) return "0";
  bool negative = v < 0;
  // Negating in the unsigned type stays defined even for the smallest value, whose magnitude has
  // no signed counterpart.
  unsigned __int128 u = negative ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string out;
  while (u) {
    out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  }
  return negative ? "-" + out : out;
}

// The unscaled value is the number times 10^scale, so "1.5" at scale 2 gives 150. The precision
// limits the digits after that scaling: "1234.5" becomes 123450, six digits where five are
// allowed, and is TooLarge. A nonzero digit beyond the scale, as in "1.234", is TooPrecise.
TEST(ValueText, DecimalDigitsIntoUnscaledValues) {
  struct DecimalCase {
    int precision, scale;
    std::string text;
    DecimalResult result;
    // Held as text since C++ has no 128-bit literals; digitsOf brings the parsed value into the
    // same form.
    std::string unscaled;
  };
  // The largest magnitude of precision 38, which still fits a signed 128-bit integer. At scale 1
  // the same digits would need a 39th and are refused.
  const std::string nines38(38, '9');
  std::vector<DecimalCase> cases = {
      {5, 2, "123.45", DecimalResult::Ok, "12345"},
      {5, 2, "1.5", DecimalResult::Ok, "150"},
      {5, 2, "-0.01", DecimalResult::Ok, "-1"},
      {5, 2, "+7", DecimalResult::Ok, "700"},
      {5, 2, "1.230", DecimalResult::Ok, "123"},       // extra zeros after the scale are exact
      {5, 2, ".5", DecimalResult::Ok, "50"},
      {5, 2, "5.", DecimalResult::Ok, "500"},
      {5, 2, "-0", DecimalResult::Ok, "0"},
      {10, 0, std::string(60, '0') + "1", DecimalResult::Ok, "1"},  // leading zeros do not count
      {38, 0, nines38, DecimalResult::Ok, nines38},
      {38, 0, "-" + nines38, DecimalResult::Ok, "-" + nines38},
      {38, 10, nines38.substr(0, 28) + "." + nines38.substr(0, 10), DecimalResult::Ok, nines38},
      {5, 2, "1234.5", DecimalResult::TooLarge, ""},
      {38, 0, "1" + nines38, DecimalResult::TooLarge, ""},
      {38, 1, nines38, DecimalResult::TooLarge, ""},
      {5, 2, "1.234", DecimalResult::TooPrecise, ""},
      {38, 10, "0.00000000001", DecimalResult::TooPrecise, ""},
      {5, 2, "", DecimalResult::NotANumber, ""},
      {5, 2, ".", DecimalResult::NotANumber, ""},
      {5, 2, "-", DecimalResult::NotANumber, ""},
      {5, 2, "1e3", DecimalResult::NotANumber, ""},
      {5, 2, "1.2.3", DecimalResult::NotANumber, ""},
      {5, 2, " 1", DecimalResult::NotANumber, ""},
      {5, 2, "--1", DecimalResult::NotANumber, ""},
  };
  for (const DecimalCase& c : cases) {
    __int128 unscaled = 0;
    EXPECT_EQ(parseDecimal(c.text.data(), c.text.size(), c.precision, c.scale, &unscaled), c.result)
        << c.text << " as DECIMAL(" << c.precision << "," << c.scale << ")";
    if (c.result == DecimalResult::Ok) {
      EXPECT_EQ(digitsOf(unscaled), c.unscaled) << c.text;
    }
  }
}

TEST(ValueText, DecimalBytesAreBigEndianTwosComplement) {
  auto hex = [](__int128 v, int width) {
    // Sixteen bytes hold a whole __int128, so width must not exceed 16.
    char bytes[16];
    decimalBigEndian(v, width, bytes);
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < width; ++i) {
      // Without the cast, a byte of 0x80 or more could be a negative char, and the shift would
      // give a negative index. The mask on the next line yields 0 to 15 either way.
      out += digits[static_cast<unsigned char>(bytes[i]) >> 4];
      out += digits[bytes[i] & 15];
    }
    return out;
  };
  // Builds 10^38 - 1 digit by digit, as no literal is wide enough.
  __int128 max38 = 0;
  for (int i = 0; i < 38; ++i) max38 = max38 * 10 + 9;
  // A negative value fills its unused high bytes with FF, a positive one with 00. The last two
  // cases are each other's complement plus one, which is why the trailing run of F turns into
  // zeros ending in 1.
  EXPECT_EQ(hex(-1, 5), "FFFFFFFFFF");
  EXPECT_EQ(hex(256, 2), "0100");
  EXPECT_EQ(hex(max38, 16), "4B3B4CA85A86C47A098A223FFFFFFFFF");
  EXPECT_EQ(hex(-max38, 16), "B4C4B357A5793B85F675DDC000000001");
  // The width of a FIXED_LEN_BYTE_ARRAY decimal: the fewest bytes that hold 10^precision - 1.
  std::vector<std::pair<int, int>> widths = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {9, 4}, {10, 5}, {18, 8}, {19, 9}, {38, 16}};
  // One bit goes to the sign, so the limit for n bytes is 2^(8n-1) - 1. Precision 2 needs 99,
  // within 127, and takes one byte; precision 3 needs 999 and takes two. Precision 10 needs
  // 9999999999, above 2147483647, and so moves from four bytes to five.
  for (auto [precision, bytes] : widths) EXPECT_EQ(decimalBytes(precision), bytes) << precision;
}

}  // namespace
