// UTF-8 decoding and ISO-8859-1 widening into text cells, written straight into their final place.
#include "cells/TextCells.h"

#include <cstring>

#include "cells/CellImages.h"
#include "host/RowBuffer.h"

namespace {

inline void putUnit(unsigned char*& out, unsigned unit) {
  out[0] = static_cast<unsigned char>(unit);
  out[1] = static_cast<unsigned char>(unit >> 8);
  out += 2;
}

inline bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Decodes [p, end) into units at out; returns one past the last unit.
unsigned char* decodeUtf8(const unsigned char* p, const unsigned char* end, unsigned char* out) {
  while (p < end) {
    // ASCII runs, eight bytes at a time where they are all below 0x80.
    while (end - p >= 8) {
      uint64_t word;
      std::memcpy(&word, p, 8);
      if (word & 0x8080808080808080ull) break;
      for (int i = 0; i < 8; ++i) {
        out[2 * i] = p[i];
        out[2 * i + 1] = 0;
      }
      out += 16;
      p += 8;
    }
    if (p >= end) break;
    unsigned b = *p;
    if (b < 0x80) {
      putUnit(out, b);
      ++p;
      continue;
    }
    const long left = end - p;
    if ((b & 0xE0) == 0xC0) {
      if (left >= 2 && isContinuation(p[1])) {
        putUnit(out, ((b << 6) | (p[1] & 0x3F)) & 0x7FF);
        p += 2;
        continue;
      }
    } else if ((b & 0xF0) == 0xE0) {
      if (left >= 3 && isContinuation(p[1]) && isContinuation(p[2])) {
        putUnit(out, ((((b << 6) | (p[1] & 0x3F)) & 0x3FF) << 6) | (p[2] & 0x3F));
        p += 3;
        continue;
      }
    } else if ((b & 0xF8) == 0xF0) {
      if (left >= 4 && isContinuation(p[1]) && isContinuation(p[2]) && isContinuation(p[3])) {
        unsigned cp = ((((((b << 6) | (p[1] & 0x3F)) & 0x1FF) << 6) | (p[2] & 0x3F)) << 6) |
                      (p[3] & 0x3F);
        if (cp <= 0x10FFFF) {
          if (cp > 0xFFFF) {
            putUnit(out, (0xD800 + ((cp - 0x10000) >> 10)) & 0xFFFF);
            putUnit(out, 0xDC00 | (cp & 0x3FF));
          } else {
            putUnit(out, cp);
          }
          p += 4;
          continue;
        }
      }
    }
    // A stray continuation byte, F8..FF, or a sequence that is cut short or out of range: the
    // byte stands for itself (ISO-8859-1).
    putUnit(out, b);
    ++p;
  }
  return out;
}

// Input length without trailing zero bytes, keeping the first byte of a non-empty input.
inline int trimTrailingZeros(const unsigned char* bytes, int length) {
  while (length > 1 && bytes[length - 1] == 0) --length;
  return length;
}

// Writes the prefix of count so that its last byte touches unitsAt; returns its first byte.
inline unsigned char* prefixBefore(unsigned char* unitsAt, int count) {
  int size = lengthPrefixSize(count);
  unsigned char* cell = unitsAt - size;
  writeLengthPrefix(cell, count);
  return cell;
}

}  // namespace

unsigned char* textCellFromUtf8(const unsigned char* bytes, int length, unsigned char* unitsAt) {
  length = trimTrailingZeros(bytes, length);
  unsigned char* end = decodeUtf8(bytes, bytes + (length > 0 ? length : 0), unitsAt);
  return prefixBefore(unitsAt, static_cast<int>((end - unitsAt) / 2) + 1);
}

unsigned char* textCellFromUtf8Cursor(const unsigned char* bytes, int length, unsigned char** cursor) {
  unsigned char* unitsAt = *cursor + 4;
  length = trimTrailingZeros(bytes, length);
  unsigned char* end = decodeUtf8(bytes, bytes + (length > 0 ? length : 0), unitsAt);
  *cursor = end;
  return prefixBefore(unitsAt, static_cast<int>((end - unitsAt) / 2) + 1);
}

int decodeUtf8Units(const unsigned char* bytes, int length, unsigned char* unitsAt) {
  unsigned char* end = decodeUtf8(bytes, bytes + (length > 0 ? length : 0), unitsAt);
  return static_cast<int>((end - unitsAt) / 2);
}

unsigned char* textCellFromLatin1(RowBuffer* buffer, const unsigned char* bytes, int n) {
  unsigned char* block = buffer->alloc(2 * n + 4);
  if (!block) return nullptr;
  int size = writeLengthPrefix(block, n + 1);
  widenLatin1(block + size, bytes, n);
  return block;
}
