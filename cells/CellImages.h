// The images of values in host row cells, and the static cells shared by every row.
//
// Text cell: a length prefix, count = code units + 1 in base-128 groups, least significant group
// first, the last prefix byte with its high bit set; then the UTF-16LE code units (not aligned).
// Count 0 is the missing value, count 1 the empty text. Number cell: 8 bytes, an IEEE double, all
// bits set for missing. Key cell: 32-bit unsigned, 0xFFFFFFFF for missing.
#pragma once

#include <cstdint>

extern const unsigned char missingCell[1];    // 0x80: missing text-like value
extern const unsigned char emptyTextCell[1];  // 0x81: empty text
extern const unsigned char keyFalse[4];       // key 0
extern const unsigned char keyTrue[4];        // key 1
extern const unsigned char missingKeyCell[4]; // key 0xFFFFFFFF
extern const unsigned char okCell[5];         // "Ok"
extern const unsigned char errorCell[11];     // "Error"

const uint64_t missingNumber = 0xFFFFFFFFFFFFFFFFull;
const uint32_t missingKey = 0xFFFFFFFFu;

// Static cells are read-only; the host never writes through a cell pointer.
inline unsigned char* staticCell(const unsigned char* cell) {
  return const_cast<unsigned char*>(cell);
}

// Greatest count a prefix can hold (four bytes).
const int maxTextCount = 268435455;

// Writes the prefix of count (0 to maxTextCount) at `at`; returns its size, 1 to 4 bytes. A new
// group starts when the rest is 127 or more, so 126 takes one byte and 127 two (7F 80).
inline int writeLengthPrefix(unsigned char* at, int count) {
  unsigned c = static_cast<unsigned>(count);
  if (c < 127) {
    at[0] = static_cast<unsigned char>(c + 128);
    return 1;
  }
  at[0] = static_cast<unsigned char>(c & 127);
  c >>= 7;
  if (c < 127) {
    at[1] = static_cast<unsigned char>(c + 128);
    return 2;
  }
  at[1] = static_cast<unsigned char>(c & 127);
  c >>= 7;
  if (c < 127) {
    at[2] = static_cast<unsigned char>(c + 128);
    return 3;
  }
  at[2] = static_cast<unsigned char>(c & 127);
  at[3] = static_cast<unsigned char>((c >> 7) + 128);
  return 4;
}

// Size of the prefix of count, 1 to 4.
inline int lengthPrefixSize(int count) {
  return count < 127 ? 1 : count < 16256 ? 2 : count < 2080768 ? 3 : 4;
}
