// The significant digits of a number text, for tests that compare number texts of different
// forms (fixed or exponent) by their digits.
#pragma once

#include <string>

// The digits without sign, point, exponent, leading or trailing zeros: "-0.00120e+05" -> "12".
inline std::string digitsOf(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'e') break;
    if (c >= '0' && c <= '9' && !(digits.empty() && c == '0')) digits += c;
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return digits;
}
