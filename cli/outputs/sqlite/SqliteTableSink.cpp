// SqliteTableSink: cells to bound values, straight from the cell bytes into the batch.
#include "cli/outputs/sqlite/SqliteTableSink.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "cli/outputs/Utf8Writer.h"
#include "cli/outputs/sqlite/SqliteBatch.h"
#include "cli/outputs/sqlite/SqliteDatabase.h"
#include "cli/process/Messages.h"
#include "host/CellReader.h"
#include "host/OneRow.h"

namespace extraio {

namespace {

// A batch goes to the writer when it holds this many rows or bytes.
const int batchRows = 4096;
const size_t batchBytes = 1 << 20;

inline void putNull(SqliteBatch* batch) {
  unsigned char* at = batch->reserve(1);
  *at = SqliteBatch::Null;
  batch->commit(at + 1);
}

inline void putEight(SqliteBatch* batch, SqliteBatch::Tag tag, const void* value) {
  unsigned char* at = batch->reserve(9);
  at[0] = tag;
  memcpy(at + 1, value, 8);
  batch->commit(at + 9);
}

inline void putInteger(SqliteBatch* batch, long long v) { putEight(batch, SqliteBatch::Integer, &v); }

// A value of n bytes whose length is filled in afterwards: returns where the bytes go.
inline unsigned char* openSized(SqliteBatch* batch, SqliteBatch::Tag tag, size_t room) {
  unsigned char* at = batch->reserve(5 + room);
  at[0] = tag;
  return at + 5;
}

inline void closeSized(SqliteBatch* batch, unsigned char* bytes, unsigned char* end) {
  const uint32_t n = static_cast<uint32_t>(end - bytes);
  memcpy(bytes - 4, &n, 4);
  batch->commit(end);
}

void putText(SqliteBatch* batch, const unsigned char* units, int count) {
  unsigned char* bytes = openSized(batch, SqliteBatch::Text, maxUtf8Bytes(count));
  char* end = writeUtf8Plain(reinterpret_cast<char*>(bytes), units, count);
  closeSized(batch, bytes, reinterpret_cast<unsigned char*>(end));
}

// The digits of an exact integer ("-" and up to 19 digits) as a 64-bit integer; false when the
// text is no such number.
bool parseDigits(const unsigned char* units, int count, long long* value) {
  int i = 0;
  const bool negative = count > 0 && unitAt(units, 0) == '-';
  if (negative) i = 1;
  if (i == count || count - i > 19) return false;
  unsigned long long magnitude = 0;
  for (; i < count; ++i) {
    const unsigned digit = unitAt(units, i) - '0';
    if (digit > 9) return false;
    magnitude = magnitude * 10 + digit;  // 19 digits stay below 2^64
  }
  const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  if (magnitude > limit) return false;
  *value = negative ? static_cast<long long>(0ull - magnitude) : static_cast<long long>(magnitude);
  return true;
}

inline int hexValue(unsigned c) {
  if (c - '0' <= 9) return static_cast<int>(c - '0');
  if (c - 'A' <= 5) return static_cast<int>(c - 'A' + 10);
  if (c - 'a' <= 5) return static_cast<int>(c - 'a' + 10);
  return -1;
}

// "0x" and pairs of hex digits as the bytes they stand for; false when the text is not that.
bool putHex(SqliteBatch* batch, const unsigned char* units, int count) {
  if (count < 2 || count % 2 != 0 || unitAt(units, 0) != '0' || unitAt(units, 1) != 'x') return false;
  unsigned char* bytes = openSized(batch, SqliteBatch::Blob, static_cast<size_t>(count / 2));
  unsigned char* at = bytes;
  for (int i = 2; i < count; i += 2) {
    const int high = hexValue(unitAt(units, i)), low = hexValue(unitAt(units, i + 1));
    if (high < 0 || low < 0) return false;  // nothing committed: the batch is as it was
    *at++ = static_cast<unsigned char>(high * 16 + low);
  }
  closeSized(batch, bytes, at);
  return true;
}

// A Float field's value (the float widened exactly) as the double of its shortest text, the
// number that CSV shows: 678.9, not 678.900024414062.
double floatAsShown(double d) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text - 1, static_cast<float>(d)).ptr;
  *end = 0;
  return std::strtod(text, nullptr);
}

void putCell(SqliteBatch* batch, SqliteForm form, const unsigned char* cell) {
  if (!cell || form == SqliteForm::Null) return putNull(batch);
  switch (form) {
    case SqliteForm::Null: return putNull(batch);
    case SqliteForm::Float: {
      double d;
      memcpy(&d, cell, 8);
      if (std::isnan(d)) return putNull(batch);
      if (!std::isinf(d)) d = floatAsShown(d);
      return putEight(batch, SqliteBatch::Real, &d);
    }
    case SqliteForm::Key: {
      uint32_t key;
      memcpy(&key, cell, 4);
      if (key == 0xFFFFFFFFu) return putNull(batch);
      return putInteger(batch, key);
    }
    case SqliteForm::Integer:
    case SqliteForm::Real: {
      double d;
      memcpy(&d, cell, 8);
      if (std::isnan(d)) return putNull(batch);  // a missing value is a NaN too
      // Whole values of integer fields; -2^63 <= d < 2^63 fits, anything else stays a real.
      if (form == SqliteForm::Integer && d == std::trunc(d) && d >= -9223372036854775808.0 &&
          d < 9223372036854775808.0)
        return putInteger(batch, static_cast<long long>(d));
      return putEight(batch, SqliteBatch::Real, &d);
    }
    case SqliteForm::Digits:
    case SqliteForm::Hex:
    case SqliteForm::Text: {
      int prefix = 0;
      const int n = readTextCount(cell, &prefix);
      if (n == 0) return putNull(batch);
      const unsigned char* units = cell + prefix;
      const int count = n - 1;
      if (form == SqliteForm::Digits) {
        long long v;
        if (parseDigits(units, count, &v)) return putInteger(batch, v);
      } else if (form == SqliteForm::Hex) {
        if (count == 0) {
          unsigned char* bytes = openSized(batch, SqliteBatch::Blob, 0);
          return closeSized(batch, bytes, bytes);
        }
        if (putHex(batch, units, count)) return;
      }
      return putText(batch, units, count);
    }
  }
}

}  // namespace

SqliteTableSink::SqliteTableSink(SqliteTable* table, const SqliteCells& cells) : table(table), cells(cells) {}

bool SqliteTableSink::start(const OneRow& row) {
  started = true;
  std::vector<SqliteColumn> columns = sqliteColumns(row, kinds, cells);
  forms.clear();
  for (const SqliteColumn& c : columns) forms.push_back(c.form);
  batch = table->setColumns(columns);
  return batch == nullptr;
}

bool SqliteTableSink::takeRow(const OneRow& row) {
  if (!started && start(row)) return true;
  if (!batch) return true;
  const int n = static_cast<int>(forms.size());
  for (int c = 0; c < n; ++c) putCell(batch, forms[c], c < row.numberOfColumns ? row.allCol[c] : nullptr);
  if (++batch->rows >= batchRows || batch->size() >= batchBytes) {
    batch = table->exchange(batch);
    if (!batch) return true;
  }
  return false;
}

bool SqliteTableSink::finish(bool runFailed, const OneRow& outputRow) {
  // A run of no rows still makes its table, from the output row's columns.
  if (!started && !runFailed) start(outputRow);
  if (!table->finish(batch, runFailed)) return false;
  printMessage(table->error());
  return true;
}

}  // namespace extraio
