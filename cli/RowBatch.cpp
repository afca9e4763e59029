// RowBatch: the cell copies of a run of rows, and views of them.
#include "cli/RowBatch.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#  include <immintrin.h>
#endif

namespace extraio {

namespace {

const size_t leastCapacity = 64 * 1024;
// A text cell takes at least this many bytes of the batch, so that it is stored as one whole word
// (there is no non-temporal store of fewer than four bytes) without writing into the next cell.
const size_t leastText = 8;

// The bytes of a text cell: its length prefix (1 to 4 bytes, the last with the high bit set, a
// fourth always the last) and count - 1 code units of two bytes (none for count 0, missing).
inline size_t textCellBytes(const unsigned char* cell) {
  size_t count = 0;
  int i = 0;
  for (;;) {
    unsigned b = cell[i];
    count |= static_cast<size_t>(b & 0x7F) << (7 * i);
    ++i;
    if ((b & 0x80) || i == 4) break;
  }
  return static_cast<size_t>(i) + (count > 0 ? 2 * (count - 1) : 0);
}

// The bytes that a text cell of n bytes takes in the batch.
inline size_t textRoom(size_t n) { return n < leastText ? leastText : n; }

#if defined(__x86_64__)
inline void store8(unsigned char* at, const unsigned char* from) {
  long long v;
  memcpy(&v, from, 8);
  _mm_stream_si64(reinterpret_cast<long long*>(at), v);
}
inline void store4(unsigned char* at, const unsigned char* from) {
  int v;
  memcpy(&v, from, 4);
  _mm_stream_si32(reinterpret_cast<int*>(at), v);
}
// n bytes in 8-byte stores: the last one ends at the cell's end (overlapping the one before it
// with the same bytes); a cell under 8 bytes is read byte-wise and stored as one word, the
// whole room it takes (textRoom).
inline void storeBytes(unsigned char* at, const unsigned char* from, size_t n) {
  if (n < 8) {
    unsigned char word[8] = {};
    memcpy(word, from, n);
    store8(at, word);
    return;
  }
  size_t i = 0;
  // Longer cells: the first 16 bytes in two 8-byte stores, then 16 bytes at a time from the first
  // 16-byte boundary on (the stores that overlap write the same bytes).
  if (n >= 48) {
    store8(at, from);
    store8(at + 8, from + 8);
    i = (16 - (reinterpret_cast<uintptr_t>(at) & 15)) & 15;
    for (; i + 16 <= n; i += 16)
      _mm_stream_si128(reinterpret_cast<__m128i*>(at + i),
                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
  }
  for (; i + 8 <= n; i += 8) store8(at + i, from + i);
  if (i < n) store8(at + n - 8, from + n - 8);
}
inline void fence() { _mm_sfence(); }
#else
inline void store8(unsigned char* at, const unsigned char* from) { memcpy(at, from, 8); }
inline void store4(unsigned char* at, const unsigned char* from) { memcpy(at, from, 4); }
inline void storeBytes(unsigned char* at, const unsigned char* from, size_t n) { memcpy(at, from, n); }
inline void fence() {}
#endif

}  // namespace

ColumnLayout::ColumnLayout(const OneRow& row) : fixedBytes(0) {
  columns.copyFrom(&row);
  kinds.resize(static_cast<size_t>(columns.numberOfColumns));
  for (int c = 0; c < columns.numberOfColumns; ++c) {
    columns.allCol[c] = nullptr;
    MetaTypeColumn type = columns.getMetaType(c).metaType;
    kinds[c] = type == MetaNumber ? Number : type == MetaKey ? Key : Text;
    fixedBytes += kinds[c] == Number ? 8 : kinds[c] == Key ? 4 : 0;
  }
}

void RowBatch::reset(std::shared_ptr<const ColumnLayout> layout, long long firstRow) {
  columns = std::move(layout);
  width = columns ? columns->columns.numberOfColumns : 0;
  first = firstRow;
  rowCount = 0;
  used = 0;
  nulls.clear();
}

void RowBatch::grow(size_t more) {
  size_t size = capacity * 2;
  if (size < used + more) size = used + more;
  if (size < leastCapacity) size = leastCapacity;
  std::unique_ptr<unsigned char[]> bigger(new unsigned char[size]);
  if (used > 0) memcpy(bigger.get(), data.get(), used);
  data = std::move(bigger);
  capacity = size;
}

bool RowBatch::add(const OneRow& row, size_t fullBytes, int fullRows) {
  // Room for the number and key cells is there from the row's start; each text makes room for
  // itself and for them again, so that the cells after it still fit.
  const size_t fixed = columns->fixedBytes;
  if (capacity - used < fixed) grow(fixed);
  unsigned char* const* cells = row.allCol;
  const ColumnLayout::Kind* kind = columns->kinds.data();
  unsigned char* at = data.get() + used;
  for (int c = 0; c < width; ++c) {
    const unsigned char* cell = cells[c];
    if (!cell) {
      nulls.push_back(static_cast<size_t>(rowCount) * static_cast<size_t>(width) + static_cast<size_t>(c));
      continue;
    }
    if (kind[c] == ColumnLayout::Number) {
      store8(at, cell);
      at += 8;
    } else if (kind[c] == ColumnLayout::Key) {
      store4(at, cell);
      at += 4;
    } else {
      const size_t n = textCellBytes(cell), room = textRoom(n);
      used = static_cast<size_t>(at - data.get());
      if (capacity - used < room + fixed) {
        fence();  // the copy into the larger block reads what was stored so far
        grow(room + fixed);
        at = data.get() + used;
      }
      storeBytes(at, cell, n);
      at += room;
    }
  }
  used = static_cast<size_t>(at - data.get());
  ++rowCount;
  return used >= fullBytes || rowCount >= fullRows;
}

void RowBatch::seal() const { fence(); }

void RowBatch::next(Cursor* cursor, OneRow* view) const {
  unsigned char** cells = view->getAllColForWrite();
  const ColumnLayout::Kind* kind = columns->kinds.data();
  unsigned char* at = data.get() + cursor->at;
  size_t nextNull = cursor->nextNull < nulls.size() ? nulls[cursor->nextNull] : SIZE_MAX;
  for (int c = 0; c < width; ++c) {
    if (cursor->cell + static_cast<size_t>(c) == nextNull) {
      cells[c] = nullptr;
      ++cursor->nextNull;
      nextNull = cursor->nextNull < nulls.size() ? nulls[cursor->nextNull] : SIZE_MAX;
      continue;
    }
    cells[c] = at;
    at += kind[c] == ColumnLayout::Number ? 8 : kind[c] == ColumnLayout::Key ? 4 : textRoom(textCellBytes(at));
  }
  cursor->at = static_cast<size_t>(at - data.get());
  cursor->cell += static_cast<size_t>(width);
}

}  // namespace extraio
