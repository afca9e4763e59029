// ValueText: strict readers of the texts that the source gives dates, times, date-times and
// 64-bit whole numbers as, into the values of Parquet's DATE, TIME(MILLIS), TIMESTAMP(MICROS) and
// INT64 columns. Each returns false for text that is not exactly of its form or not a real
// date or time; the caller then writes null (and warns once per column).
//
//   date      "YYYY-MM-DD", year 0001 to 9999, a day that exists (leap years by the Gregorian
//             rule)                                  -> days from 1970-01-01
//   time      "HH:MM:SS" with an optional fraction ".F" of 1 to 9 digits, 00:00:00 to
//             23:59:59.999999999                     -> milliseconds (the fraction truncated)
//   datetime  "YYYY-MM-DD HH:MM:SS[.F]"                -> microseconds from
//             1970-01-01 00:00:00 (the fraction truncated)
//   int64     an optional '-' or '+' and 1 or more digits within -2^63 to 2^63 - 1
#pragma once

#include <cstddef>
#include <cstdint>

namespace extraio::parquet {

bool parseDate(const char* text, size_t n, int32_t* days);
bool parseTime(const char* text, size_t n, int32_t* millis);
bool parseDateTime(const char* text, size_t n, int64_t* micros);
bool parseInt64(const char* text, size_t n, int64_t* value);

// Days from 1970-01-01 of a real date (proleptic Gregorian).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day);

}  // namespace extraio::parquet
