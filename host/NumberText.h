// Doubles and integers as decimal text: a finite double in the fewest digits that read back to
// the same double, whole numbers below 2^53 in plain digits (1000000, not 1e+06), other numbers
// as std::to_chars' shortest form writes them (most by the routines here: numbers of few decimals
// and those from 0.001 to below 1e14; the rest by std::to_chars itself). The digits are written
// straight into the caller's bytes, eight at a time where they can be: writers of rows and of
// cells use these in their hot loops.
//
// Every routine writes at most 24 bytes (its stores included) and returns one past the last
// character of the text; the caller reserves those 24 bytes. The integer writers and writeFinite's
// whole numbers are inline here, as the writers' loops need them; the decimal routines are in
// NumberText.cpp.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace numberText {

const int maxBytes = 24;  // "-2.2250738585072014e-308"

const unsigned long long powersOfTenU[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
    1000000ull, 10000000ull, 100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
    1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull,
    10000000000000000ull, 100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};
// The eight decimal digits of v < 10^8 (leading zeros included) as digit values 0-9, one per
// byte, the first digit in the lowest byte (so that a little-endian store writes them in order).
// Two 4-digit halves, four 2-digit quarters and eight digits are split in parallel lanes of one
// 64-bit word: x * 10486 >> 20 is x / 100 for x < 10^4, x * 103 >> 10 is x / 10 for x < 100.
inline uint64_t eightDigits(uint32_t v) {
  uint64_t halves = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
  uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  uint64_t quarters = hundreds | ((halves - 100 * hundreds) << 16);
  uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((quarters - 10 * tens) << 8);
}

const uint64_t asciiZeros = 0x3030303030303030ull;

inline void store8(char* at, uint64_t bytes) { memcpy(at, &bytes, 8); }

// v < 10^8 without leading zeros (one digit for 0). Stores eight bytes: the caller's reservation
// has room past every number.
inline char* writeUpTo8(char* at, uint32_t v) {
  uint64_t digits = eightDigits(v);
  // Leading zero digits are the low zero bytes; the top bit stands in for v == 0 (seven zeros).
  int zeros = __builtin_ctzll(digits | (1ull << 63)) >> 3;
  store8(at, (digits + asciiZeros) >> (8 * zeros));
  return at + 8 - zeros;
}

inline char* writeUnsigned(char* at, unsigned long long v) {
  if (v < 100000000ull) return writeUpTo8(at, static_cast<uint32_t>(v));
  if (v < 10000000000000000ull) {
    at = writeUpTo8(at, static_cast<uint32_t>(v / 100000000ull));
    store8(at, eightDigits(static_cast<uint32_t>(v % 100000000ull)) + asciiZeros);
    return at + 8;
  }
  // 20 digits at most: the bound stays within a caller's maxBytes also after a minus sign.
  return std::to_chars(at, at + 20, v).ptr;
}

inline char* writeInteger(char* at, long long v) {
  if (v < 0) {
    *at++ = '-';
    return writeUnsigned(at, 0ull - static_cast<unsigned long long>(v));
  }
  return writeUnsigned(at, static_cast<unsigned long long>(v));
}
// The rest of writeFinite, out of line: the numbers that are not whole numbers below 2^53, and
// negative zero.
char* writeFiniteRest(char* at, double d);

// A finite double (NaN and the infinities are the caller's): the shortest digits that read back
// to it. Whole numbers below 2^53 in plain digits: as exact as the shortest form, faster to write
// and easier to read. Negative zero keeps its sign through to_chars.
inline char* writeFinite(char* at, double d) {
  if (d > -9007199254740992.0 && d < 9007199254740992.0) {
    long long whole = static_cast<long long>(d);
    if (static_cast<double>(whole) == d && (whole != 0 || !std::signbit(d))) return writeInteger(at, whole);
  }
  return writeFiniteRest(at, d);
}

// A finite float in std::to_chars' shortest text of the float.
char* writeFloat(char* at, float f);

// Two finite doubles as "x,y", each in writeFinite's text, coordinates of up to eight decimals
// both at once. Stores at most 49 bytes.
char* writeFinitePair(char* at, double x, double y);

}  // namespace numberText
