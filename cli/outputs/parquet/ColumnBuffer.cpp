// ColumnBuffer: appending values, the statistics they update, and the dictionary's hash table.
#include "cli/outputs/parquet/ColumnBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include "cli/outputs/parquet/DecimalText.h"

namespace extraio::parquet {

// Collects one column's values for a row group. Each value append pushes a 1 to defs and stores
// the value either as PLAIN bytes in plain or, for a dictionary column, as an index in indices;
// the fixed-width appends also widen the range in stats. appendBytes goes through findOrAdd while
// dictionaryOn is set, and when that reports a full dictionary, dropDictionary rewrites the
// earlier values as PLAIN. clear returns the buffer to its starting state for the next row group.
ColumnBuffer::ColumnBuffer(const ColumnDef& column, size_t dictionaryLimit)
    : column(column),
      type(physicalOf(column)),
      width(valueWidth(column)),
      dictionaryLimit(dictionaryLimit),
      dictionaryOn(column.dictionary && column.kind == ColumnKind::String && dictionaryLimit > 0) {}

void ColumnBuffer::clear() {
  defs.clear();
  plain.clear();
  stats = ColumnStats();
  // Worked out again because dropDictionary may have switched it off during the last row group.
  dictionaryOn = column.dictionary && column.kind == ColumnKind::String && dictionaryLimit > 0;
  dictionaryPlain.clear();
  entries.clear();
  // The slots are zeroed but the table keeps its size. A stale slot would point past the emptied
  // entries.
  std::fill(hashSlots.begin(), hashSlots.end(), 0);
  indices.clear();
}

// Shifting puts the low byte first whatever the machine's byte order: 258 in 4 bytes becomes 02 01
// 00 00. bytes is at most 8.
void ColumnBuffer::putFixed(uint64_t bits, int bytes) {
  char little[8];
  for (int b = 0; b < bytes; ++b) little[b] = static_cast<char>(bits >> (8 * b));
  plain.append(little, bytes);
}

void ColumnBuffer::track(__int128 value) {
  // The first value sets both ends; otherwise the initial zeros would count as values, and a
  // column of 5 and 7 would get a minimum of 0.
  if (!stats.hasRange) {
    stats.low = stats.high = value;
    stats.hasRange = true;
  } else if (value < stats.low) {
    stats.low = value;
  } else if (value > stats.high) {
    stats.high = value;
  }
}

void ColumnBuffer::appendBool(bool value) {
  defs.push_back(1);
  plain.push_back(value ? 1 : 0);
  track(value ? 1 : 0);
}

void ColumnBuffer::appendInteger(int64_t value) {
  defs.push_back(1);
  // Only the low width bytes are kept. A UInt32 of 4294967295 is stored as FF FF FF FF, while
  // track still sees the positive number.
  putFixed(static_cast<uint64_t>(value), width);
  track(value);
}

void ColumnBuffer::appendReal(double value) {
  defs.push_back(1);
  if (type == Physical::Float) {
    float narrow = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &narrow, 4);
    putFixed(bits, 4);
    // The range must describe the stored float, not the double it was rounded from.
    value = narrow;
  } else {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    putFixed(bits, 8);
  }
  // NaN compares false with everything, so as a first value it would stay in both ends of the
  // range. It is stored and counted, but leaves the range alone.
  if (std::isnan(value)) {
    ++stats.nans;
    return;
  }
  if (!stats.hasRange) {
    stats.lowReal = stats.highReal = value;
    stats.hasRange = true;
  } else {
    // -0.0 and +0.0 compare equal: the statistics writer gives a zero minimum as -0.0 and a zero
    // maximum as +0.0, as readers expect.
    if (value < stats.lowReal) stats.lowReal = value;
    if (value > stats.highReal) stats.highReal = value;
  }
}

void ColumnBuffer::appendDecimal(__int128 unscaled) {
  defs.push_back(1);
  if (type == Physical::FixedLenByteArray) {  // big-endian two's complement of width bytes
    char big[16];
    decimalBigEndian(unscaled, width, big);
    plain.append(big, width);
  } else {
    putFixed(static_cast<uint64_t>(static_cast<int64_t>(unscaled)), width);
  }
  track(unscaled);
}

