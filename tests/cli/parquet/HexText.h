// HexText: bytes as upper-case hexadecimal text, for comparing encoded bytes in tests.
#pragma once

#include <string>

namespace parquet_test {

// "0A FF" with a separator of " ", "0AFF" without.
inline std::string hex(const std::string& bytes, const char* separator = "") {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += separator;
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace parquet_test
