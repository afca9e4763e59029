// The length prefix of a host text cell, and the copy of a cell's bytes, for the host and its
// programs that build rows.
//
// A text cell is a length prefix and then the UTF-16LE code units (not aligned). The prefix holds
// count = code units + 1 (0 is the missing value, 1 the empty text) in base-128 groups, least
// significant first, the last byte with its high bit set; a further group starts when the rest
// is 127 or more, so that 126 takes one byte and 127 two (7F 80). Four bytes at most.
#pragma once

#include <cstddef>
#include <cstring>

// The greatest count a prefix holds.
const int greatestTextCount = 268435455;

// The size of the prefix of count (0 to greatestTextCount): 1 to 4 bytes.
inline int textPrefixSize(int count) {
  return count < 127 ? 1 : count < 16256 ? 2 : count < 2080768 ? 3 : 4;
}

// Writes the prefix of count (0 to greatestTextCount) at `at`; returns its size.
inline int writeTextPrefix(unsigned char* at, int count) {
  unsigned rest = static_cast<unsigned>(count);
  int i = 0;
  while (i < 3 && rest >= 127) {
    at[i++] = static_cast<unsigned char>(rest & 127);
    rest >>= 7;
  }
  at[i++] = static_cast<unsigned char>(rest + 128);
  return i;
}

// Copies a cell's n bytes (n >= 1) as a few fixed-size moves that overlap where they must, so
// that the short cells written per row (numbers' digits, codes, dates) cost no library call.
inline void copyCellBytes(unsigned char* to, const unsigned char* from, size_t n) {
  if (n > 48) {
    memcpy(to, from, n);
  } else if (n >= 16) {
    memcpy(to, from, 16);
    if (n > 32) memcpy(to + 16, from + 16, 16);
    memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    memcpy(to, from, 8);
    memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    memcpy(to, from, 4);
    memcpy(to + n - 4, from + n - 4, 4);
  } else {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}
