// RowGroupEncoder: the column chunks of one row group in column order.
#include "cli/outputs/parquet/RowGroupEncoder.h"

#include <new>

namespace extraio::parquet {

// Encodes the buffers one by one into chunks and stops at the first failure, which it reports in
// the result's error. The row count is read first, since clearing a buffer loses it.
EncodedRowGroup encodeRowGroup(std::vector<ColumnBuffer>& columns, const EncodeSettings& settings) {
  EncodedRowGroup group;
  try {
    group.rows = columns.empty() ? 0 : static_cast<int64_t>(columns.front().rows());
    group.chunks.reserve(columns.size());
    for (ColumnBuffer& column : columns) {
      group.chunks.emplace_back();
      if (!encodeChunk(column, settings, &group.chunks.back(), &group.error)) break;
      column.clear();
    }
  } catch (const std::bad_alloc&) {
    group.error = "out of memory while encoding a row group";
  }
  // After a failure some buffers still hold rows; this empties them too, so none carries old
  // values into another group.
  for (ColumnBuffer& column : columns) column.clear();
  return group;
}

EncodedRowGroup encodeOwnRowGroup(std::vector<ColumnBuffer> columns, EncodeSettings settings) {
  return encodeRowGroup(columns, settings);
}

}  // namespace extraio::parquet
