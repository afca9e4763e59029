// RowWriter: turns host rows into CSV, TSV or JSON Lines in an OutputBuffer.
//
// Cells are read by their column's meta type: 'F' an 8-byte double (all bits set: missing),
// 'K' a 32-bit unsigned key (0xFFFFFFFF: missing), anything else a length-prefixed UTF-16LE text
// (count 0: missing, 1: empty). A null cell pointer is missing too.
//
// CSV (RFC 4180): header row, fields separated by commas, records ended by CRLF; a field is
// quoted when it holds a comma, a quote, CR or LF or starts or ends with a space; a missing value
// is an empty field and an empty text is "". TSV: the same with tabs, no quoting, and tab, line
// feed, carriage return and backslash inside a value written as \t, \n, \r, \\; an empty text is
// "" there too, records end with LF. JSONL: one object per line, keys the column names in column
// order (a repeated name gets _2, _3, ...), texts as strings, numbers and keys as JSON numbers,
// missing values null. Numbers are written in the shortest form that reads back to the same
// double (std::to_chars); NaN, +inf and -inf are NaN, Infinity and -Infinity (JSON: strings).
#pragma once

#include <QString>
#include <QVector>
#include <string>
#include <vector>

#include "cli/OutputBuffer.h"
#include "host/OneRow.h"

namespace extraio {

enum class OutputFormat { Csv, Tsv, Jsonl };

// "csv", "tsv" and "jsonl": the file name extensions and --format values.
const char* formatName(OutputFormat format);

// The JSON keys of these column names: repeated names get _2, _3, ... (skipping names in use).
QVector<QString> uniqueKeys(const QVector<QString>& names);

class RowWriter {
 public:
  RowWriter(OutputBuffer* out, OutputFormat format);

  // Writes one row; the header (CSV, TSV) comes before the first. The columns are read from the
  // first row and read again only when the width changes.
  void writeRow(const OneRow& row);
  // Writes the header alone when no row was written and the row has columns (a table of no rows).
  void finish(const OneRow& row);

  long long rows() const { return rowCount; }

 private:
  enum Kind : char { Number, Key, Text };
  void takeColumns(const OneRow& row);
  void writeHeader(const OneRow& row);

  OutputBuffer* out;
  OutputFormat format;
  std::vector<Kind> kinds;
  std::string keyBytes;            // JSONL: every column's ,"key": one after another
  std::vector<size_t> keyOffsets;  // n + 1 offsets into keyBytes
  size_t rowRoom;                  // the most a row takes apart from its texts
  int columnCount;
  bool headerDone;
  long long rowCount;
};

}  // namespace extraio
