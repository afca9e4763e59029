// The number texts against std::to_chars on doubles of every exponent: from 0.001 on every text is
// to_chars' own (whole numbers up to 2^53 in its fixed form), below it the same digits, read back
// to the same double.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "host/NumberText.h"
#include "tests/support/NumberDigits.h"

namespace {

std::string textOf(double value) {
  char text[numberText::maxBytes];
  return std::string(text, numberText::writeFinite(text, value));
}

double fromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

void expectToCharsText(double value) {
  const std::string text = textOf(value);
  char reference[64];
  const double a = std::fabs(value);
  const bool whole = a <= 9007199254740992.0 && a == std::floor(a);
  char* end = whole ? std::to_chars(reference, reference + sizeof reference, value, std::chars_format::fixed).ptr
                    : std::to_chars(reference, reference + sizeof reference, value).ptr;
  const std::string shortest(reference, end);
  if (a >= 0.001 || whole) {
    ASSERT_EQ(text, shortest) << std::hexfloat << value;
  } else {
    ASSERT_EQ(digitsOf(text), digitsOf(shortest)) << text << " against " << shortest;
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
  }
}

TEST(NumberText, Texts) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1 + 0.2, "0.30000000000000004"},
      {-1.0 / 3, "-0.3333333333333333"},
      {2.0 / 3, "0.6666666666666666"},
      {-122.41941550000001, "-122.41941550000001"},
      {0.001, "0.001"},
      {0.0012345678901234567, "0.0012345678901234567"},
      {98765432109876.55, "98765432109876.55"},
      {1.0000000000000002, "1.0000000000000002"},
      {0.9999999999999999, "0.9999999999999999"},
      {4503599627370495.5, "4503599627370495.5"},
      {0.000999, "0.000999"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.value), c.text) << c.text;
}

// Edge values: powers of two and ten and their neighbours (a power of two has the nearer double
// below it), whole numbers around 2^53, the smallest and largest normal and subnormal numbers.
TEST(NumberText, EdgeValuesAreToCharsTexts) {
  std::vector<double> values = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(), 9007199254740992.0, 9007199254740993.0,
                                9007199254740991.0, 9007199254740990.5, 4503599627370496.5, 0.001, 1e14};
  for (int e = -1074; e <= 1023; ++e) values.push_back(std::ldexp(1.0, e));
  for (int e = -323; e <= 308; ++e) values.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
  for (uint64_t m = 0; m < 64; ++m) values.push_back(fromBits(m));  // subnormals
  const size_t base = values.size();
  for (size_t i = 0; i < base; ++i) {
    values.push_back(std::nextafter(values[i], 0.0));
    values.push_back(std::nextafter(values[i], std::numeric_limits<double>::infinity()));
  }
  for (double v : values) {
    if (!std::isfinite(v)) continue;
    expectToCharsText(v);
    if (HasFatalFailure()) return;
    expectToCharsText(-v);
    if (HasFatalFailure()) return;
  }
}

// Every exponent, random significands (and those of the fewest and most bits set), and decimals of
// 1 to 17 digits from 0.001 to 10^14, where the exact path writes most numbers.
TEST(NumberText, RandomValuesOfEveryExponentAreToCharsTexts) {
  std::mt19937_64 random(20261224);
  const uint64_t fractionBits = 0x000FFFFFFFFFFFFFull;
  for (uint64_t exponent = 0; exponent < 2047; ++exponent) {
    for (int i = 0; i < 400; ++i) {
      uint64_t fraction = random() & fractionBits;
      if (i < 3) fraction = i == 0 ? 0 : i == 1 ? 1 : fractionBits;
      if (i >= 3 && i < 8) fraction = fractionBits - static_cast<uint64_t>(i);
      expectToCharsText(fromBits((random() & (1ull << 63)) | exponent << 52 | fraction));
      if (HasFatalFailure()) return;
    }
  }
  for (int i = 0; i < 1000000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 17);
    const uint64_t units = random() % numberText::powersOfTenU[digits];
    const int decimals = static_cast<int>(random() % 20);
    const double value = static_cast<double>(units) / std::pow(10.0, decimals) * ((random() & 1) ? 1 : -1);
    expectToCharsText(value);
    if (HasFatalFailure()) return;
    // The doubles next to it: their shortest texts have most digits.
    expectToCharsText(std::nextafter(value, 0.0));
    if (HasFatalFailure()) return;
  }
}

