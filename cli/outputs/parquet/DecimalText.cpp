// DecimalText: the digits read once, accumulated as a 128-bit integer.
#include "cli/outputs/parquet/DecimalText.h"

namespace extraio::parquet {

namespace {

// 10^0 to 10^38.
struct Powers {
  // The index is the exponent. 10^38 is the last power of ten a signed 128-bit integer holds, its
  // maximum being about 1.7 * 10^38.
  __int128 of[39];
  Powers() {
    of[0] = 1;
    for (int i = 1; i < 39; ++i) of[i] = of[i - 1] * 10;
  }
};
const Powers powers;

// The exponent is clamped to 0 to 38 so that the index stays inside the table.
__int128 powerOfTen(int n) { return powers.of[n < 0 ? 0 : n > 38 ? 38 : n]; }

}  // namespace

// "-1.5" at scale 2 reads as value 15 with fraction 1, is padded by one zero to 150 and stored as
// -150. unscaled is written only on Ok.
DecimalResult parseDecimal(const char* text, size_t n, int precision, int scale, __int128* unscaled) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  __int128 value = 0;
  int digits = 0, significant = 0, fraction = 0;
  bool point = false;
  for (; i < n; ++i) {
    char c = text[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return DecimalResult::NotANumber;
    ++digits;
    if (point) {
      // At scale 2, "1.500" drops its last zero and passes, while "1.505" is refused.
      if (fraction == scale) {  // past the scale: only zeros keep the value exact
        if (c != '0') return DecimalResult::TooPrecise;
        continue;
      }
      ++fraction;
    }
    // Leading zeros use up no precision, but those after the point have already counted in
    // fraction: "0.05" has fraction 2 and significant 1.
    if (significant == 0 && c == '0') continue;
    // Stopping at 38 digits keeps the next line within 128 bits.
    if (++significant > 38) return DecimalResult::TooLarge;
    value = value * 10 + (c - '0');
  }
  if (digits == 0) return DecimalResult::NotANumber;
  int pad = scale - fraction;
  // Checked before the multiplication, which could otherwise overflow.
  if (significant + pad > precision && value != 0) return DecimalResult::TooLarge;
  value *= powerOfTen(pad);
  if (!fitsPrecision(value, precision)) return DecimalResult::TooLarge;
  *unscaled = negative ? -value : value;
  return DecimalResult::Ok;
}

const char* decimalFault(DecimalResult result) {
  switch (result) {
    case DecimalResult::NotANumber: return "is not a decimal number";
    case DecimalResult::TooPrecise: return "has more digits after the point than the scale";
    case DecimalResult::TooLarge: return "is too large for the precision";
    default: return "is a decimal number";
  }
}

bool fitsPrecision(__int128 unscaled, int precision) {
  __int128 limit = powerOfTen(precision);
  return unscaled < limit && unscaled > -limit;
}

// The low byte goes last. Negative numbers fill the leading bytes with their sign bits: -2 in 2
// bytes is FF FE.
void decimalBigEndian(__int128 unscaled, int width, char* out) {
  for (int b = 0; b < width; ++b)
    out[width - 1 - b] = static_cast<char>(static_cast<unsigned __int128>(unscaled) >> (8 * b));
}

}  // namespace extraio::parquet
