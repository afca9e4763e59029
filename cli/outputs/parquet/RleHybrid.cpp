// RleHybrid: runs found in one pass; a run that follows values not yet in whole groups of eight
// gives them the values they lack before it is written as an RLE run.
#include "cli/outputs/parquet/RleHybrid.h"

namespace extraio::parquet {

namespace {

void varint(uint64_t v, std::string& out) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

template <typename T>
void packed(const T* values, size_t n, int bitWidth, std::string& out) {
  size_t groups = (n + 7) / 8;
  varint(groups << 1 | 1, out);
  uint64_t acc = 0;
  int bits = 0;
  for (size_t i = 0; i < groups * 8; ++i) {
    acc |= static_cast<uint64_t>(i < n ? values[i] : 0) << bits;
    bits += bitWidth;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
}

void repeated(uint32_t value, size_t count, int bitWidth, std::string& out) {
  varint(static_cast<uint64_t>(count) << 1, out);
  for (int b = 0; b < (bitWidth + 7) / 8; ++b) out.push_back(static_cast<char>((value >> (8 * b)) & 0xFF));
}

template <typename T>
void encode(const T* values, size_t n, int bitWidth, std::string& out) {
  if (bitWidth == 0) {  // every value is 0: one RLE run of zero-byte values
    if (n) repeated(0, n, 0, out);
    return;
  }
  size_t literalStart = 0;  // values from here to i are not written yet
  size_t i = 0;
  while (i < n) {
    size_t run = 1;
    while (i + run < n && values[i + run] == values[i]) ++run;
    if (run < 8) {
      i += run;
      continue;
    }
    size_t pending = i - literalStart;
    size_t lack = (8 - pending % 8) % 8;  // the values that complete the last group
    if (pending) {
      packed(values + literalStart, pending + lack, bitWidth, out);
      i += lack;
      run -= lack;
    }
    if (run >= 8) {
      repeated(values[i], run, bitWidth, out);
      i += run;
      literalStart = i;
    } else {
      literalStart = i;
      i += run;
    }
  }
  if (literalStart < n) packed(values + literalStart, n - literalStart, bitWidth, out);
}

}  // namespace

void rleHybridEncode(const uint32_t* values, size_t n, int bitWidth, std::string& out) {
  encode(values, n, bitWidth, out);
}

void rleHybridEncodeBytes(const uint8_t* values, size_t n, int bitWidth, std::string& out) {
  encode(values, n, bitWidth, out);
}

int bitWidthOf(uint32_t maxValue) {
  int width = 0;
  while (maxValue) {
    ++width;
    maxValue >>= 1;
  }
  return width;
}

}  // namespace extraio::parquet
