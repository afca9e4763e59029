// The cells of a host row as the text formats read and write them: a text cell's count and
// prefix, numbers and keys read from their bytes (false: missing), and the small writers that
// the formats' row loops share. Everything here is inline: the loops call these per cell.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/NumberText.h"

namespace extraio {
namespace cellText {

using numberText::writeUnsigned;

const size_t numberRoom = 48;  // "-Infinity" with JSON quotes, or any to_chars double

// The count of a text cell (code units + 1, 0 for missing) and the size of its prefix.
inline int textCount(const unsigned char* cell, int* prefix) {
  unsigned b = cell[0];
  if (b & 0x80) {
    *prefix = 1;
    return static_cast<int>(b & 0x7F);
  }
  unsigned count = b;
  for (int i = 1; i < 4; ++i) {
    b = cell[i];
    count |= (b & 0x7F) << (7 * i);
    if (b & 0x80) {
      *prefix = i + 1;
      return static_cast<int>(count);
    }
  }
  *prefix = 4;
  return static_cast<int>(count);
}

inline char* copyText(char* at, const char* text, size_t n) {
  memcpy(at, text, n);
  return at + n;
}

// A JSON key: copied in 16-byte moves, so that short keys cost no library call. The key texts are
// followed by 16 bytes of padding and the output has keyRoom bytes of slack reserved.
const size_t keyRoom = 16;
inline char* copyKey(char* at, const char* key, size_t n) {
  memcpy(at, key, 16);
  for (size_t done = 16; done < n; done += 16) memcpy(at + done, key + done, 16);
  return at + n;
}

// A number that is not missing: the shortest digits that read back to the same double, or the
// names of NaN and the infinities.
inline char* writeNumber(char* at, double d, bool json) {
  if (std::isnan(d)) return json ? copyText(at, "\"NaN\"", 5) : copyText(at, "NaN", 3);
  if (std::isinf(d)) {
    if (d > 0) return json ? copyText(at, "\"Infinity\"", 10) : copyText(at, "Infinity", 8);
    return json ? copyText(at, "\"-Infinity\"", 11) : copyText(at, "-Infinity", 9);
  }
  return numberText::writeFinite(at, d);
}

// A Float column's value: the double is the float widened exactly, so narrowing gives it back.
inline char* writeFloat(char* at, double d, bool json) {
  if (std::isnan(d) || std::isinf(d)) return writeNumber(at, d, json);
  return numberText::writeFloat(at, static_cast<float>(d));
}

// An exact integer's text as the reader writes it (an optional minus, then 1 to 19 digits, no
// leading zero), which every format writes as it stands and JSON takes as a number: written as
// ASCII at `at` (20 bytes at most); null, with nothing of use written, for any other text. Eight
// units (four for texts under eight) are checked and narrowed at a time, the last group
// overlapping the one before.
inline char* writeIntegerText(char* at, const unsigned char* units, int length) {
  if (length < 1 || length > 20) return nullptr;
  if (units[0] == '-' && units[1] == 0) {
    *at++ = '-';
    units += 2;
    --length;
  }
  if (length < 1 || length > 19) return nullptr;
  if (units[0] == '0' && units[1] == 0 && length > 1) return nullptr;
  if (length < 4) {
    for (int i = 0; i < length; ++i) {
      const unsigned u = units[2 * i] | (units[2 * i + 1] << 8);
      if (u - '0' > 9) return nullptr;
      at[i] = static_cast<char>(u);
    }
    return at + length;
  }
#if defined(__SSE2__)
  if (length >= 8) {
    for (int i = 0;; i += 8) {
      if (i > length - 8) i = length - 8;
      const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + 2 * i));
      // Each unit minus '0' below 10: the saturating add reaches all ones from 10 up only.
      const __m128i over = _mm_adds_epu16(_mm_sub_epi16(group, _mm_set1_epi16('0')),
                                          _mm_set1_epi16(static_cast<short>(0xFFFF - 10)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_set1_epi16(-1)))) return nullptr;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(at + i), _mm_packus_epi16(group, group));
      if (i == length - 8) return at + length;
    }
  }
#endif
  for (int i = 0;; i += 4) {
    if (i > length - 4) i = length - 4;
    uint64_t group;
    memcpy(&group, units + 2 * i, 8);
    // Each 16-bit unit a digit: no high byte, and its low byte minus '0' below 10.
    const uint64_t values = group ^ 0x0030003000300030ull;
    if ((group & 0xFF80FF80FF80FF80ull) || ((values + 0x0076007600760076ull) & 0x0080008000800080ull)) return nullptr;
    const uint32_t ascii = static_cast<uint32_t>((group & 0xFF) | ((group >> 8) & 0xFF00) | ((group >> 16) & 0xFF0000) |
                                                 ((group >> 24) & 0xFF000000));
    memcpy(at + i, &ascii, 4);
    if (i == length - 4) return at + length;
  }
}

// A decimal number's text as the reader keeps it (an optional sign, digits with an optional point,
// an optional exponent: ASCII code units) as a JSON number of the same digits: a plus sign and
// leading zeros of the whole part dropped ("0" kept before a point), a point without decimals
// dropped, a minus sign and trailing zeros kept. At most length + 1 characters.
inline char* writeDecimalJson(char* at, const unsigned char* units, int length) {
  int i = 0;
  auto unit = [units](int k) { return static_cast<char>(units[2 * k]); };
  if (i < length && (unit(i) == '+' || unit(i) == '-')) {
    if (unit(i) == '-') *at++ = '-';
    ++i;
  }
  while (i + 1 < length && unit(i) == '0' && unit(i + 1) >= '0' && unit(i + 1) <= '9') ++i;
  if (i < length && unit(i) == '.') *at++ = '0';
  for (; i < length; ++i) {
    const char c = unit(i);
    // "5." and "5.e3": a point that no digit follows is no part of a JSON number.
    if (c == '.' && (i + 1 == length || unit(i + 1) < '0' || unit(i + 1) > '9')) continue;
    *at++ = c;
  }
  return at;
}

// Reads a number cell; false when it is missing.
inline bool readNumber(const unsigned char* cell, double* d) {
  uint64_t bits;
  memcpy(&bits, cell, 8);
  if (bits == ~static_cast<uint64_t>(0)) return false;
  memcpy(d, &bits, 8);
  return true;
}

inline bool readKey(const unsigned char* cell, uint32_t* key) {
  memcpy(key, cell, 4);
  return *key != 0xFFFFFFFFu;
}

}  // namespace cellText
}  // namespace extraio
