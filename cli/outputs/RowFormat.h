// RowFormat: one text format (CSV and TSV, JSON Lines, GeoJSON) as RowWriter uses it. RowWriter
// works out the columns that are written, their kinds and their JSON keys (a RowLayout) and
// counts the rows; the format writes the header, each row and the file's end from that layout.
// A format holds no state of a file: one constant instance serves every writer (see
// OutputFormats.cpp, where formats are chosen), and a copy of a RowWriter shares it.
//
// writeRow is called once per row (one virtual call per row); its loop over the cells is the
// format's own straight-line code, with the shared cell routines of CellText.h inlined.
#pragma once

#include <QString>
#include <QVector>
#include <cstddef>
#include <string>
#include <vector>

#include "cli/outputs/OutputBuffer.h"

class OneRow;

namespace extraio {

// The written columns of a file, as RowWriter takes them from its first row.
struct RowLayout {
  // Number: a double; Key: a 32-bit key; Text: a text. FloatNumber: a number column of a Float
  // field; ExactInteger: a text column of an Int64 field (its digits as they stand; in JSON a
  // number); ExactDecimal: a text column of a FixedDecimal field (JSON formats: a number of its
  // digits); Geometry: a text column of a SpatialObj field holding GeoJSON (JSON formats, with
  // geoJson); Blank: a text column whose values are left out (a Blob or SpatialObj field the
  // options drop): always missing.
  enum Kind : char { Number, Key, Text, FloatNumber, ExactInteger, Geometry, ExactDecimal, Blank };

  std::vector<int> sources;        // the row's cell of each written column
  std::vector<Kind> kinds;         // each written column's kind
  int columnCount = 0;             // written columns
  int geometrySource = -1;         // formats that take a geometry: the row's cell of it
  std::string keyBytes;            // JSON formats: every column's ,"key": one after another
  std::vector<size_t> keyOffsets;  // n + 1 offsets into keyBytes
  size_t rowRoom = 0;              // the most a row takes apart from its texts
  char lineEnd[2] = {'\n', '\n'};  // CSV: LF or CRLF
  size_t lineEndSize = 1;
};

// The most a row takes beyond its cells' room: its end and a GeoJSON feature's and collection's
// starts.
const size_t rowSlack = 4 + 31 + 41;

class RowFormat {
 public:
  virtual ~RowFormat() = default;

  // Values are JSON: the columns get JSON keys, and Int64 and GeoJSON columns their own kinds.
  virtual bool json() const { return false; }
  // JSON formats: what comes before each key (after the comma) and after its colon; the keys of
  // an indented format stand on lines of their own.
  virtual const char* keyLead() const { return ""; }
  virtual const char* keyTail() const { return ""; }
  // One column is the row's geometry (RowLayout::geometrySource), not one of its properties.
  virtual bool takesGeometry() const { return false; }

  // The header before the file's first row (names: the written columns'); nothing by default.
  virtual void writeHeader(const RowLayout& layout, const QVector<QString>& names, OutputBuffer* out) const {}
  // One row; firstRow: the file's first.
  virtual void writeRow(const RowLayout& layout, const OneRow& row, bool firstRow, OutputBuffer* out) const = 0;
  // The file's end, after `rows` rows; nothing by default.
  virtual void finish(long long rows, OutputBuffer* out) const {}
};

}  // namespace extraio
