// ValueText: fixed-position digit fields, checked before they are read.
#include "cli/outputs/parquet/ValueText.h"

namespace extraio::parquet {

namespace {

// The n digits at text, or -1 when one is not a digit.
int digitsAt(const char* text, int n) {
  // The n characters must exist: callers check the length first. No string of digits yields a
  // negative value, so -1 stays distinct, and the range tests of the callers refuse it along with
  // other low values. The longest use is 9 digits, and 999999999 fits an int.
  int value = 0;
  for (int i = 0; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The 10 characters "YYYY-MM-DD" at text as days from 1970-01-01.
bool dateAt(const char* text, int64_t* days) {
  // Reads text[0] to text[9] without a length, so the caller must have checked that 10 characters
  // are there.
  if (text[4] != '-' || text[7] != '-') return false;
  int year = digitsAt(text, 4), month = digitsAt(text + 5, 2), day = digitsAt(text + 8, 2);
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static const int monthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February 2000 gets 29 days (divisible by 400), February 1900 gets 28.
  int last = monthDays[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
  if (day > last) return false;
  *days = daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
  return true;
}

// "HH:MM:SS" and an optional fraction, the n characters at text, as nanoseconds from midnight.
bool timeAt(const char* text, size_t n, int64_t* nanos) {
  if (n < 8 || text[2] != ':' || text[5] != ':') return false;
  int hour = digitsAt(text, 2), minute = digitsAt(text + 3, 2), second = digitsAt(text + 6, 2);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return false;
  int64_t fraction = 0;
  if (n > 8) {
    // One character is the point: "12:00:00." has n = 9 and so 0 digits, which is refused.
    size_t digits = n - 9;
    if (text[8] != '.' || digits < 1 || digits > 9) return false;
    int value = digitsAt(text + 9, static_cast<int>(digits));
    if (value < 0) return false;
    fraction = value;
    // Scales the fraction to nanoseconds: ".25" is 25 with 2 digits, and seven multiplications
    // make it 250000000.
    for (size_t d = digits; d < 9; ++d) fraction *= 10;
  }
  *nanos = ((hour * 60 + minute) * 60 + second) * int64_t(1000000000) + fraction;
  return true;
}

}  // namespace

int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Howard Hinnant's days_from_civil: eras of 400 years starting on 1 March.
  year -= month <= 2;
  // Division truncates toward zero, so negative years are shifted by 399 to round down: year -1
  // falls in era -1, not 0.
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Counting from March puts the leap day last in the year. For 1970-01-01 the year is 1969 by
  // now: era 4, yearOfEra 369, dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 =
  // 0.
  unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool parseDate(const char* text, size_t n, int32_t* days) {
  int64_t value;
  if (n != 10 || !dateAt(text, &value)) return false;
  *days = static_cast<int32_t>(value);
  return true;
}

bool parseTime(const char* text, size_t n, int32_t* millis) {
  int64_t nanos;
  if (!timeAt(text, n, &nanos)) return false;
  *millis = static_cast<int32_t>(nanos / 1000000);
  return true;
}

// The length test comes first because the later ones index the text. Before 1970 the days are
// negative while the time still counts forward from midnight: 1969-12-31 23:59:59 gives
// -86400000000 + 86399000000 = -1000000.
bool parseDateTime(const char* text, size_t n, int64_t* micros) {
  int64_t days, nanos;
  if (n < 19 || text[10] != ' ' || !dateAt(text, &days) || !timeAt(text + 11, n - 11, &nanos))
    return false;
  *micros = days * 86400 * int64_t(1000000) + nanos / 1000;
  return true;
}

bool parseInt64(const char* text, size_t n, int64_t* value) {
  size_t i = 0;
  bool negative = false;
  if (n && (text[0] == '-' || text[0] == '+')) negative = text[i++] == '-';
  if (i == n) return false;
  // The magnitude is gathered unsigned, as 2^63 itself is allowed after a minus but has no
  // positive int64_t.
  uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
  uint64_t v = 0;
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    unsigned digit = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so v never exceeds the limit. With v = 922337203685477580 and no
    // minus, a last digit 7 passes, while 8 lowers the quotient to 922337203685477579 and is
    // refused.
    if (v > (limit - digit) / 10) return false;
    v = v * 10 + digit;
  }
  *value = negative ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
  return true;
}

}  // namespace extraio::parquet