// Whole numbers from 2^53 to 2^64 are written in fixed form unless a multiple of 10^6 reads back to
// them: the doubles at and around such multiples (of 10^6 to 10^19, halfway cases included), in
// every binade and at its ends, both signs.
TEST(NumberText, WholeNumbersAbove2To53AroundMultiplesOfAMillion) {
  std::mt19937_64 random(20270102);
  std::vector<double> values;
  for (int e = 53; e <= 64; ++e) {
    const double least = std::ldexp(1.0, e);
    values.push_back(least);
    values.push_back(std::nextafter(least, 0.0));
    values.push_back(std::nextafter(least, INFINITY));
  }
  for (int power = 6; power <= 19; ++power) {
    const uint64_t unit = numberText::powersOfTenU[power];
    for (int i = 0; i < 4000; ++i) {
      const uint64_t q = (9007199254740992ull / unit + 1 + random() % (18446744073709551615ull / unit)) * unit;
      if (q < 9007199254740992ull) continue;
      const double nearest = static_cast<double>(q);
      values.push_back(nearest);
      double up = nearest, down = nearest;
      for (int step = 0; step < 3; ++step) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, 0.0);
        values.push_back(up);
        values.push_back(down);
      }
    }
  }
  for (double v : values) {
    if (!(v < 18446744073709551616.0)) continue;
    expectToCharsText(v);
    if (HasFatalFailure()) return;
    expectToCharsText(-v);
    if (HasFatalFailure()) return;
  }
}

// Floats are written as std::to_chars writes the float: values of few decimals (taken without it
// from 1 to 2^24), whole ones, powers of two, and random floats of every exponent, both signs.
TEST(NumberText, FloatsAreToCharsTexts) {
  auto expectFloat = [](float f) {
    char text[numberText::maxBytes], reference[64];
    const std::string mine(text, numberText::writeFloat(text, f));
    const std::string theirs(reference, std::to_chars(reference, reference + sizeof reference, f).ptr);
    ASSERT_EQ(mine, theirs) << std::hexfloat << f;
  };
  std::mt19937 random(20270102);
  std::vector<float> values;
  for (int i = -2000000; i <= 2000000; i += 7) values.push_back(static_cast<float>(i / 100.0));
  for (int i = 0; i < 300000; ++i) values.push_back(static_cast<float>((random() % 100000000) / std::pow(10.0, random() % 9)));
  for (uint32_t bits = 0x3F800000u; bits < 0x40000000u; bits += 61) {  // [1, 2), every 61st float
    float f;
    std::memcpy(&f, &bits, 4);
    values.push_back(f);
  }
  for (uint32_t exponent = 0; exponent < 255; ++exponent)
    for (int i = 0; i < 300; ++i) {
      const uint32_t bits = exponent << 23 | (i < 2 ? i * 0x7FFFFFu : random() & 0x7FFFFFu);
      float f;
      std::memcpy(&f, &bits, 4);
      values.push_back(f);
    }
  for (float edge : {1.0f, 16777215.0f, 16777216.0f, 16777215.5f, 8388607.5f, 1.00000012f, 0.99999994f}) values.push_back(edge);
  for (float f : values) {
    expectFloat(f);
    if (HasFatalFailure()) return;
    expectFloat(-f);
    if (HasFatalFailure()) return;
  }
}

// Pairs written at once give each number's own text: pairs of numbers of every kind the steps
// tell apart, alike and mixed (only pairs of two six- or two eight-decimal numbers stay together).
TEST(NumberText, PairsAreTheTextsOfTheirNumbers) {
  std::mt19937_64 random(7);
  auto draw = [&random](int kind) -> double {
    const double sign = (random() & 1) ? 1 : -1;
    const double units = static_cast<double>(random() % 400000000000ull);
    switch (kind) {
      case 0: return sign * std::round(units / 1000) / 1e6;            // up to six decimals
      case 1: return sign * units / 1e8;                               // seven or eight
      case 2: return sign * units / 1e8 / 3;                           // full precision
      case 3: return sign * std::floor(units / 1e4);                   // whole
      case 4: return (random() & 1) ? 0.0 : -0.0;
      case 5: return sign * units / 1e17;                              // below 0.001
      case 6: return sign * (1.2e9 + units / 1e4);                     // a * 10^6 beyond 2^50
      case 7: return sign * fromBits(random() % 0x0010000000000000ull);  // subnormal
      case 8: return sign * static_cast<double>(random() % 100000) / 1e8;  // eight decimals below 0.001
      default: return sign * units * 1e10;                             // beyond 2^53
    }
  };
  for (int i = 0; i < 200000; ++i) {
    const double x = draw(static_cast<int>(random() % 10)), y = draw(static_cast<int>(random() % 10));
    char text[2 * numberText::maxBytes + 1];
    const std::string pair(text, numberText::writeFinitePair(text, x, y));
    ASSERT_EQ(pair, textOf(x) + "," + textOf(y)) << std::hexfloat << x << " " << y;
  }
}

// Whole numbers at each step of the digit writer, the widest of 20 digits and a sign included,
// written into a buffer of maxBytes.
TEST(NumberText, WholeNumbersAtEveryDigitStep) {
  const long long signedValues[] = {0, 7, -1, 99999999, 100000000, -100000000, 9999999999999999LL,
                                    10000000000000000LL, INT64_MAX, INT64_MIN};
  for (long long v : signedValues) {
    char text[numberText::maxBytes];
    EXPECT_EQ(std::string(text, numberText::writeInteger(text, v)), std::to_string(v));
  }
  const unsigned long long unsignedValues[] = {10000000000000000000ull, UINT64_MAX};
  for (unsigned long long v : unsignedValues) {
    char text[numberText::maxBytes];
    EXPECT_EQ(std::string(text, numberText::writeUnsigned(text, v)), std::to_string(v));
  }
}

}  // namespace
