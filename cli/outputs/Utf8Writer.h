// UTF-16LE code units (as they stand in host text cells: unaligned bytes) written as UTF-8, with
// the escaping of each output format applied to the ASCII characters on the way. A surrogate pair
// becomes one 4-byte sequence; an unpaired surrogate becomes U+FFFD. Every routine writes at most
// maxUtf8Bytes(count) bytes and returns one past the last byte written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace extraio {

// Upper bound on the bytes that count units take in any format (JSON's \u00XX is the worst).
inline size_t maxUtf8Bytes(int count) { return static_cast<size_t>(count) * 6 + 8; }

inline unsigned unitAt(const unsigned char* units, int i) {
  return static_cast<unsigned>(units[2 * i]) | (static_cast<unsigned>(units[2 * i + 1]) << 8);
}

// The core loop: ascii(out, c) writes one ASCII character (with the format's escaping) and returns
// the new end; everything else is encoded here.
// ASCII characters that a format writes as they are: bit 0 CSV inside quotes (all but the
// quote), bit 1 TSV (all but tab, LF, CR, backslash), bit 2 JSON (printable, not quote or backslash).
struct AsciiClasses {
  unsigned char bits[128];
  constexpr AsciiClasses() : bits() {
    for (int c = 0; c < 128; ++c) {
      unsigned char b = 0;
      if (c != '"') b |= 1;
      if (c != '\t' && c != '\n' && c != '\r' && c != '\\') b |= 2;
      if (c >= 0x20 && c != '"' && c != '\\') b |= 4;
      if (c != ',' && c != '"' && c != '\r' && c != '\n') b |= 8;
      bits[c] = b;
    }
  }
};
constexpr AsciiClasses asciiClasses;
enum : unsigned char { PlainInCsvQuotes = 1, PlainInTsv = 2, PlainInJson = 4, PlainInCsv = 8 };

// The core loop: runs of four ASCII units that the format writes as they are are copied at once;
// ascii(out, c) writes any other ASCII character (with the format's escaping) and returns the new
// end; everything else is encoded here.
template <unsigned char Plain, typename Ascii>
inline char* writeUtf8(char* out, const unsigned char* units, int count, Ascii ascii) {
  for (int i = 0; i < count; ++i) {
    while (i + 4 <= count) {
      uint64_t group;
      memcpy(&group, units + 2 * i, 8);
      if (group & 0xFF80FF80FF80FF80ull) break;
      unsigned c0 = static_cast<unsigned>(group & 0x7F), c1 = static_cast<unsigned>((group >> 16) & 0x7F);
      unsigned c2 = static_cast<unsigned>((group >> 32) & 0x7F), c3 = static_cast<unsigned>((group >> 48) & 0x7F);
      if (!(asciiClasses.bits[c0] & asciiClasses.bits[c1] & asciiClasses.bits[c2] & asciiClasses.bits[c3] & Plain))
        break;
      out[0] = static_cast<char>(c0);
      out[1] = static_cast<char>(c1);
      out[2] = static_cast<char>(c2);
      out[3] = static_cast<char>(c3);
      out += 4;
      i += 4;
    }
    if (i >= count) break;
    unsigned u = unitAt(units, i);
    if (u < 0x80) {
      out = ascii(out, u);
      continue;
    }
    if (u < 0x800) {
      out[0] = static_cast<char>(0xC0 | (u >> 6));
      out[1] = static_cast<char>(0x80 | (u & 0x3F));
      out += 2;
      continue;
    }
    if (u >= 0xD800 && u < 0xE000) {
      if (u < 0xDC00 && i + 1 < count) {
        unsigned v = unitAt(units, i + 1);
        if (v >= 0xDC00 && v < 0xE000) {
          unsigned cp = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
          out[0] = static_cast<char>(0xF0 | (cp >> 18));
          out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
          out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
          out[3] = static_cast<char>(0x80 | (cp & 0x3F));
          out += 4;
          ++i;
          continue;
        }
      }
      u = 0xFFFD;
    }
    out[0] = static_cast<char>(0xE0 | (u >> 12));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    out += 3;
  }
  return out;
}

// As it stands (CSV fields that need no quotes).
inline char* writeUtf8Plain(char* out, const unsigned char* units, int count) {
  return writeUtf8<PlainInCsvQuotes>(out, units, count, [](char* o, unsigned c) {
    *o = static_cast<char>(c);
    return o + 1;
  });
}

// Inside a quoted CSV field: a quote is doubled.
inline char* writeUtf8CsvQuoted(char* out, const unsigned char* units, int count) {
  return writeUtf8<PlainInCsvQuotes>(out, units, count, [](char* o, unsigned c) {
    *o++ = static_cast<char>(c);
    if (c == '"') *o++ = '"';
    return o;
  });
}

// TSV: tab, line feed, carriage return and backslash as \t, \n, \r, \\.
inline char* writeUtf8Tsv(char* out, const unsigned char* units, int count) {
  return writeUtf8<PlainInTsv>(out, units, count, [](char* o, unsigned c) {
    char e = c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\\' ? '\\' : 0;
    if (e) {
      o[0] = '\\';
      o[1] = e;
      return o + 2;
    }
    *o = static_cast<char>(c);
    return o + 1;
  });
}

// Inside a JSON string: quote, backslash and the control characters escaped.
inline char* writeUtf8Json(char* out, const unsigned char* units, int count) {
  return writeUtf8<PlainInJson>(out, units, count, [](char* o, unsigned c) {
    if (c >= 0x20 && c != '"' && c != '\\') {
      *o = static_cast<char>(c);
      return o + 1;
    }
    char e = c == '"' ? '"' : c == '\\' ? '\\' : c == '\n' ? 'n' : c == '\r' ? 'r' : c == '\t' ? 't'
           : c == '\b' ? 'b' : c == '\f' ? 'f' : 0;
    o[0] = '\\';
    if (e) {
      o[1] = e;
      return o + 2;
    }
    static const char hex[] = "0123456789abcdef";
    o[1] = 'u';
    o[2] = '0';
    o[3] = '0';
    o[4] = hex[c >> 4];
    o[5] = hex[c & 15];
    return o + 6;
  });
}

// True when a CSV field of these units must be quoted: it is empty, holds a comma, a quote, CR or
// LF, or starts or ends with a space (which many readers would trim).
inline bool csvNeedsQuotes(const unsigned char* units, int count) {
  if (count == 0) return true;
  if (unitAt(units, 0) == ' ' || unitAt(units, count - 1) == ' ') return true;
  for (int i = 0; i < count; ++i) {
    // Only the low byte can be one of the four characters; a unit above 0xFF is none of them.
    unsigned char low = units[2 * i];
    if ((low == ',' || low == '"' || low == '\r' || low == '\n') && units[2 * i + 1] == 0) return true;
  }
  return false;
}

// A CSV field in one pass: written as it stands, and written again between quotes when it turns
// out to hold a comma, quote, CR or LF, or to start or end with a space.
inline char* writeUtf8CsvField(char* out, const unsigned char* units, int count) {
  bool quote = count == 0 || unitAt(units, 0) == ' ' || unitAt(units, count - 1) == ' ';
  if (!quote) {
    char* end = writeUtf8<PlainInCsv>(out, units, count, [&quote](char* o, unsigned c) {
      if (c == ',' || c == '"' || c == '\r' || c == '\n') quote = true;
      *o = static_cast<char>(c);
      return o + 1;
    });
    if (!quote) return end;
  }
  *out++ = '"';
  out = writeUtf8CsvQuoted(out, units, count);
  *out++ = '"';
  return out;
}

}  // namespace extraio
