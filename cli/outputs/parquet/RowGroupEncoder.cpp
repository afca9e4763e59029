// RowGroupEncoder: the column chunks of one row group in column order.
#include "cli/outputs/parquet/RowGroupEncoder.h"

#include <new>

namespace extraio::parquet {

EncodedRowGroup encodeRowGroup(std::vector<ColumnBuffer> columns, const EncodeSettings& settings) {
  EncodedRowGroup group;
  try {
    group.rows = columns.empty() ? 0 : static_cast<int64_t>(columns.front().rows());
    group.chunks.reserve(columns.size());
    for (ColumnBuffer& column : columns) {
      EncodedChunk chunk;
      if (!encodeChunk(column, settings, &chunk, &group.error)) return group;
      column = ColumnBuffer(column.spec(), 0);  // its memory freed now, not with the row group
      group.bytes += chunk.bytes;
      std::string().swap(chunk.bytes);
      group.chunks.push_back(std::move(chunk));
    }
  } catch (const std::bad_alloc&) {
    group.error = "out of memory while encoding a row group";
  }
  return group;
}

}  // namespace extraio::parquet
