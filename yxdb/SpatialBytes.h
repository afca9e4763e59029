// The little-endian words and doubles of SpatialObj values, read from unaligned bytes.
#pragma once

#include <cstdint>
#include <cstring>

namespace spatialBytes {

inline int32_t loadInt(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline double loadDouble(const unsigned char* p) {
  double d;
  std::memcpy(&d, p, 8);
  return d;
}

inline bool isFinite(const unsigned char* p) {
  uint64_t bits;
  std::memcpy(&bits, p, 8);
  return (bits & 0x7FF0000000000000ull) != 0x7FF0000000000000ull;
}

// A point's two doubles, both finite.
inline bool finitePoint(const unsigned char* p) { return isFinite(p) && isFinite(p + 8); }

}  // namespace spatialBytes
