// Building text cells from 8-bit text: UTF-8 decoding and ISO-8859-1 widening.
//
// UTF-8: trailing zero bytes are dropped (a non-empty input of zero bytes keeps its first one).
// A well-formed sequence gives its code point (above U+FFFF as a surrogate pair). A lead byte not
// followed, within the input, by enough continuation bytes (10xxxxxx), or whose sequence would pass
// U+10FFFF, and a stray byte 80..BF or F8..FF, are each taken as one ISO-8859-1 unit of their own
// value, and decoding goes on with the next byte. One input byte never gives more than one unit.
#pragma once

class RowBuffer;

// Decodes length bytes, writes the units from unitsAt on, then the prefix into the bytes just
// before unitsAt; returns the prefix's first byte, which is the cell. The caller reserves room for
// the prefix before unitsAt (4 bytes always suffice; 1 when length <= 125) and 2 bytes per input
// byte after it.
unsigned char* textCellFromUtf8(const unsigned char* bytes, int length, unsigned char* unitsAt);

// The same with unitsAt = *cursor + 4; afterwards *cursor points one past the last unit.
unsigned char* textCellFromUtf8Cursor(const unsigned char* bytes, int length, unsigned char** cursor);

// Decodes length bytes by the rules above, trailing zeros included, into UTF-16LE units at
// unitsAt (room for 2 bytes per input byte); returns the number of units written.
int decodeUtf8Units(const unsigned char* bytes, int length, unsigned char* unitsAt);

// Allocates 2n + 4 bytes from buffer: the prefix of n + 1, then one unit per byte. Null when the
// buffer cannot give them.
unsigned char* textCellFromLatin1(RowBuffer* buffer, const unsigned char* bytes, int n);

// Writes the n bytes as n units (each byte's value) at `at`; returns one past the last unit.
inline unsigned char* widenLatin1(unsigned char* at, const unsigned char* bytes, int n) {
  for (int i = 0; i < n; ++i) {
    at[0] = bytes[i];
    at[1] = 0;
    at += 2;
  }
  return at;
}
