// RowWriter: turns host rows into CSV, TSV, JSON Lines, a JSON array or a GeoJSON
// FeatureCollection in an OutputBuffer. It takes the columns to write, their kinds and keys from the rows (a RowLayout)
// and counts the rows; the format's RowFormat (OutputFormats.h) writes them.
//
// Cells are read by their column's meta type: 'F' an 8-byte double (all bits set: missing),
// 'K' a 32-bit unsigned key (0xFFFFFFFF: missing), anything else a length-prefixed UTF-16LE text
// (count 0: missing, 1: empty). A null cell pointer is missing too.
//
// CSV (RFC 4180, but records ended by LF unless crlf is set): header row, fields separated by
// commas; a field is quoted when it holds a comma, a quote, CR or LF or starts or ends with a
// space; a missing value is an empty field and an empty text is "". In a table of one column a
// missing value is "" as well, so that no record is an empty line (which CSV readers skip). TSV: the same with tabs, no quoting, and tab, line
// feed, carriage return and backslash inside a value written as \t, \n, \r, \\; an empty text is
// "" there too, records end with LF. JSONL: one object per line, keys the column names in column
// order (a repeated name gets _2, _3, ...), texts as strings, numbers and keys as JSON numbers,
// missing values null. Numbers are written in the shortest form that reads back to the same
// double (std::to_chars); NaN, +inf and -inf are NaN, Infinity and -Infinity (JSON: strings).
//
// With the file's field kinds (setFieldKinds, from a fieldInfo run), two kinds of column are
// written by what the file holds: the number columns of Float fields as std::to_chars writes the
// 32-bit float (the shortest text that reads back to the same float: 678.9, not 678.9000244140625),
// and in JSON the text columns of Int64 fields (exact digits) as JSON numbers of those digits and
// those of FixedDecimal fields (the stored text) as JSON numbers of its digits (leading zeros
// dropped, sign and trailing zeros kept). Blob and SpatialObj columns that the options leave out
// (blankBlobs, blankSpatial) are written as missing. The kinds apply when their count is the row's column count; otherwise they are not used.
//
// GeoJSON (RFC 7946), for rows whose SpatialObj columns hold GeoJSON geometry texts (ReadAlteryx
// with geoJSON, told by the field kinds): one FeatureCollection per file, one Feature per row,
// "geometry" the geometry column's text as JSON (null when missing), "properties" the other
// columns as JSONL writes them. The geometry column is options.geometry, else the first SpatialObj
// field. The collection opens with the file's first row (rows() 0 before it), each further
// feature is preceded by a comma, and finish closes it (opening it first when rows() is 0: call it
// on a writer that has counted every row of the file). With geoJson set, SpatialObj
// columns are JSON objects in JSONL too, not strings.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>
#include <string>
#include <vector>

#include "cli/module/FieldKinds.h"
#include "cli/outputs/OutputBuffer.h"
#include "cli/outputs/OutputFormats.h"
#include "cli/outputs/RowFormat.h"
#include "cli/outputs/UniqueKeys.h"
#include "host/OneRow.h"

namespace extraio {

// What a writer does beyond its format.
struct WriterOptions {
  bool crlf = false;    // CSV records end in CRLF, as RFC 4180 has it, not LF
  QStringList columns;  // write only the columns of these names, in this order; empty: all
  bool geoJson = false; // SpatialObj columns hold GeoJSON geometry texts (with the field kinds)
  QString geometry;     // GeoJSON: the geometry column's name; empty: the first SpatialObj field
  bool pretty = false;  // JSON: indented (the format's indented form, when it has one)
  // Blob or SpatialObj columns written as missing (with the field kinds): the reader decodes
  // both kinds or neither, and the options may keep one.
  bool blankBlobs = false;
  bool blankSpatial = false;
};

// A writer is copyable: a copy made before the first row writes the same texts as the original,
// which lets several threads format parts of one file (setOutput, continueAfter).
class RowWriter {
 public:
  // format: a text format (a table output's rows go to its RowTargets, never to a RowWriter).
  RowWriter(OutputBuffer* out, OutputFormat format, const WriterOptions& options = WriterOptions());

  // The field kinds of the file whose rows follow; not owned, kept until the writer goes. Set
  // before the first row.
  void setFieldKinds(const FieldKinds* kinds) { fieldKinds = kinds; }

  // Writes one row; the header (CSV, TSV) comes before the file's first. The columns are read
  // from the first row and read again only when the width changes.
  void writeRow(const OneRow& row);
  // Ends the file: the header alone when no row was written and the row has columns (a table of
  // no rows); GeoJSON: the collection's end (and its start when no row was written).
  void finish(const OneRow& row);

  // The file's rows so far, those before continueAfter included: a row is the file's first when
  // rows() is 0 before it is written.
  long long rows() const { return rowCount; }
  // Set when options.columns names a column that the rows do not have: a one-line text naming it
  // and listing the columns there are. Nothing is written then.
  const QString& columnError() const { return missingColumn; }
  // Set when the rows cannot be written in the format at all (GeoJSON without a SpatialObj
  // field): why, in one line. Nothing is written then.
  const QString& formatError() const { return unfit; }

  // Goes on with a file whose first rowsBefore rows (and its header) another writer wrote: the
  // header is not written again and rows() counts from rowsBefore. Nothing changes for 0.
  void continueAfter(long long rowsBefore);
  void setOutput(OutputBuffer* buffer) { out = buffer; }

 private:
  bool takeGeometry(const QVector<QString>& all);
  void takeColumns(const OneRow& row);
  void takeKinds(const OneRow& row);
  void takeKeys(const QVector<QString>& names);

  OutputBuffer* out;
  const RowFormat* format;
  QStringList selected;
  QString missingColumn;
  QString unfit;
  bool geoJson;
  bool blankBlobs;
  bool blankSpatial;
  QString geometryName;
  const FieldKinds* fieldKinds = nullptr;
  RowLayout layout;
  int rowWidth;                    // the row's number of columns when they were taken; -1 before
  bool headerDone;
  long long rowCount;
};

// The usage error of a --columns name that is not among the columns.
QString missingColumnText(const QString& name, const QVector<QString>& columns);

}  // namespace extraio
