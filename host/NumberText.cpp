// NumberText: the decimal routines, the steps of writeFinite after the whole numbers and the
// pairs of coordinates.
#include "host/NumberText.h"

namespace numberText {

namespace {

const char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
// Exactly n digits of v (leading zeros when v is shorter), written from the right two at a time.
inline char* writeDigits(char* at, unsigned long long v, int n) {
  char* p = at + n;
  while (p - at >= 2) {
    p -= 2;
    memcpy(p, digitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (p > at) *--p = static_cast<char>('0' + v % 10);
  return at + n;
}
const double powersOfTen[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};

// Numbers with at most six decimals, as most measured and money values are: for the least k
// whose nearest whole number m to a * 10^k (below 2^50) reads back to a, the digits of m with the
// point put in. m / 10^k of two exact doubles is correctly rounded like the parse of the text, so
// the check is exact; below 2^50 the product's rounding cannot move m, so the least such k gives
// the shortest digits. Null when no k up to six does; to_chars then does the full search.
inline char* writeShortDecimalByStep(char* at, double d, double a) {
  for (int k = 1; k <= 6; ++k) {
    double m = a * powersOfTen[k];
    if (m >= 1125899906842624.0) return nullptr;  // 2^50: the rounding below stays exact
    long long whole = static_cast<long long>(m + 0.5);
    // a = D / 10^k rounded puts a * 10^k within about 2^-52 * m of D: anything farther is no
    // candidate, which spares the division for most k.
    double off = m - static_cast<double>(whole);
    if (off > m * 4.5e-16 || -off > m * 4.5e-16) continue;
    if (static_cast<double>(whole) / powersOfTen[k] != a) continue;
    unsigned long long digits = static_cast<unsigned long long>(whole);
    int decimals = k;
    while (decimals > 0 && digits % 10 == 0) {
      digits /= 10;
      --decimals;
    }
    if (d < 0) *at++ = '-';
    at = writeUnsigned(at, digits / powersOfTenU[decimals]);
    if (decimals == 0) return at;
    *at++ = '.';
    return writeDigits(at, digits % powersOfTenU[decimals], decimals);
  }
  return nullptr;
}

// Per number 0 to 999: its three digits, then the count of its trailing zero digits (3 for 0).
struct ThreeDigits {
  uint32_t groups[1000];
  constexpr ThreeDigits() : groups() {
    for (int i = 0; i < 1000; ++i) {
      const int zeros = i == 0 ? 3 : i % 100 == 0 ? 2 : i % 10 == 0 ? 1 : 0;
      groups[i] = uint32_t('0' + i / 100) | uint32_t('0' + i / 10 % 10) << 8 | uint32_t('0' + i % 10) << 16 |
                  uint32_t(zeros) << 24;
    }
  }
};
inline constexpr ThreeDigits threeDigits;

// v < 1000 without leading zeros, from the table. Stores four bytes.
inline char* writeBelowAThousand(char* at, uint32_t v) {
  const int leading = (v < 100) + (v < 10);  // no branch: lengths vary from number to number
  const uint32_t digits = (threeDigits.groups[v] & 0xFFFFFFu) >> (8 * leading);
  std::memcpy(at, &digits, 4);
  return at + 3 - leading;
}

// The text of whole / 10^6 for whole < 10^9 (an integer part below 1000, as coordinates and most
// measures have): three groups of three digits from a table, the integer's leading zeros and the
// decimals' trailing zeros cut by their counts, no division loop. Stores 12 bytes at most.
inline char* writeSmallDecimal(char* at, uint32_t whole) {
  const uint32_t integer = whole / 1000000u;
  const uint32_t fraction = whole - integer * 1000000u;
  const uint32_t high = fraction / 1000u, low = fraction - high * 1000u;
  at = writeBelowAThousand(at, integer);
  if (fraction == 0) return at;
  const uint32_t highGroup = threeDigits.groups[high], lowGroup = threeDigits.groups[low];
  const int zeros = low == 0 ? 3 + static_cast<int>(highGroup >> 24) : static_cast<int>(lowGroup >> 24);
  const uint64_t text = uint64_t('.') | uint64_t(highGroup & 0xFFFFFFu) << 8 | uint64_t(lowGroup & 0xFFFFFFu) << 32;
  store8(at, text);
  return at + 7 - zeros;
}

// Seven or eight decimals, as GPS and map coordinates often have, by the same argument as six
// below: a * 10^8 below 2^50, its nearest whole number m8 reads back when any k <= 8 does, and
// with six ruled out m8's eight decimals without their trailing zeros are the shortest text. From
// 0.001 on that is std::to_chars' own text (its fixed form is the shorter there); smaller numbers
// and those that m8 / 10^8 does not give back are left to it (null).
inline char* writeEightDecimalText(char* at, bool negative, unsigned long long whole);

inline char* writeEightDecimals(char* at, double d, double a) {
  const double m = a * 1e8;
  if (a < 0.001 || m >= 1125899906842624.0) return nullptr;
  const unsigned long long whole = static_cast<unsigned long long>(m + 0.5);
  if (static_cast<double>(whole) / 1e8 != a) return nullptr;
  return writeEightDecimalText(at, d < 0, whole);
}

// The text of whole / 10^8 (whole below 2^50), negative or not. The decimals are two digits and
// two groups of three from the table, their trailing zeros cut by its counts: the text's length
// (on which the next number's place waits) is known a few loads after whole, without the longer
// chain of multiplications of eightDigits.
inline char* writeEightDecimalText(char* at, bool negative, unsigned long long whole) {
  *at = '-';  // kept when negative (no branch: signs alternate within positions)
  at += negative;
  const unsigned long long integer = whole / 100000000u;
  at = integer < 1000 ? writeBelowAThousand(at, static_cast<uint32_t>(integer)) : writeUnsigned(at, integer);
  const uint32_t fraction = static_cast<uint32_t>(whole - integer * 100000000u);
  if (fraction == 0) return at;
  const uint32_t top = fraction / 1000000u, rest = fraction - top * 1000000u;
  const uint32_t high = rest / 1000u, low = rest - high * 1000u;
  const uint32_t topGroup = threeDigits.groups[top], highGroup = threeDigits.groups[high],
                 lowGroup = threeDigits.groups[low];
  // top < 100 is the last two digits of its group; it is not 0 when high and low are.
  const int zeros = low != 0    ? static_cast<int>(lowGroup >> 24)
                    : high != 0 ? 3 + static_cast<int>(highGroup >> 24)
                                : 6 + static_cast<int>(topGroup >> 24);
  *at++ = '.';
  store8(at, uint64_t((topGroup >> 8) & 0xFFFFu) | uint64_t(highGroup & 0xFFFFFFu) << 16 |
                 uint64_t(lowGroup & 0xFFFFFFu) << 40);
  return at + 8 - zeros;
}

// The same digits in one step while a * 10^6 is below 2^50: if some k <= 6 reads back, its m
// times 10^(6 - k) is the m of k = 6 (the product's error stays below one half), so m6 / 10^6
// reads back too, and m6 with its trailing zero decimals dropped is the least k's text. When
// m6 / 10^6 does not read back, no k does, and seven or eight decimals are tried.
inline char* writeSixDecimalText(char* at, bool negative, unsigned long long whole);

inline char* writeShortDecimal(char* at, double d) {
  double a = d < 0 ? -d : d;
  if (a == 0) return nullptr;  // negative zero: to_chars keeps its sign
  double m = a * 1e6;
  if (m >= 1125899906842624.0) return writeShortDecimalByStep(at, d, a);
  unsigned long long whole = static_cast<unsigned long long>(m + 0.5);
  if (static_cast<double>(whole) / 1e6 != a) return writeEightDecimals(at, d, a);
  return writeSixDecimalText(at, d < 0, whole);
}

// The text of whole / 10^6 (whole below 2^50), negative or not.
inline char* writeSixDecimalText(char* at, bool negative, unsigned long long whole) {
  *at = '-';  // kept when negative
  at += negative;
  if (whole < 1000000000u) return writeSmallDecimal(at, static_cast<uint32_t>(whole));
  unsigned long long integer = whole / 1000000u;
  uint32_t fraction = static_cast<uint32_t>(whole - integer * 1000000u);
  at = writeUnsigned(at, integer);
  if (fraction == 0) return at;
  // Six decimals are bytes 2-7 of the eight digits; trailing zero decimals are the top zero bytes.
  uint64_t decimals = eightDigits(fraction) >> 16;
  int length = (64 - __builtin_clzll(decimals) + 7) >> 3;
  *at++ = '.';
  store8(at, decimals + asciiZeros);
  return at + length;
}

// Decimals from the exact binary value, for numbers from 0.001 to below 10^14 that are not whole
// and have more digits than the steps above take (full-precision coordinates and measures).
//
// a = M / 2^s exactly (M the 53-bit significand, 1 <= s <= 62 here). The doubles next to it are
// M -+ 1 over 2^s (M - 1/2 below a power of two), and a text reads back to a when it lies between
// the midpoints. In units of 1 / 2^(s + 2) the midpoints are 4M - 2 (4M - 1) and 4M + 2, below 2^55.
//
// At K decimals, K the least with 10^K above 4/3 * 2^s, the interval is wider than one unit of
// the last decimal, so it holds some K-decimal number: the whole numbers D from lower * 10^K to
// upper * 10^K (each product exact in 128 bits: below 2^55 * 10^19). A midpoint has s + 1 or
// s + 2 decimals, more than K, so neither end is such a number (whether a text on a midpoint reads
// back to a, as the parse's ties to even decide, never arises here). Dropping the last decimal of
// both ends while a whole number is still between them gives the fewest decimals k, and with them
// the fewest significant digits (numbers from 0.001 on are written in fixed form, as std::to_chars
// does there, so fewer decimals are fewer digits). Of the k-decimal numbers between the ends the
// one nearest a is taken, ties to the even one, as std::to_chars takes it. The interval holds no
// whole number (the whole numbers below 2^53 are doubles of their own), so k >= 1, the integer
// part is a's, and the last decimal is never 0 (else one fewer would do).
struct ExactScale {
  uint8_t decimals[63];     // K for s
  uint64_t multipliers[63];  // 10^K * 2^(60 - s): below 40/3 * 2^60, and whole (10^19 / 4 for s = 62)
  constexpr ExactScale() : decimals(), multipliers() {
    for (int s = 1; s <= 62; ++s) {
      int k = 0;
      // 10^K > 4/3 * 2^s, as 3 * 10^K > 2^(s + 2) in 128 bits.
      unsigned __int128 power = 1;
      for (; 3 * power <= (static_cast<unsigned __int128>(1) << (s + 2)); power *= 10) ++k;
      decimals[s] = static_cast<uint8_t>(k);
      multipliers[s] = static_cast<uint64_t>(s <= 60 ? power << (60 - s) : power >> (s - 60));
    }
  }
};
inline constexpr ExactScale exactScale;

inline char* writeExactDecimal(char* at, double d, double a) {
  if (!(a >= 0.001 && a < 1e14)) return nullptr;
  uint64_t bits;
  std::memcpy(&bits, &a, 8);
  const int s = 1075 - static_cast<int>(bits >> 52);  // a >= 0.001 > 2^-10: normal, s <= 62
  const uint64_t m = (bits & 0x000FFFFFFFFFFFFFull) | (1ull << 52);
  int k = exactScale.decimals[s];
  // Units of 1 / 2^(s + 2) times 10^K are units times the multiplier over 2^62: a's own product,
  // and the ends 2 (1) and 2 multipliers away, in 128 bits (below 2^119).
  typedef unsigned __int128 u128;
  const uint64_t multiplier = exactScale.multipliers[s];
  const u128 exact = static_cast<u128>(4 * m) * multiplier;
  const u128 below = (bits & 0x000FFFFFFFFFFFFFull) == 0 ? multiplier : static_cast<u128>(multiplier) << 1;
  const u128 above = static_cast<u128>(multiplier) << 1;
  // The least D above the lower end and the most below the upper end.
  uint64_t low = static_cast<uint64_t>((exact - below) >> 62) + 1;
  uint64_t high = static_cast<uint64_t>((exact + above) >> 62);
  // a * 10^K is digits + f (f from 0 to below 1, 62 bits); each dropped decimal moves the last
  // digit of digits into f, of which the rounding needs its first digit and, for a tie, whether
  // any other is not 0.
  uint64_t digits = static_cast<uint64_t>(exact >> 62);
  const uint64_t f = static_cast<uint64_t>(exact) & ((1ull << 62) - 1);
  bool up = ((f > (1ull << 61)) | ((f == (1ull << 61)) & (digits & 1))) != 0;  // no branch: half the numbers round up
  // Most numbers here need K or K - 1 decimals, about equally often: that first step is taken by
  // masks, without a branch to mispredict; numbers of fewer digits go on one decimal at a time.
  {
    const uint64_t nextLow = (low + 9) / 10, nextHigh = high / 10;
    const uint64_t take = 0 - static_cast<uint64_t>(nextLow <= nextHigh);
    const uint64_t next = digits / 10;
    const uint64_t dropped = digits - 10 * next;
    const uint64_t nextUp = (dropped > 5) | ((dropped == 5) & ((f != 0) | (next & 1)));
    low = (nextLow & take) | (low & ~take);
    high = (nextHigh & take) | (high & ~take);
    digits = (next & take) | (digits & ~take);
    up = ((nextUp & take) | (static_cast<uint64_t>(up) & ~take)) != 0;
    k -= static_cast<int>(take & 1);
  }
  for (;;) {
    const uint64_t nextLow = (low + 9) / 10, nextHigh = high / 10;
    if (nextLow > nextHigh) break;
    low = nextLow;
    high = nextHigh;
    --k;
    const uint64_t next = digits / 10;
    const uint64_t dropped = digits - 10 * next;
    digits = next;
    // No tie from here on: at K - 2 decimals or fewer, a tie would be a number of one decimal
    // more, half a unit of the last decimal from two neighbours that both read back to a, which
    // takes a gap between doubles of 10^(2 - K) or more, wider than 10^K > 4/3 * 2^s allows.
    up = dropped >= 5;
  }
  // The nearest k-decimal number to a (half to even), kept between the ends.
  digits += up;
  digits = digits < low ? low : digits > high ? high : digits;

  *at = '-';  // kept when negative
  at += d < 0;
  const uint64_t integer = static_cast<uint64_t>(a);
  at = integer < 1000 ? writeBelowAThousand(at, static_cast<uint32_t>(integer)) : writeUnsigned(at, integer);
  *at++ = '.';
  uint64_t fraction = digits - integer * powersOfTenU[k];
  // The k decimals, leading zeros included: eight-digit stores, each past the text's end at most
  // where a later store or the 24 bytes allow (k <= 16 leaves at most 17 - k integer digits; more
  // decimals only below 1).
  if (k > 16) {
    at = writeDigits(at, fraction / 10000000000000000ull, k - 16);
    fraction %= 10000000000000000ull;
    k = 16;
  }
  if (k > 8) {
    const uint64_t first = fraction / 100000000u;
    store8(at, eightDigits(static_cast<uint32_t>(first * powersOfTenU[16 - k])) + asciiZeros);
    at += k - 8;
    store8(at, eightDigits(static_cast<uint32_t>(fraction - first * 100000000u)) + asciiZeros);
    return at + 8;
  }
  store8(at, eightDigits(static_cast<uint32_t>(fraction * powersOfTenU[8 - k])) + asciiZeros);
  return at + k;
}
// Whole numbers from 2^53 to below 2^64 (a the magnitude, d the number): std::to_chars writes
// the fixed form, which is the number's own digits (the nearest of the texts of its length), unless
// the scientific form is shorter. That form takes k + 5 characters for k >= 2 shortest digits (4
// for "e+19" and the point; a single digit 5, shorter anyway) against 16 to 20 for the fixed one,
// so it is shorter exactly when the shortest digits are 6 fewer than the fixed form's: when a
// multiple of 10^6 reads back to the number. Its neighbours are 2^e away (2^(e-1) below the least
// of a binade), e from 1 to 11, so only the multiples just below and just above can; one exactly
// halfway reads back when the last bit is 0 (ties to even). Null for the scientific form.
inline char* writeWholeAbove53Bits(char* at, double d, double a) {
  if (!(a >= 9007199254740992.0 && a < 18446744073709551616.0)) return nullptr;
  uint64_t bits;
  std::memcpy(&bits, &a, 8);
  const uint64_t half = 1ull << (static_cast<int>(bits >> 52) - 1076);  // 2^(e-1)
  const uint64_t halfBelow = (bits & 0x000FFFFFFFFFFFFFull) == 0 ? half / 2 : half;
  const bool evenLast = (bits & 1) == 0;
  const uint64_t v = static_cast<uint64_t>(a);
  const uint64_t below = v % 1000000u, above = 1000000u - below;
  if (below < halfBelow || (below == halfBelow && evenLast) || above < half || (above == half && evenLast))
    return nullptr;
  *at = '-';  // kept when negative
  at += d < 0;
  // 16 to 20 digits: those before the last sixteen (none below 10^16), then sixteen in two
  // eight-digit stores (from 2^53 on, the first of them starts with a 9 when there are no others).
  const uint64_t low = v % 10000000000000000ull;
  if (v >= 10000000000000000ull) at = writeUpTo8(at, static_cast<uint32_t>(v / 10000000000000000ull));
  store8(at, eightDigits(static_cast<uint32_t>(low / 100000000u)) + asciiZeros);
  store8(at + 8, eightDigits(static_cast<uint32_t>(low % 100000000u)) + asciiZeros);
  return at + 16;
}

// Floats from 1 to below 2^24 with decimals (measurements), by the least k whose nearest whole
// number c to a * 10^k reads back to the float: a * 10^k is exact in a double (24 bits times
// 10^k < 2^27), so are c, its distance and the float's half gap times 10^k, and the check is
// exact; the ends of the gap are texts that read back to the float when its last bit is 0, and of
// two nearest numbers the even one is taken, as to_chars takes it. A float at a power of two (its
// gap below is half the one above) goes to std::to_chars; so does a whole float, whose form
// to_chars picks by its zeros.
// With an integer part, the fixed form is always the shorter, and it is to_chars' text. (Every
// float was written both ways once, and the texts were the same.)
inline char* writeFloatDecimals(char* at, float f) {
  const double a = std::fabs(static_cast<double>(f));
  if (!(a >= 1.0 && a < 16777216.0)) return nullptr;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  const double shifter = 4503599627370496.0;  // 2^52: adding it rounds to a whole number, ties to even
  if ((bits & 0x007FFFFFu) == 0 || (a + shifter) - shifter == a) return nullptr;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127;   // a in [2^exponent, 2^(exponent+1))
  const double half = std::ldexp(1.0, exponent - 24);
  const bool even = (bits & 1) == 0;
  static const double scales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  for (int k = 1; k <= 8; ++k) {
    const double t = a * scales[k];
    const double c = (t + shifter) - shifter;
    const double distance = std::fabs(t - c);
    const double limit = half * scales[k];
    if (distance < limit || (distance == limit && even)) {
      const uint64_t digits = static_cast<uint64_t>(c);
      const uint64_t integer = digits / powersOfTenU[k];
      *at = '-';  // kept when negative
      at += f < 0;
      at = writeUpTo8(at, static_cast<uint32_t>(integer));
      *at++ = '.';
      store8(at, eightDigits(static_cast<uint32_t>((digits - integer * powersOfTenU[k]) * powersOfTenU[8 - k])) + asciiZeros);
      return at + k;
    }
  }
  return nullptr;
}

}  // namespace

char* writeFloat(char* at, float f) {
  if (char* end = writeFloatDecimals(at, f)) return end;
  return std::to_chars(at, at + maxBytes, f).ptr;
}

char* writeFiniteRest(char* at, double d) {
  if (d > -9007199254740992.0 && d < 9007199254740992.0) {
    if (char* end = writeShortDecimal(at, d)) return end;
    if (char* end = writeExactDecimal(at, d, d < 0 ? -d : d)) return end;
  } else if (char* end = writeWholeAbove53Bits(at, d, d < 0 ? -d : d)) {
    return end;
  }
  return std::to_chars(at, at + maxBytes, d).ptr;
}

// Two finite doubles as "x,y", each in writeFinite's text. Coordinates mostly have the same
// number of decimals, up to eight, and lie from 0.001 to 2^50 / 10^8 (about 1.1e7): there both
// numbers take the eight-decimal step at once, in the two lanes of one vector (one division for
// both). It gives every number of up to eight decimals there, whole ones and those of up to six
// included, the text writeFinite gives it (the shortest digits in fixed form). The nearest whole
// number to a * 10^8 (below 2^50) is the low 52 bits of a * 10^8 + 2^52. Stores at most 49 bytes.
namespace {

typedef double doublePair __attribute__((vector_size(16)));
typedef int64_t wordPair __attribute__((vector_size(16)));  // lane casts between the two keep the bits

char* writeFinitePairByEach(char* at, double x, double y, doublePair a, wordPair inRange, wordPair ok,
                            wordPair whole);

}  // namespace

char* writeFinitePair(char* at, double x, double y) {
  const doublePair value = {x, y};
  const wordPair magnitudeBits = (wordPair)value & 0x7FFFFFFFFFFFFFFFll;
  const doublePair a = (doublePair)magnitudeBits;
  const doublePair limit = {1125899906842624.0, 1125899906842624.0};  // 2^50
  const doublePair shift = {4503599627370496.0, 4503599627370496.0};  // 2^52
  const doublePair eight = {1e8, 1e8}, least = {0.001, 0.001};
  const doublePair m8 = a * eight;
  const doublePair rounded8 = m8 + shift;
  const wordPair inRange = (a >= least) & (m8 < limit);
  const wordPair ok = inRange & ((rounded8 - shift) / eight == a);
  const wordPair whole = (wordPair)rounded8 & 0x000FFFFFFFFFFFFFll;
  if (ok[0] & ok[1]) {
    // Both of up to six decimals (as a * 10^6 rounded shows): the shorter six-decimal writer.
    const doublePair six = {1e6, 1e6};
    const wordPair whole6 = (wordPair)(a * six + shift) & 0x000FFFFFFFFFFFFFll;
    if (whole[0] == 100 * whole6[0] && whole[1] == 100 * whole6[1]) {
      at = writeSixDecimalText(at, std::signbit(x), static_cast<unsigned long long>(whole6[0]));
      *at++ = ',';
      return writeSixDecimalText(at, std::signbit(y), static_cast<unsigned long long>(whole6[1]));
    }
    at = writeEightDecimalText(at, std::signbit(x), static_cast<unsigned long long>(whole[0]));
    *at++ = ',';
    return writeEightDecimalText(at, std::signbit(y), static_cast<unsigned long long>(whole[1]));
  }
  return writeFinitePairByEach(at, x, y, a, inRange, ok, whole);
}

// The rest of writeFinitePair, out of line (the common pairs stay short inline): each number on
// its own. One in the range that the eight-decimal step does not give back is neither whole nor
// of up to eight decimals: writeFinite's next step is the exact one.
namespace {

__attribute__((noinline)) char* writeFinitePairByEach(char* at, double x, double y, doublePair a, wordPair inRange,
                                                      wordPair ok, wordPair whole) {
  for (int i = 0; i < 2; ++i) {
    const double d = i == 0 ? x : y;
    if (i == 1) *at++ = ',';
    if (ok[i]) at = writeEightDecimalText(at, std::signbit(d), static_cast<unsigned long long>(whole[i]));
    else if (!inRange[i]) at = writeFinite(at, d);
    else if (char* end = writeExactDecimal(at, d, a[i])) at = end;
    else at = std::to_chars(at, at + maxBytes, d).ptr;
  }
  return at;
}

}  // namespace

}  // namespace numberText
