// JsonlFormat: the row loop of JSON Lines. Each cell reserves the most it can take, is written
// straight into the output buffer and committed; nothing is allocated per row.
#include "cli/outputs/JsonlFormat.h"

#include "cli/outputs/CellText.h"
#include "cli/outputs/Utf8Writer.h"
#include "host/OneRow.h"

namespace extraio {

using namespace cellText;

namespace {

// The keys are copied in 16-byte moves (copyKey): rowRoom leaves keyRoom bytes per column for it.
// A text cell reserves its own bytes plus rowRoom again, so the cells after it still fit. Inlined
// into JSON Lines' row loop, as it was before GeoJSON shared it.
__attribute__((always_inline)) inline char* writeCells(const RowLayout& layout, const OneRow& row, char* at,
                                                       OutputBuffer* out) {
  unsigned char* const* cells = row.allCol;
  const int* source = layout.sources.data();
  const int n = layout.columnCount;
  const RowLayout::Kind* kind = layout.kinds.data();
  const size_t rowRoom = layout.rowRoom;
  const char* keys = layout.keyBytes.data();
  const size_t* offsets = layout.keyOffsets.data();
  *at++ = '{';
  char* digitsEnd;
  for (int i = 0; i < n; ++i) {
    const unsigned char* cell = cells[source[i]];
    size_t keyLength = offsets[i + 1] - offsets[i];
    if (!cell) {
      at = copyKey(at, keys + offsets[i], keyLength);
      at = copyText(at, "null", 4);
    } else if (kind[i] == RowLayout::Number) {
      at = copyKey(at, keys + offsets[i], keyLength);
      double d;
      at = readNumber(cell, &d) ? writeNumber(at, d, true) : copyText(at, "null", 4);
    } else if (kind[i] == RowLayout::Key) {
      at = copyKey(at, keys + offsets[i], keyLength);
      uint32_t key;
      at = readKey(cell, &key) ? writeUnsigned(at, key) : copyText(at, "null", 4);
    } else if (kind[i] == RowLayout::FloatNumber) {
      at = copyKey(at, keys + offsets[i], keyLength);
      double d;
      at = readNumber(cell, &d) ? writeFloat(at, d, true) : copyText(at, "null", 4);
    } else {
      int prefix;
      int count = textCount(cell, &prefix);
      if (count == 0 || kind[i] == RowLayout::Blank) {
        at = copyKey(at, keys + offsets[i], keyLength);
        at = copyText(at, "null", 4);
      } else if (kind[i] == RowLayout::ExactDecimal && count > 1) {
        out->commit(at);
        at = out->reserve(static_cast<size_t>(count) + rowRoom);
        at = copyKey(at, keys + offsets[i], keyLength);
        at = writeDecimalJson(at, cell + prefix, count - 1);
      } else if (kind[i] == RowLayout::ExactInteger &&
                 (digitsEnd = writeIntegerText(copyKey(at, keys + offsets[i], keyLength), cell + prefix, count - 1))) {
        // At most 20 characters: within rowRoom's share of the cell.
        at = digitsEnd;
      } else if (kind[i] == RowLayout::Geometry) {
        out->commit(at);
        at = out->reserve(maxUtf8Bytes(count - 1) + rowRoom);
        at = copyKey(at, keys + offsets[i], keyLength);
        at = writeUtf8Plain(at, cell + prefix, count - 1);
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
  return at;
}

}  // namespace

char* JsonlFormat::writeObject(const RowLayout& layout, const OneRow& row, char* at, OutputBuffer* out) {
  return writeCells(layout, row, at, out);
}

void JsonlFormat::writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const {
  char* at = writeCells(layout, row, out->reserve(layout.rowRoom), out);
  at[0] = '}';
  at[1] = '\n';
  out->commit(at + 2);
}

}  // namespace extraio
