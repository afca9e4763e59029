// The length prefix of a host text cell, for the host and its programs that build rows.
//
// A text cell is a length prefix and then the UTF-16LE code units (not aligned). The prefix holds
// count = code units + 1 (0 is the missing value, 1 the empty text) in base-128 groups, least
// significant first, the last byte with its high bit set; a further group starts when the rest
// is 127 or more, so that 126 takes one byte and 127 two (7F 80). Four bytes at most.
#pragma once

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
