// ColumnBuffer: the values of one column for one row group, as they are appended row by row,
// before they are encoded: a definition level per row (0 null, 1 a value), the values in Parquet's
// PLAIN layout (BOOLEAN one byte per value until a page packs them), or, for a dictionary column,
// the distinct values in PLAIN layout and an index per value; and the column chunk's statistics.
//
// A dictionary column stays one while its distinct values take at most dictionaryLimit bytes;
// the value that passes the limit turns the buffer into a PLAIN one for the rest of the row group
// (the values so far are written out from the dictionary), and the next row group tries again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cli/outputs/parquet/ColumnDef.h"

namespace extraio::parquet {

// Min and max of a column chunk: integers (every INT32 and INT64 kind, decimals, Bool as 0 and 1)
// as a signed 128-bit number, FLOAT and DOUBLE as double with NaN left out.
struct ColumnStats {
  int64_t nulls = 0;
  int64_t nans = 0;
  bool hasRange = false;
  __int128 low = 0, high = 0;
  double lowReal = 0, highReal = 0;
};

class ColumnBuffer {
 public:
  ColumnBuffer(const ColumnDef& column, size_t dictionaryLimit);

  void appendNull() {
    defs.push_back(0);
    ++stats.nulls;
  }
  void appendBool(bool value);
  void appendInteger(int64_t value);  // every INT32 and INT64 kind, range checked by the caller
  void appendReal(double value);      // Float (narrowed here) and Double
  void appendDecimal(__int128 unscaled);
  void appendBytes(const void* data, size_t n);

  // Empties the buffer for the next row group, keeping its memory for it; the dictionary is tried
  // again.
  void clear();

  const ColumnDef& def() const { return column; }
  Physical physical() const { return type; }
  size_t rows() const { return defs.size(); }
  // The bytes held, for the row group's size limit.
  size_t heldBytes() const { return defs.size() + plain.size() + dictionaryPlain.size() + 4 * indices.size(); }

  const std::vector<uint8_t>& definitionLevels() const { return defs; }
  bool usesDictionary() const { return dictionaryOn; }
  const std::string& plainValues() const { return plain; }          // PLAIN values (no dictionary)
  const std::string& dictionaryValues() const { return dictionaryPlain; }
  size_t dictionarySize() const { return entries.size(); }
  const std::vector<uint32_t>& dictionaryIndices() const { return indices; }
  const ColumnStats& statistics() const { return stats; }

 private:
  void putFixed(uint64_t bits, int bytes);
  void track(__int128 value);
  uint32_t findOrAdd(const void* data, size_t n, bool* full);
  void growSlots();
  void dropDictionary();

  ColumnDef column;
  Physical type;
  int width;
  size_t dictionaryLimit;
  std::vector<uint8_t> defs;
  std::string plain;
  ColumnStats stats;

  bool dictionaryOn;
  std::string dictionaryPlain;    // 4-byte length and bytes of each distinct value
  std::vector<uint32_t> entries;  // where each distinct value starts in dictionaryPlain
  std::vector<uint32_t> hashSlots;    // open addressing table of entry index + 1 (0: empty)
  std::vector<uint32_t> indices;
};

}  // namespace extraio::parquet
