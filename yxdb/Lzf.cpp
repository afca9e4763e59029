// LZF decompression of one block payload: one loop over the items, every bounds check made
// before the bytes are touched, nothing allocated.
//
// Copies take fixed-size 16-byte moves whenever the buffers have room for the overshoot: a
// literal run of up to 32 bytes is two moves, a back reference is moved 16 bytes at a time when
// its source lies at least 16 bytes behind (or, for one move, at least its length behind). Bytes
// written past the item's end stay inside [out, outEnd) and are overwritten by the next items;
// on success they lie past the result. Overlapping references closer than that repeat their
// pattern, which is the LZF meaning of an overlapping copy: distance 1 as a fill, 2 to 7 as 16
// bytes of the pattern stored again and again when the reference is longer than 16 bytes, else
// byte by byte.
#include "yxdb/Lzf.h"

#include <cstddef>
#include <cstring>

namespace {

// memmove: a back reference's source may overlap the 16 bytes written (distance 3 to 15).
inline void move16(unsigned char* to, const unsigned char* from) { std::memmove(to, from, 16); }
inline void move8(unsigned char* to, const unsigned char* from) { std::memcpy(to, from, 8); }

}  // namespace

int lzfDecompress(const unsigned char* in, unsigned int inLength, unsigned char* out,
                  unsigned int outLength) {
  if (inLength == 0) return -2;
  // The result is an int: never produce more than its largest value.
  if (outLength > 0x7FFFFFFFu) outLength = 0x7FFFFFFFu;

  const unsigned char* ip = in;
  const unsigned char* const inEnd = in + inLength;
  unsigned char* op = out;
  unsigned char* const outEnd = out + outLength;

  do {
    const size_t c = *ip++;
    if (c < 32) {
      // Literal run of c + 1 bytes.
      const size_t n = c + 1;
      const size_t outRoom = size_t(outEnd - op);
      const size_t inRoom = size_t(inEnd - ip);
      if (outRoom < n) return -1;
      if (inRoom < n) return -2;
      if (outRoom >= 32 && inRoom >= 32) {
        move16(op, ip);
        if (n > 16) move16(op + 16, ip + 16);
      } else {
        std::memcpy(op, ip, n);
      }
      op += n;
      ip += n;
      continue;
    }

    // Back reference: length (c >> 5) + 2, or 7 + e + 2; distance (c & 31) * 256 + lo + 1.
    size_t len = c >> 5;
    size_t dist = ((c & 31) << 8) + 1;
    if (ip >= inEnd) return -2;
    if (len == 7) {
      len += *ip++;
      if (ip >= inEnd) return -2;
    }
    dist += *ip++;
    len += 2;
    const size_t outRoom = size_t(outEnd - op);
    if (outRoom < len) return -1;
    if (size_t(op - out) < dist) return -2;

    const unsigned char* ref = op - dist;
    unsigned char* const end = op + len;
    if (outRoom >= len + 15) {
      if (len <= 16 && dist >= len) {
        move16(op, ref);
        op = end;
        continue;
      }
      if (dist >= 16) {
        do {
          move16(op, ref);
          op += 16;
          ref += 16;
        } while (op < end);
        op = end;
        continue;
      }
      if (dist >= 8) {
        do {
          move8(op, ref);
          op += 8;
          ref += 8;
        } while (op < end);
        op = end;
        continue;
      }
      if (len > 16 && dist >= 2) {
        // The output repeats the dist bytes before it: 16 bytes of that pattern, stored again
        // and again, each store starting the whole number of patterns (12 to 16 bytes) after
        // the last.
        unsigned char pattern[16];
        for (size_t i = 0, j = 0; i < 16; ++i) {
          pattern[i] = ref[j];
          if (++j == dist) j = 0;
        }
        const size_t step = dist * (16 / dist);
        for (unsigned char* p = op; p < end; p += step) std::memcpy(p, pattern, 16);
        op = end;
        continue;
      }
    }
    if (dist == 1) {
      std::memset(op, *ref, len);
    } else if (dist >= len) {
      std::memcpy(op, ref, len);
    } else {
      unsigned char* p = op;
      do *p++ = *ref++;
      while (p < end);
    }
    op = end;
  } while (ip < inEnd);

  return int(op - out);
}
