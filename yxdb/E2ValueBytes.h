// The bytes of e2 values (E2Values.h) read straight into numbers and UTF-16LE units: integers
// after their tag, packed decimal digits as a number or as their classic text, dates and times of
// day as the units of their text. Every function checks its bytes against the record's end before
// reading them. Inline: the record loop calls them once per value.
#pragma once

#include <cstdint>
#include <cstring>

#include "yxdb/E2Reader.h"
#include "yxdb/FieldDecoders.h"

namespace e2 {

// 9999-12-31 in days since 1899-12-30.
const uint32_t lastDay = 2958465;
const uint32_t hundredthsPerDay = 8640000;
// The texts "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS".
const int dateWidth = 10;
const int dateTimeWidth = 19;

inline bool isMissing(unsigned tag) { return (tag & 0xC0) == 0x40; }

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
inline constexpr DigitPairs digitPairs;

// Writes value (below 100) as two digit units at `at`.
inline void putPair(unsigned char* at, unsigned value) { std::memcpy(at, digitPairs.units[value], 4); }

inline void putUnit(unsigned char* at, unsigned char c) {
  at[0] = c;
  at[1] = 0;
}

// Writes days since 1899-12-30 (at most lastDay) as the 10 units of YYYY-MM-DD, at `at` and at
// `copy` (stores only: reading the units back at once would wait on the stores).
inline void writeDate(unsigned char* at, unsigned char* copy, uint32_t days) {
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
inline void writeTime(unsigned char* at, uint32_t hundredths) {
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
inline bool readDecimal(const E2Column& c, const unsigned char** at, const unsigned char* end, DecimalDigits* v) {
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
inline void decimalImage(const E2Column& c, const DecimalDigits& v, unsigned char* image) {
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
inline bool decimalNumber(const E2Column& c, const unsigned char** at, const unsigned char* end, double* out) {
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

}  // namespace e2
