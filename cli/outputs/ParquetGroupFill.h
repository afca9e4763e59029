// ParquetGroupFill: turns some columns of a batch of copied rows (one row group) into encoded
// column chunks, on whatever thread runs it: each cell becomes a typed value of its column (UTF-16
// to UTF-8, dates, times, decimals, hex and GeoJSON parsed), straight into the column's buffer,
// and the full buffers are encoded. It shares nothing that changes, so the columns of a row group
// are filled by several threads at once, and several row groups of a file, and the file's target
// puts the chunks together and places the groups in order (ParquetFileTarget).
//
// A value its column cannot hold is written as null; the first such value of each column in the
// batch is kept as a warning, so that the file's warnings (one per column, the first record) come
// out the same whatever the number of threads.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "cli/outputs/ParquetColumns.h"
#include "cli/outputs/parquet/RowGroupEncoder.h"

class OneRow;

namespace extraio {

class RowBatch;

struct ParquetWarning {
  int column;
  long long record;   // counted from 1
  std::string value;  // the value's text (UTF-8)
  std::string fault;
};

struct FilledColumns {
  parquet::EncodedRowGroup chunks;               // the slice's columns, in the slice's order
  std::vector<ParquetWarning> warnings;          // in record order, the first per column
  std::vector<std::set<std::string>> geoTypes;   // per "geo" column, the geometry types seen
  std::vector<parquet::ColumnBuffer> buffers;    // the slice's buffers, emptied for another batch
};

struct GroupFillPlan {
  std::vector<ParquetColumn> columns;
  std::vector<int> geoIndex;  // each column's index in the "geo" metadata, or -1
  size_t geoColumns = 0;
  parquet::EncodeSettings encode;
  std::vector<std::vector<int>> slices;  // the columns that each thread of a row group fills
};

// Splits the columns into at most count slices of about equal work (texts weigh more than
// numbers), each in column order.
std::vector<std::vector<int>> columnSlices(const std::vector<ParquetColumn>& columns, int count);

class ParquetGroupFill {
 public:
  // slice: the plan's slice to fill; buffers: an empty column buffer for each of its columns.
  ParquetGroupFill(const GroupFillPlan& plan, size_t slice, std::vector<parquet::ColumnBuffer> buffers);

  // Fills and encodes the batch's rows; the batch's first row is file record firstRow + 1.
  FilledColumns run(const RowBatch& batch);

 private:
  // k: the column's place in the slice (its buffer), c: its place in the file
  void putCell(size_t k, int c, const unsigned char* cell);
  void putText(size_t k, int c, const unsigned char* units, int count);
  void putBytes(size_t k, int c, const char* data, size_t n, std::string_view text);
  void putNull(size_t k, int c, std::string_view text, const std::string& fault);

  const GroupFillPlan& plan;
  const std::vector<int>& slice;
  std::vector<parquet::ColumnBuffer> buffers;
  FilledColumns result;
  std::vector<char> warned;
  long long record = 0;
  std::vector<char> utf8Room;
  std::string bytes;
};

}  // namespace extraio
