// DelimitedFormat: the header and the row loop of CSV and TSV. Each cell reserves the most it can
// take, is written straight into the output buffer and committed; nothing is allocated per row.
#include "cli/outputs/DelimitedFormat.h"

#include "cli/outputs/CellText.h"
#include "cli/outputs/Utf8Writer.h"
#include "host/OneRow.h"

namespace extraio {

using namespace cellText;

namespace {

bool isMissing(const unsigned char* cell, RowLayout::Kind kind) {
  if (!cell) return true;
  double d;
  uint32_t key;
  int prefix;
  if (kind == RowLayout::Number || kind == RowLayout::FloatNumber) return !readNumber(cell, &d);
  if (kind == RowLayout::Key) return !readKey(cell, &key);
  return kind == RowLayout::Blank || textCount(cell, &prefix) == 0;
}

}  // namespace

void DelimitedFormat::writeHeader(const RowLayout& layout, const QVector<QString>& names, OutputBuffer* out) const {
  for (int i = 0; i < layout.columnCount; ++i) {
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
  if (csv)
    out->append(layout.lineEnd, layout.lineEndSize);
  else
    out->append("\n", 1);
}

// One reservation covers every cell but the texts (rowRoom: the most a row takes without them);
// a text cell reserves its own bytes plus rowRoom again, so the cells after it still fit.
void DelimitedFormat::writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const {
  unsigned char* const* cells = row.allCol;
  const int* source = layout.sources.data();
  const int n = layout.columnCount;
  const RowLayout::Kind* kind = layout.kinds.data();
  const size_t rowRoom = layout.rowRoom;
  char* at = out->reserve(rowRoom);
  // In a table of one column a missing value is "", so that no record is an empty line.
  if (csv && n == 1 && isMissing(cells[source[0]], kind[0])) {
    at[0] = '"';
    at[1] = '"';
    memcpy(at + 2, layout.lineEnd, 2);
    out->commit(at + 2 + layout.lineEndSize);
    return;
  }
  const char separator = csv ? ',' : '\t';
  for (int i = 0; i < n; ++i) {
    const unsigned char* cell = cells[source[i]];
    if (i > 0) *at++ = separator;
    if (!cell) continue;
    if (kind[i] == RowLayout::Number) {
      double d;
      if (readNumber(cell, &d)) at = writeNumber(at, d, false);
    } else if (kind[i] == RowLayout::Key) {
      uint32_t key;
      if (readKey(cell, &key)) at = writeUnsigned(at, key);
    } else if (kind[i] == RowLayout::FloatNumber) {
      double d;
      if (readNumber(cell, &d)) at = writeFloat(at, d, false);
    } else if (kind[i] != RowLayout::Blank) {
      int prefix;
      int count = textCount(cell, &prefix);
      char* digitsEnd;
      if (kind[i] == RowLayout::ExactInteger && count > 1 && (digitsEnd = writeIntegerText(at, cell + prefix, count - 1))) {
        // Digits need no quotes nor escapes; at most 20 characters, within rowRoom's share.
        at = digitsEnd;
      } else if (count == 1) {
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
    memcpy(at, layout.lineEnd, 2);
    out->commit(at + layout.lineEndSize);
  } else {
    at[0] = '\n';
    out->commit(at + 1);
  }
}

}  // namespace extraio
