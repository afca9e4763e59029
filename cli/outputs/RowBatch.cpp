// RowBatch: the cell copies of a run of rows, and views of them.
#include "cli/outputs/RowBatch.h"

#include <cstdint>
#include <cstring>

#include "host/TextCellImage.h"

#if defined(__x86_64__)
#  include <immintrin.h>
#endif

namespace extraio {

namespace {

const size_t leastCapacity = 64 * 1024;

// The bytes of a text cell: its length prefix (1 to 4 bytes, the last with the high bit set, a
// fourth always the last) and count - 1 code units of two bytes (none for count 0, missing).
inline size_t textCellBytes(const unsigned char* cell) {
  if (cell[0] & 0x80) return 1 + (cell[0] & 0x7F ? 2 * static_cast<size_t>((cell[0] & 0x7F) - 1) : 0);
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
// Whole 16-byte units from the stage to the batch, which is aligned to 16 there.
inline void streamUnits(unsigned char* at, const unsigned char* from, size_t n) {
  for (size_t i = 0; i < n; i += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(at + i), _mm_load_si128(reinterpret_cast<const __m128i*>(from + i)));
}
inline void fence() { _mm_sfence(); }
inline void streamWord(unsigned char* at, uint64_t v) {
  _mm_stream_si64(reinterpret_cast<long long*>(at), static_cast<long long>(v));
}
#else
inline void store8(unsigned char* at, const unsigned char* from) { memcpy(at, from, 8); }
inline void store4(unsigned char* at, const unsigned char* from) { memcpy(at, from, 4); }
inline void streamUnits(unsigned char* at, const unsigned char* from, size_t n) { memcpy(at, from, n); }
inline void fence() {}
inline void streamWord(unsigned char* at, uint64_t v) { memcpy(at, &v, 8); }
#endif

inline uint64_t load8(const unsigned char* from) {
  uint64_t v;
  memcpy(&v, from, 8);
  return v;
}

// The last n % 8 bytes of the n at `from` (n >= 1), in the low bytes of a word; every byte read
// lies within the n.
inline uint64_t tailWord(const unsigned char* from, size_t n) {
  const size_t r = n % 8;
  if (n >= 8) return load8(from + n - 8) >> (8 * (8 - r));
  const unsigned char* tail = from + n - r;
  if (r >= 4) {
    uint32_t low, high;
    memcpy(&low, tail, 4);
    memcpy(&high, tail + r - 4, 4);
    return low | ((static_cast<uint64_t>(high) >> (8 * (8 - r))) << 32);
  }
  return tail[0] | (static_cast<uint64_t>(tail[r / 2]) << (8 * (r / 2))) |
         (static_cast<uint64_t>(tail[r - 1]) << (8 * (r - 1)));
}

// The padded size of a text cell of n bytes in a batch of word texts.
inline size_t wordBytes(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

ColumnLayout::ColumnLayout(const OneRow& row) : fixedBytes(0), hasText(false), shortRowBytes(0), texts(0) {
  columns.copyFrom(&row);
  kinds.resize(static_cast<size_t>(columns.numberOfColumns));
  for (int c = 0; c < columns.numberOfColumns; ++c) {
    columns.allCol[c] = nullptr;
    MetaTypeColumn type = columns.getMetaType(c).metaType;
    kinds[c] = type == MetaNumber ? Number : type == MetaKey ? Key : Text;
    fixedBytes += kinds[c] == Number ? 8 : kinds[c] == Key ? 4 : 0;
    hasText = hasText || kinds[c] == Text;
    shortRowBytes += kinds[c] == Number ? 8 : kinds[c] == Key ? 4 : shortTextBytes;
    texts += kinds[c] == Text;
  }
}

void RowBatch::reset(std::shared_ptr<const ColumnLayout> layout, long long firstRow, bool wordTexts) {
  columns = std::move(layout);
  words = wordTexts && columns && columns->hasText;
  width = columns ? columns->columns.numberOfColumns : 0;
  first = firstRow;
  rowCount = 0;
  used = 0;
  staged = 0;
  nulls.clear();
}

void RowBatch::grow(size_t more) {
  const size_t flushed = used - staged;
  size_t size = capacity * 2;
  if (size < flushed + more) size = flushed + more;
  if (size < leastCapacity) size = leastCapacity;
  std::unique_ptr<unsigned char[]> bigger(new unsigned char[size]);
  if (flushed > 0) {
    fence();  // the copy reads what was streamed so far
    memcpy(bigger.get(), data.get(), flushed);
  }
  data = std::move(bigger);
  capacity = size;
}

void RowBatch::reserve(size_t n) {
  if (capacity < n) grow(n - (used - staged));
}

// Streams the stage's whole 16-byte units (with all, the last one too, completed with whatever
// follows the staged bytes: the batch is sealed then) and keeps the rest at the stage's start.
void RowBatch::flush(bool all) {
  const size_t flushed = used - staged;
  const size_t units = all ? (staged + 15) & ~size_t(15) : staged & ~size_t(15);
  if (capacity - flushed < units) grow(units);
  streamUnits(data.get() + flushed, stage, units);
  if (all) {
    staged = 0;
    return;
  }
  memmove(stage, stage + units, staged - units);
  staged -= units;
}

void RowBatch::stageBytes(const unsigned char* from, size_t n) {
  while (n > 0) {
    size_t room = sizeof stage - staged;
    if (room == 0) {
      flush(false);
      room = sizeof stage - staged;
    }
    const size_t k = n < room ? n : room;
    memcpy(stage + staged, from, k);
    staged += k;
    used += k;
    from += k;
    n -= k;
  }
}

// Rows with texts: the cells go into the stage, each checked for room.
void RowBatch::addStaged(const OneRow& row) {
  unsigned char* const* cells = row.allCol;
  const ColumnLayout::Kind* kind = columns->kinds.data();
  for (int c = 0; c < width; ++c) {
    const unsigned char* cell = cells[c];
    if (!cell) {
      nulls.push_back(static_cast<size_t>(rowCount) * static_cast<size_t>(width) + static_cast<size_t>(c));
      continue;
    }
    size_t n;
    if (kind[c] == ColumnLayout::Number) {
      n = 8;
      if (n > sizeof stage - staged) flush(false);
      memcpy(stage + staged, cell, 8);
    } else if (kind[c] == ColumnLayout::Key) {
      n = 4;
      if (n > sizeof stage - staged) flush(false);
      memcpy(stage + staged, cell, 4);
    } else {
      n = textCellBytes(cell);
      if (n > sizeof stage - staged) {
        stageBytes(cell, n);
        continue;
      }
      copyCellBytes(stage + staged, cell, n);
    }
    staged += n;
    used += n;
  }
}

// Rows with texts whose row of short texts fits in half the stage: room for such a row is made
// once, and only a long text (copied by stageBytes) makes it again for the cells after it.
void RowBatch::addShortStaged(const OneRow& row) {
  const size_t worst = columns->shortRowBytes;
  if (sizeof stage - staged < worst) flush(false);
  unsigned char* const* cells = row.allCol;
  const ColumnLayout::Kind* kind = columns->kinds.data();
  size_t at = staged;
  for (int c = 0; c < width; ++c) {
    const unsigned char* cell = cells[c];
    if (!cell) {
      nulls.push_back(static_cast<size_t>(rowCount) * static_cast<size_t>(width) + static_cast<size_t>(c));
    } else if (kind[c] == ColumnLayout::Number) {
      memcpy(stage + at, cell, 8);
      at += 8;
    } else if (kind[c] == ColumnLayout::Key) {
      memcpy(stage + at, cell, 4);
      at += 4;
    } else {
      const size_t n = textCellBytes(cell);
      if (n <= shortTextBytes) {
        copyCellBytes(stage + at, cell, n);
        at += n;
        continue;
      }
      used += at - staged;
      staged = at;
      stageBytes(cell, n);
      if (sizeof stage - staged < worst) flush(false);
      at = staged;
    }
  }
  used += at - staged;
  staged = at;
}

// Rows with texts in a batch of word texts, and rows without texts: every cell is stored straight
// into the batch, a number or key as one word, a text cell as its whole 8-byte words and a last
// one of its remaining bytes, zeros after them.
void RowBatch::addWords(const OneRow& row) {
  const size_t room = columns->shortRowBytes + 8 * static_cast<size_t>(columns->texts);
  if (capacity - used < room) grow(room);
  unsigned char* const* cells = row.allCol;
  const ColumnLayout::Kind* kind = columns->kinds.data();
  unsigned char* at = data.get() + used;
  for (int c = 0; c < width; ++c) {
    const unsigned char* cell = cells[c];
    if (!cell) {
      nulls.push_back(static_cast<size_t>(rowCount) * static_cast<size_t>(width) + static_cast<size_t>(c));
    } else if (kind[c] == ColumnLayout::Number) {
      store8(at, cell);
      at += 8;
    } else if (kind[c] == ColumnLayout::Key) {
      store4(at, cell);
      at += 4;
    } else {
      const size_t n = textCellBytes(cell);
      if (n > shortTextBytes) {
        // A long text: room for it and for the rest of the row.
        used = static_cast<size_t>(at - data.get());
        if (capacity - used < wordBytes(n) + room) grow(wordBytes(n) + room);
        at = data.get() + used;
      }
      const size_t whole = n / 8;
      for (size_t k = 0; k < whole; ++k) store8(at + 8 * k, cell + 8 * k);
      at += 8 * whole;
      if (n % 8) {
        streamWord(at, tailWord(cell, n));
        at += 8;
      }
    }
  }
  used = static_cast<size_t>(at - data.get());
}

size_t RowBatch::meanTextBytes() const {
  if (!columns || columns->texts == 0 || rowCount == 0) return 0;
  const size_t fixed = static_cast<size_t>(rowCount) * columns->fixedBytes;
  const size_t textBytes = used > fixed ? used - fixed : 0;
  return textBytes / (static_cast<size_t>(rowCount) * static_cast<size_t>(columns->texts));
}

bool RowBatch::add(const OneRow& row, size_t fullBytes, int fullRows) {
  // Rows of numbers and keys take the word path too: each cell is one word there.
  if (words || !columns->hasText) {
    addWords(row);
  } else if (columns->shortRowBytes <= sizeof stage / 2) {
    addShortStaged(row);
  } else {
    addStaged(row);
  }
  ++rowCount;
  return used >= fullBytes || rowCount >= fullRows;
}

void RowBatch::seal() {
  if (staged > 0) flush(true);
  fence();
}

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
    if (kind[c] == ColumnLayout::Number)
      at += 8;
    else if (kind[c] == ColumnLayout::Key)
      at += 4;
    else
      at += words ? wordBytes(textCellBytes(at)) : textCellBytes(at);
  }
  cursor->at = static_cast<size_t>(at - data.get());
  cursor->cell += static_cast<size_t>(width);
}

}  // namespace extraio