void ColumnBuffer::appendBytes(const void* data, size_t n) {
  defs.push_back(1);
  if (dictionaryOn) {
    bool full = false;
    uint32_t index = findOrAdd(data, n, &full);
    if (!full) {
      indices.push_back(index);
      return;
    }
    // The dictionary's values go to plain first, then this value is appended below, so row order
    // is kept.
    dropDictionary();
  }
  putFixed(static_cast<uint32_t>(n), 4);
  plain.append(static_cast<const char*>(data), n);
}

// Looks the value up by linear probing and adds it when an empty slot is reached. The mask works
// as a modulo because the table size is a power of two: 1024, then doubled.
uint32_t ColumnBuffer::findOrAdd(const void* data, size_t n, bool* full) {
  if (hashSlots.empty()) hashSlots.assign(1024, 0);
  std::string_view value(static_cast<const char*>(data), n);
  size_t mask = hashSlots.size() - 1;
  size_t at = std::hash<std::string_view>()(value) & mask;
  while (uint32_t slot = hashSlots[at]) {
    uint32_t start = entries[slot - 1];
    uint32_t length;
    std::memcpy(&length, dictionaryPlain.data() + start, 4);
    if (length == n && std::memcmp(dictionaryPlain.data() + start + 4, data, n) == 0) return slot - 1;
    at = (at + 1) & mask;
  }
  // Tested before anything changes, so a refused value leaves the dictionary intact for
  // dropDictionary. With a limit of 100 and 90 bytes held, a new 6-byte value fits exactly and a
  // 7-byte one does not.
  if (dictionaryPlain.size() + 4 + n > dictionaryLimit) {
    *full = true;
    return 0;
  }
  entries.push_back(static_cast<uint32_t>(dictionaryPlain.size()));
  uint32_t length = static_cast<uint32_t>(n);
  dictionaryPlain.append(reinterpret_cast<const char*>(&length), 4);
  dictionaryPlain.append(static_cast<const char*>(data), n);
  hashSlots[at] = static_cast<uint32_t>(entries.size());
  // Keeping the table at most half full guarantees the empty slot that ends a probe. The 513th
  // entry in 1024 slots doubles it to 2048.
  if (entries.size() * 2 > hashSlots.size()) growSlots();
  return static_cast<uint32_t>(entries.size() - 1);
}

void ColumnBuffer::growSlots() {
  std::vector<uint32_t> bigger(hashSlots.size() * 2, 0);
  size_t mask = bigger.size() - 1;
  // Hashes are not stored, so each is recomputed from the value's bytes. Entries are distinct, so
  // finding an empty slot is enough and no values are compared.
  for (uint32_t e = 0; e < entries.size(); ++e) {
    uint32_t length;
    std::memcpy(&length, dictionaryPlain.data() + entries[e], 4);
    std::string_view value(dictionaryPlain.data() + entries[e] + 4, length);
    size_t at = std::hash<std::string_view>()(value) & mask;
    while (bigger[at]) at = (at + 1) & mask;
    bigger[at] = e + 1;
  }
  hashSlots.swap(bigger);
}

void ColumnBuffer::dropDictionary() {
  for (uint32_t index : indices) {
    uint32_t start = entries[index];
    uint32_t length;
    std::memcpy(&length, dictionaryPlain.data() + start, 4);
    // An entry already has the PLAIN layout, so its length and bytes are copied as one piece, once
    // per row that used it.
    plain.append(dictionaryPlain, start, 4 + length);
  }
  dictionaryOn = false;
  // Swapping with an empty object releases the memory, which a plain clear would keep.
  std::string().swap(dictionaryPlain);
  std::vector<uint32_t>().swap(entries);
  std::vector<uint32_t>().swap(hashSlots);
  std::vector<uint32_t>().swap(indices);
}

}  // namespace extraio::parquet
