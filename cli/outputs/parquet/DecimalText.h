// DecimalText: exact decimal digit text as the unscaled integer of a DECIMAL(precision, scale)
// value, and that integer as the big-endian two's-complement bytes a FIXED_LEN_BYTE_ARRAY holds.
//
// Taken: an optional '-' or '+', digits, and optionally '.' and more digits (at least one digit in
// all; no spaces, no exponent). Fewer digits after the point than the scale are padded with zeros;
// more are taken only when the extra ones are zeros. The value must have at most precision digits
// once scaled (leading zeros do not count): "123.45" fits DECIMAL(5, 2), not DECIMAL(4, 2).
#pragma once

#include <cstddef>
#include <string>

namespace extraio::parquet {

enum class DecimalResult { Ok, NotANumber, TooPrecise, TooLarge };

DecimalResult parseDecimal(const char* text, size_t n, int precision, int scale, __int128* unscaled);
// "is not a decimal number", "has more digits after the point than the scale", "is too large for
// the precision".
const char* decimalFault(DecimalResult result);
// Whether |unscaled| < 10^precision.
bool fitsPrecision(__int128 unscaled, int precision);
// Writes the width bytes (1 to 16), most significant first, of unscaled in two's complement.
void decimalBigEndian(__int128 unscaled, int width, char* out);

}  // namespace extraio::parquet
