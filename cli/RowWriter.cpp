// RowWriter: the per-row loops of the three formats. Each cell reserves the most it can take,
// is written straight into the output buffer and committed; nothing is allocated per row.
#include "cli/RowWriter.h"

#include <QSet>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cli/Utf8Writer.h"

namespace extraio {

namespace {

const size_t numberRoom = 48;  // "-Infinity" with JSON quotes, or any to_chars double

// The count of a text cell (code units + 1, 0 for missing) and the size of its prefix.
inline int textCount(const unsigned char* cell, int* prefix) {
  // Seven bits per byte, lowest group first, until a byte has its high bit set. The bytes 0x05
  // 0x82 give 5 + (2 << 7) = 261, so 260 code units follow a prefix of 2. A fourth byte ends the
  // prefix whether or not its high bit is set.
  unsigned b = cell[0];
  if (b & 0x80) {
    *prefix = 1;
    return static_cast<int>(b & 0x7F);
  }
  unsigned count = b;
  for (int i = 1; i < 4; ++i) {
    b = cell[i];
    count |= (b & 0x7F) << (7 * i);
    if (b & 0x80) {
      *prefix = i + 1;
      return static_cast<int>(count);
    }
  }
  *prefix = 4;
  return static_cast<int>(count);
}

inline char* copyText(char* at, const char* text, size_t n) {
  memcpy(at, text, n);
  return at + n;
}

const char digitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

const unsigned long long powersOfTenU[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
    1000000ull, 10000000ull, 100000000ull, 1000000000ull, 10000000000ull, 100000000000ull,
    1000000000000ull, 10000000000000ull, 100000000000000ull, 1000000000000000ull,
    10000000000000000ull, 100000000000000000ull, 1000000000000000000ull, 10000000000000000000ull};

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

// The eight decimal digits of v < 10^8 (leading zeros included) as digit values 0-9, one per
// byte, the first digit in the lowest byte (so that a little-endian store writes them in order).
// Two 4-digit halves, four 2-digit quarters and eight digits are split in parallel lanes of one
// 64-bit word: x * 10486 >> 20 is x / 100 for x < 10^4, x * 103 >> 10 is x / 10 for x < 100.
inline uint64_t eightDigits(uint32_t v) {
  uint64_t halves = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
  uint64_t hundreds = ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  uint64_t quarters = hundreds | ((halves - 100 * hundreds) << 16);
  uint64_t tens = ((quarters * 103) >> 10) & 0x000F000F000F000Full;
  return tens | ((quarters - 10 * tens) << 8);
}

const uint64_t asciiZeros = 0x3030303030303030ull;

inline void store8(char* at, uint64_t bytes) { memcpy(at, &bytes, 8); }

// v < 10^8 without leading zeros (one digit for 0). Stores eight bytes: the caller's reservation
// has room past every number.
inline char* writeUpTo8(char* at, uint32_t v) {
  uint64_t digits = eightDigits(v);
  // Leading zero digits are the low zero bytes; the top bit stands in for v == 0 (seven zeros).
  int zeros = __builtin_ctzll(digits | (1ull << 63)) >> 3;
  store8(at, (digits + asciiZeros) >> (8 * zeros));
  return at + 8 - zeros;
}

inline char* writeUnsigned(char* at, unsigned long long v) {
  if (v < 100000000ull) return writeUpTo8(at, static_cast<uint32_t>(v));
  if (v < 10000000000000000ull) {
    at = writeUpTo8(at, static_cast<uint32_t>(v / 100000000ull));
    store8(at, eightDigits(static_cast<uint32_t>(v % 100000000ull)) + asciiZeros);
    return at + 8;
  }
  return std::to_chars(at, at + 24, v).ptr;
}

inline char* writeInteger(char* at, long long v) {
  if (v < 0) {
    *at++ = '-';
    return writeUnsigned(at, 0ull - static_cast<unsigned long long>(v));
  }
  return writeUnsigned(at, static_cast<unsigned long long>(v));
}

// A JSON key: copied in 16-byte moves, so that short keys cost no library call. The key texts are
// followed by 16 bytes of padding and the output has keyRoom bytes of slack reserved.
const size_t keyRoom = 16;
// Writes whole 16-byte blocks and returns the true end, so the bytes after it are junk that the
// next write covers: a key of 5 bytes writes 16, one of 20 writes 32. Both the padding behind the
// keys and the slack in the output are needed for this.
inline char* copyKey(char* at, const char* key, size_t n) {
  memcpy(at, key, 16);
  for (size_t done = 16; done < n; done += 16) memcpy(at + done, key + done, 16);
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

// The same digits in one step while a * 10^6 is below 2^50: if some k <= 6 reads back, its m
// times 10^(6 - k) is the m of k = 6 (the product's error stays below one half), so m6 / 10^6
// reads back too, and m6 with its trailing zero decimals dropped is the least k's text. When
// m6 / 10^6 does not read back, no k does.
inline char* writeShortDecimal(char* at, double d) {
  double a = d < 0 ? -d : d;
  if (a == 0) return nullptr;  // negative zero: to_chars keeps its sign
  double m = a * 1e6;
  if (m >= 1125899906842624.0) return writeShortDecimalByStep(at, d, a);
  unsigned long long whole = static_cast<unsigned long long>(m + 0.5);
  if (static_cast<double>(whole) / 1e6 != a) return nullptr;
  if (d < 0) *at++ = '-';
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

// A number that is not missing: the shortest digits that read back to the same double, or the
// names of NaN and the infinities.
inline char* writeNumber(char* at, double d, bool json) {
  if (std::isnan(d)) return json ? copyText(at, "\"NaN\"", 5) : copyText(at, "NaN", 3);
  if (std::isinf(d)) {
    if (d > 0) return json ? copyText(at, "\"Infinity\"", 10) : copyText(at, "Infinity", 8);
    return json ? copyText(at, "\"-Infinity\"", 11) : copyText(at, "-Infinity", 9);
  }
  // Whole numbers below 2^53 in plain digits: as exact as the shortest form, faster to write and
  // easier to read (1000000, not 1e+06). Negative zero keeps its sign through to_chars.
  if (d > -9007199254740992.0 && d < 9007199254740992.0) {
    long long whole = static_cast<long long>(d);
    if (static_cast<double>(whole) == d && (whole != 0 || !std::signbit(d))) return writeInteger(at, whole);
    if (char* end = writeShortDecimal(at, d)) return end;
  }
  return std::to_chars(at, at + numberRoom, d).ptr;
}

// Reads a number cell; false when it is missing.
inline bool readNumber(const unsigned char* cell, double* d) {
  // A missing number is the pattern of all one bits. It has to be compared as an integer, because
  // as a double it is a NaN and would equal nothing, itself included; a NaN with other bits is a
  // value and is written as such.
  uint64_t bits;
  memcpy(&bits, cell, 8);
  if (bits == ~static_cast<uint64_t>(0)) return false;
  memcpy(d, &bits, 8);
  return true;
}

inline bool readKey(const unsigned char* cell, uint32_t* key) {
  memcpy(key, cell, 4);
  return *key != 0xFFFFFFFFu;
}

}  // namespace

const char* formatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::Csv:
      return "csv";
    case OutputFormat::Tsv:
      return "tsv";
    case OutputFormat::Jsonl:
      return "jsonl";
  }
  return "csv";
}

QVector<QString> uniqueKeys(const QVector<QString>& names) {
  QSet<QString> used;
  for (const QString& name : names) used.insert(name);
  QVector<QString> keys;
  QSet<QString> given;
  keys.reserve(names.size());
  for (const QString& name : names) {
    if (!given.contains(name)) {
      given.insert(name);
      keys.append(name);
      continue;
    }
    int k = 2;
    QString key;
    do {
      key = name + QLatin1Char('_') + QString::number(k++);
    } while (used.contains(key) || given.contains(key));
    given.insert(key);
    keys.append(key);
  }
  return keys;
}

RowWriter::RowWriter(OutputBuffer* out, OutputFormat format)
    : out(out), format(format), rowRoom(0), columnCount(0), headerDone(false), rowCount(0) {}

void RowWriter::takeColumns(const OneRow& row) {
  columnCount = row.numberOfColumns;
  kinds.assign(static_cast<size_t>(columnCount), Text);
  for (int i = 0; i < columnCount; ++i) {
    MetaTypeColumn type = row.getMetaType(i).metaType;
    kinds[i] = type == MetaNumber ? Number : type == MetaKey ? Key : Text;
  }
  QVector<QString> names = row.getColNamesDeep();
  names.resize(columnCount);
  if (format == OutputFormat::Jsonl) {
    QVector<QString> keys = uniqueKeys(names);
    keyBytes.clear();
    keyOffsets.assign(1, 0);
    std::vector<char> scratch;
    for (int i = 0; i < columnCount; ++i) {
      const QString& key = keys[i];
      scratch.resize(maxUtf8Bytes(key.size()) + 4);
      char* at = scratch.data();
      if (i > 0) *at++ = ',';
      *at++ = '"';
      at = writeUtf8Json(at, reinterpret_cast<const unsigned char*>(key.utf16()), key.size());
      *at++ = '"';
      *at++ = ':';
      keyBytes.append(scratch.data(), static_cast<size_t>(at - scratch.data()));
      keyOffsets.push_back(keyBytes.size());
    }
    keyBytes.append(keyRoom, '\0');
  }
  const size_t cellRoom = numberRoom + 1;  // a number with its separator, or "null"
  rowRoom = static_cast<size_t>(columnCount) * (cellRoom + keyRoom) + keyBytes.size() + 4;
  if (!headerDone) {
    headerDone = true;
    if (format != OutputFormat::Jsonl) writeHeader(row);
  }
}

void RowWriter::writeHeader(const OneRow& row) {
  QVector<QString> names = row.getColNamesDeep();
  names.resize(columnCount);
  bool csv = format == OutputFormat::Csv;
  for (int i = 0; i < columnCount; ++i) {
    const QString& name = names[i];
    const unsigned char* units = reinterpret_cast<const unsigned char*>(name.utf16());
    char* at = out->reserve(maxUtf8Bytes(name.size()) + 4);
    if (i > 0) *at++ = csv ? ',' : '\t';
    if (!csv) {
      at = writeUtf8Tsv(at, units, name.size());
    } else if (name.size() > 0 && !csvNeedsQuotes(units, name.size())) {
      at = writeUtf8Plain(at, units, name.size());
    } else {
      *at++ = '"';
      at = writeUtf8CsvQuoted(at, units, name.size());
      *at++ = '"';
    }
    out->commit(at);
  }
  out->append(csv ? "\r\n" : "\n", csv ? 2 : 1);
}

void RowWriter::finish(const OneRow& row) {
  if (!headerDone && row.numberOfColumns > 0) takeColumns(row);
}

// One reservation covers every cell but the texts (rowRoom: the most a row takes without them);
// a text cell reserves its own bytes plus rowRoom again, so the cells after it still fit.
void RowWriter::writeRow(const OneRow& row) {
  if (!headerDone || row.numberOfColumns != columnCount) takeColumns(row);
  unsigned char* const* cells = row.allCol;
  const int n = columnCount;
  const Kind* kind = kinds.data();
  ++rowCount;
  char* at = out->reserve(rowRoom);

  if (format == OutputFormat::Jsonl) {
    const char* keys = keyBytes.data();
    const size_t* offsets = keyOffsets.data();
    *at++ = '{';
    for (int i = 0; i < n; ++i) {
      const unsigned char* cell = cells[i];
      size_t keyLength = offsets[i + 1] - offsets[i];
      if (!cell) {
        at = copyKey(at, keys + offsets[i], keyLength);
        at = copyText(at, "null", 4);
      } else if (kind[i] == Number) {
        at = copyKey(at, keys + offsets[i], keyLength);
        double d;
        at = readNumber(cell, &d) ? writeNumber(at, d, true) : copyText(at, "null", 4);
      } else if (kind[i] == Key) {
        at = copyKey(at, keys + offsets[i], keyLength);
        uint32_t key;
        at = readKey(cell, &key) ? writeUnsigned(at, key) : copyText(at, "null", 4);
      } else {
        int prefix;
        int count = textCount(cell, &prefix);
        if (count == 0) {
          at = copyKey(at, keys + offsets[i], keyLength);
          at = copyText(at, "null", 4);
        } else {
          out->commit(at);
          at = out->reserve(maxUtf8Bytes(count - 1) + rowRoom);
          at = copyKey(at, keys + offsets[i], keyLength);
          *at++ = '"';
          at = writeUtf8Json(at, cell + prefix, count - 1);
          *at++ = '"';
        }
      }
    }
    at[0] = '}';
    at[1] = '\n';
    out->commit(at + 2);
    return;
  }

  const bool csv = format == OutputFormat::Csv;
  const char separator = csv ? ',' : '\t';
  for (int i = 0; i < n; ++i) {
    const unsigned char* cell = cells[i];
    if (i > 0) *at++ = separator;
    if (!cell) continue;
    if (kind[i] == Number) {
      double d;
      if (readNumber(cell, &d)) at = writeNumber(at, d, false);
    } else if (kind[i] == Key) {
      uint32_t key;
      if (readKey(cell, &key)) at = writeUnsigned(at, key);
    } else {
      int prefix;
      int count = textCount(cell, &prefix);
      if (count == 1) {
        at[0] = '"';
        at[1] = '"';
        at += 2;
      } else if (count > 1) {
        const unsigned char* units = cell + prefix;
        int length = count - 1;
        out->commit(at);
        at = out->reserve(maxUtf8Bytes(length) + rowRoom);
        at = csv ? writeUtf8CsvField(at, units, length) : writeUtf8Tsv(at, units, length);
      }
    }
  }
  if (csv) {
    at[0] = '\r';
    at[1] = '\n';
    out->commit(at + 2);
  } else {
    at[0] = '\n';
    out->commit(at + 1);
  }
}

}  // namespace extraio
